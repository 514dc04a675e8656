#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace kestrine::route_args {

// The three ways pages read a key of map arguments.

// The text under the key; none when absent, not text, or when the arguments are not a map.
[[nodiscard]] std::optional<QString> optionalText(const QVariant &arguments, const QString &key);
// The text form of any value under the key; the empty text when absent.
[[nodiscard]] QString textWithDefault(const QVariant &arguments, const QString &key);
// Whether the arguments are a map holding the key with a value.
[[nodiscard]] bool hasKey(const QVariant &arguments, const QString &key);
[[nodiscard]] bool isMap(const QVariant &arguments);
[[nodiscard]] bool isText(const QVariant &arguments);
// The arguments, or an empty map when there are none.
[[nodiscard]] QVariant mapOrEmpty(const QVariant &arguments);

} // namespace kestrine::route_args
