#pragma once

#include "foundation/plain_store.h"

#include <QString>

#include <optional>

namespace kestrine::games {

// The registered key/value store; throws StateError when none is registered.
[[nodiscard]] PlainStore &plainStore();
// The text stored under the key, or none when absent or not a text.
[[nodiscard]] std::optional<QString> storedText(const PlainStore &store, const QString &key);

} // namespace kestrine::games
