/*
 * Returns this thread's rules host, or nullptr when rulesHost() throws StateError.
 */
#include "rules/engine/installed_host.h"

#include "rules/engine/rules_host.h"

#include "foundation/errors.h"

namespace kestrine {

RulesHost *tryRulesHost()
{
    try {
        return &rulesHost();
    } catch (const StateError &) {
        return nullptr;
    }
}

} // namespace kestrine
