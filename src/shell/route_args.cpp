/*
 * Reads keys from route arguments whose shape is not known in advance. Each reader first checks
 * the exact stored type, then looks the key up, and answers none, empty text or false when the
 * shape does not fit.
 */
#include "shell/route_args.h"

#include <QVariantMap>

namespace kestrine::route_args {

bool isMap(const QVariant &arguments)
{
    // An exact type match is required, so a hash or any other convertible type is not taken as a
    // map.
    return arguments.metaType() == QMetaType::fromType<QVariantMap>();
}

bool isText(const QVariant &arguments)
{
    return arguments.metaType() == QMetaType::fromType<QString>();
}

std::optional<QString> optionalText(const QVariant &arguments, const QString &key)
{
    if (!isMap(arguments))
        return std::nullopt;
    const QVariant value = arguments.toMap().value(key);
    if (!isText(value))
        return std::nullopt;
    return value.toString();
}

QString textWithDefault(const QVariant &arguments, const QString &key)
{
    if (!isMap(arguments))
        return {};
    const QVariant value = arguments.toMap().value(key);
    // Unlike optionalText, any non-null value is converted, so the number 3 gives the text "3".
    if (!value.isValid() || value.isNull())
        return {};
    return value.toString();
}

bool hasKey(const QVariant &arguments, const QString &key)
{
    if (!isMap(arguments))
        return false;
    const QVariant value = arguments.toMap().value(key);
    return value.isValid() && !value.isNull();
}

QVariant mapOrEmpty(const QVariant &arguments)
{
    // Only a missing or null value becomes an empty map; any other value, map or not, passes
    // through unchanged.
    if (!arguments.isValid() || arguments.isNull())
        return QVariantMap();
    return arguments;
}

} // namespace kestrine::route_args
