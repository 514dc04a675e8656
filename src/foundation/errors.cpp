/*
 * Turns a caught exception into text, preferring a KestrineError's own QString.
 */
#include "foundation/errors.h"

namespace kestrine {

QString errorText(const std::exception &error)
{
    if (auto *own = dynamic_cast<const KestrineError *>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

} // namespace kestrine
