#pragma once

#include "viewer/profile_grouping.h"

#include "games/in_game_usage_store.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kestrine {

// What a row tracks: a one-shot weapon or a once-per-battle ability, or nothing.
enum class UsageKind { None, Weapon, Ability };

struct RowUsage final
{
    UsageKind kind = UsageKind::None;
    // None when no selection of the unit holds the profile: the buttons then do nothing.
    std::optional<QString> key;
    qint64 spent = 0;
    qint64 limit = 1;

    [[nodiscard]] bool canSpend() const { return kind != UsageKind::None && spent < limit; }
    [[nodiscard]] bool canGiveBack() const { return kind != UsageKind::None && spent > 0; }
};

struct ProfileTableRow final
{
    ProfilePtr profile;
    // The bold name line with its count, usage and bearer suffixes.
    QString nameLine;
    // A heading line over the first row of a run of one type ("Other Profiles").
    std::optional<QString> heading;
    bool meleeDivider = false;
    bool striped = false;
    // One entry per column (or per shown characteristic without a header); each a list of lines.
    std::vector<QStringList> cells;
    // The "Keywords" value when it is neither empty nor "-".
    std::optional<QString> keywords;
    RowUsage usage;
};

// One profile card of an expanded unit tile, laid out for a 40k table: columns from the first
// profile, the InSv column after Sv when any statline has one, a divider where melee weapons
// begin, skill fallback between BS and WS, "■" items on lines of their own.
struct ProfileTable final
{
    QString title;
    QStringList columns;
    std::vector<double> columnWidths;
    bool showHeader = false;
    std::vector<ProfileTableRow> rows;
};

struct ProfileTableInputs final
{
    QString title;
    const ProfileList &profiles;
    const Selection &unit;
    const GroupedProfiles &grouped;
    const InGameUsageStore &store;
    qint64 selectionModelCount = 1;
    // Weapon profile key to bearer label; only shown when given.
    const QHash<QString, QString> *weaponBearers = nullptr;
};

inline const QString kUnitProfilesTitle = QStringLiteral("Unit Profiles");
inline const QString kWeaponProfilesTitle = QStringLiteral("Weapon Profiles");
inline const QString kOtherProfilesTitle = QStringLiteral("Other Profiles");

// None when no profile is left after removing repeated keys.
[[nodiscard]] std::optional<ProfileTable> buildProfileTable(const ProfileTableInputs &inputs);

// The profiles without repeated keys, the first of each key kept.
[[nodiscard]] ProfileList uniqueByProfileKey(const ProfileList &profiles);

// Spend one use up to the limit, or give one back (a count of 0 leaves the map); true when the
// count changed.
bool spendUse(UsageCounts &counts, const QString &key, qint64 limit);
bool giveBackUse(UsageCounts &counts, const QString &key);

} // namespace kestrine
