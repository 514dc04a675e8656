/*
 * Gives game code a single lookup for the registered PlainStore and a typed read of text values
 * from it.
 */
#include "games/game_plain_store.h"

#include "foundation/errors.h"
#include "foundation/services.h"

namespace kestrine::games {

PlainStore &plainStore()
{
    PlainStore *store = Services::tryFind<PlainStore>();
    if (!store)
        throw StateError(QStringLiteral("The key/value store is not registered"));
    return *store;
}

std::optional<QString> storedText(const PlainStore &store, const QString &key)
{
    const std::optional<Json> value = store.value(key);
    // A stored number, object or null gives nothing rather than its JSON text.
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

} // namespace kestrine::games
