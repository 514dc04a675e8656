#pragma once

#include "gamedata/common_elements.h"
#include "gamedata/game_profile.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrine {

struct SelectionEntryGroup;

// The texts of broken constraints that the game data gives no message of its own.
namespace ConstraintWording {

// The terse form: "Squad > Sergeant: requires max of 1, but has 2", with " (in force)" for a
// force scope, " > <group>" for a group and the counted noun after the value.
[[nodiscard]] QString requiresMessage(const Constraint &constraint, const QStringList &path, qint64 count,
                                      const QString &countedNoun = {},
                                      const SelectionEntryGroup *currentGroup = nullptr);

// The plain-language form for game systems other than Warhammer 40,000.
[[nodiscard]] QString plainCountRuleMessage(qint64 count, const std::optional<QString> &groupName, int value,
                                            const QStringList &path, const QString &scope, const QString &type);

// The requires form for Warhammer 40,000 profiles and for counts that name what they count, the
// plain form otherwise.
[[nodiscard]] QString violationMessage(const GameProfile &profile, const Constraint &constraint,
                                       const QStringList &path, qint64 count, const QString &countedNoun = {},
                                       const SelectionEntryGroup *currentGroup = nullptr);

// The path, ": " and the constraint's own message with "{this}" and "{value}" filled in.
[[nodiscard]] QString customMessage(const Constraint &constraint, const QStringList &path, const QString &thisName);

// The name path as messages show it.
[[nodiscard]] QString joinedPath(const QStringList &path);

} // namespace ConstraintWording

} // namespace kestrine
