#pragma once

#include "gamedata/army_list_metadata.h"

#include <QString>
#include <QStringList>

#include <optional>

// Texts and checks of the settings screen that need no window.
namespace kestrine::settings_text {

// Strips NUL and control characters (tab, line feed and carriage return stay), turns each line
// feed and carriage return into a space, keeps at most 100 UTF-16 units and drops trailing white
// space. Leading white space stays.
[[nodiscard]] QString sanitizeText(const QString &text);
inline constexpr int kPlayerFieldMaxLength = 100;

// "N%" with N the multiplier times 100 to the nearest whole number.
[[nodiscard]] QString percentLabel(double multiplier);

// "Delete 1 List", "Delete 3 Lists".
[[nodiscard]] QString deleteListsLabel(int count);
// The question of the batch deletion, with the Quorvane sentence after a space when there is one.
[[nodiscard]] QString deleteListsQuestion(const QStringList &names, const QString &qvNote);
// "1 list deleted", "3 lists deleted".
[[nodiscard]] QString listsDeletedText(int count);
// The check box of the game-system deletion; none when the system has no lists.
[[nodiscard]] std::optional<QString> alsoDeleteListsText(int count, const QString &qvNote);
[[nodiscard]] QString gameSystemDeletedText(int deletedLists, bool listsDeleted);

// A whole text of two or more groups of four hex digits joined by "-": a BattleScribe id.
[[nodiscard]] bool looksLikeBattleScribeId(const QString &text);
// A list counts as one of an uninstalled system only once the installed ids have loaded.
[[nodiscard]] bool isFromUninstalledSystem(const ArmyListMetadata &list, const QStringList &installedIds,
                                           bool installedIdsLoaded);

// "Last synced: yyyy-MM-dd HH:mm:ss" in local time; empty for an empty or unreadable time.
[[nodiscard]] QString lastSyncedText(const QString &isoUtc);

} // namespace kestrine::settings_text
