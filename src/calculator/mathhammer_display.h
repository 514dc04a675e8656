#pragma once

#include "foundation/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrine {

// Short texts that describe a dice target map. Targets arrive through preference sync, so these
// never throw: a member of the wrong type counts as missing and is logged once at debug level.
namespace mathhammer_display {

// The group labels joined by the separator; none unless the target has two or more groups.
[[nodiscard]] std::optional<QString> targetGroupsText(const Json &target,
                                                      const QString &separator = QStringLiteral(", "));
[[nodiscard]] QString targetModifiersText(const Json &target);
[[nodiscard]] QStringList targetModifierParts(const Json &target);
// "save" as "N+", "invul" as "-" or "N+", anything else as the number.
[[nodiscard]] QString targetStat(const Json &target, const QString &stat);

} // namespace mathhammer_display

} // namespace kestrine
