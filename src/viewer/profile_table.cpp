/*
 * Turns a unit's profiles into display tables for its profile cards. The input list is first
 * reduced to one profile per profile key, and the columns are taken from the first remaining
 * profile. Each profile then becomes one row: a name line with count, usage and bearer suffixes,
 * its cells, its keywords and its usage state. Row counts come from the grouped profile counts,
 * and spent uses come from the InGameUsageStore. spendUse and giveBackUse change a usage map one
 * step at a time, within the row's limit.
 */
#include "viewer/profile_table.h"

#include "gamedata/profile_holder.h"
#include "rules/engine/profile_key.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace kestrine {

namespace {

// Entries are lower case because cellFor lower-cases the column and characteristic names before
// looking them up here.
const QStringList kBallisticSkill{u"bs"_s, u"ballistic skill"_s};
const QStringList kWeaponSkill{u"ws"_s, u"weapon skill"_s};

// The first match wins. The returned pointer points into the profile's own list, so it is valid
// only while that profile lives. Returns nullptr when no characteristic matches.
const Characteristic *characteristicNamed(const Profile &profile, const QString &name, Qt::CaseSensitivity cs)
{
    for (const Characteristic &characteristic : profile.characteristics) {
        if (characteristic.name.compare(name, cs) == 0)
            return &characteristic;
    }
    return nullptr;
}

// Returns an empty string when there is no exact "Range" characteristic, so such a profile never
// counts as "Melee".
QString rangeOf(const Profile &profile)
{
    const Characteristic *range = characteristicNamed(profile, u"Range"_s, Qt::CaseSensitive);
    return range ? range->value : QString();
}

// A value made only of whitespace counts as no invulnerable save.
bool hasInvulnValue(const Profile &profile)
{
    const Characteristic *invuln = characteristicNamed(profile, u"InSv"_s, Qt::CaseInsensitive);
    return invuln && !invuln->value.trimmed().isEmpty();
}

// Needs a non-empty list, because it reads front(); buildProfileTable checks this. For the unit
// table, the InSv column is taken out and put back after Sv only when some statline has a real
// value. For example, M T Sv InSv W stays as it is with a value present and becomes M T Sv W
// without one.
QStringList columnsFor(const QString &title, const ProfileList &profiles)
{
    QStringList columns;
    for (const Characteristic &characteristic : profiles.front()->characteristics) {
        if (characteristic.name != u"Keywords")
            columns.append(characteristic.name);
    }
    if (title != kUnitProfilesTitle)
        return columns;
    const auto invuln = std::find_if(columns.begin(), columns.end(),
                                     [](const QString &c) { return c.compare(u"InSv"_s, Qt::CaseInsensitive) == 0; });
    // Keeps the first profile's spelling of the column, falling back to "InSv" when it has no such
    // column.
    QString invulnColumn = invuln != columns.end() ? *invuln : u"InSv"_s;
    if (invuln != columns.end())
        columns.erase(invuln);
    if (std::any_of(profiles.begin(), profiles.end(), [](const ProfilePtr &p) { return hasInvulnValue(*p); })) {
        const auto save = std::find_if(columns.begin(), columns.end(),
                                       [](const QString &c) { return c.compare(u"Sv"_s, Qt::CaseInsensitive) == 0; });
        // With no Sv column, the invulnerable column goes at the end.
        columns.insert(save == columns.end() ? columns.end() : save + 1, invulnColumn);
    }
    return columns;
}

// The value split at each "■", every further item on a line of its own; modified values end in "*".
QStringList cellLines(const Characteristic &characteristic)
{
    QStringList lines;
    // For example, "Pistol ■ Assault" becomes ["Pistol", "■ Assault"], and a modified value
    // becomes ["Pistol*", "■ Assault*"]. A value without "■" gives a single line.
    const QStringList parts = characteristic.value.split(u'■');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString line = i == 0 ? parts[i].trimmed() : u"■ "_s + parts[i].trimmed();
        if (characteristic.isModified)
            line += u'*';
        lines.append(line);
    }
    return lines;
}

// The characteristic under a column; a melee weapon's skill stands in under a ballistic-skill
// column and the other way round.
std::optional<Characteristic> cellFor(const Profile &profile, const QString &column)
{
    // The name match ignores case. A blank value counts as missing, so the skill fallback below
    // can still fill the cell.
    const Characteristic *own = characteristicNamed(profile, column, Qt::CaseInsensitive);
    if (own && !own->value.trimmed().isEmpty())
        return *own;
    // For example, column "BS" lower-cases to "bs", which pairs with the weapon-skill names, so a
    // melee profile's "WS 3+" shows under BS.
    const QString lower = column.toLower();
    const QStringList *paired = kBallisticSkill.contains(lower) ? &kWeaponSkill
                                : kWeaponSkill.contains(lower)  ? &kBallisticSkill
                                                                : nullptr;
    if (paired) {
        for (const Characteristic &characteristic : profile.characteristics) {
            if (paired->contains(characteristic.name.toLower()) && !characteristic.value.trimmed().isEmpty())
                return characteristic;
        }
    }
    return std::nullopt;
}

bool isAbilityType(const Profile &profile)
{
    return profile.typeName == u"Abilities" || profile.typeName.contains(u"ability"_s, Qt::CaseInsensitive);
}

// Only a one-shot weapon in the weapon table or a once-per-battle ability in the other table is
// tracked; every other row keeps kind None and no key. The limit starts as the row's count. When
// no selection holds the profile, the key stays empty and spent stays 0.
RowUsage usageOf(const ProfileTableInputs &in, const Profile &profile, qint64 rowCount)
{
    RowUsage usage;
    if (in.title == kWeaponProfilesTitle && InGameUsageStore::hasOneShotKeyword(profile))
        usage.kind = UsageKind::Weapon;
    else if (in.title == kOtherProfilesTitle && isAbilityType(profile)
             && InGameUsageStore::hasOncePerBattleDescription(profile))
        usage.kind = UsageKind::Ability;
    else
        return usage;
    const Selection *holder = findSelectionContainingProfile(in.unit, profile);
    usage.limit = rowCount;
    if (!holder)
        return usage;
    // The weaponId key is used for abilities as well as for weapons.
    usage.key = InGameUsageStore::weaponId(*holder, profile, in.unit);
    if (usage.kind == UsageKind::Weapon) {
        usage.spent = in.store.weaponUsedCount(*usage.key);
    } else {
        usage.spent = in.store.abilityUsedCount(*usage.key);
        // A holding selection of number 3 lets an ability be spent three times, whatever the row
        // count is.
        if (holder->number > 1)
            usage.limit = holder->number;
    }
    return usage;
}

} // namespace

// Keeps the input order; later profiles with a key already seen are dropped.
ProfileList uniqueByProfileKey(const ProfileList &profiles)
{
    ProfileList unique;
    QSet<QString> keys;
    for (const ProfilePtr &profile : profiles) {
        const QString key = profileKey(*profile);
        if (keys.contains(key))
            continue;
        keys.insert(key);
        unique.push_back(profile);
    }
    return unique;
}

std::optional<ProfileTable> buildProfileTable(const ProfileTableInputs &in)
{
    // Duplicates are dropped here, but their counts are already summed in grouped.counts under the
    // shared key.
    const ProfileList profiles = uniqueByProfileKey(in.profiles);
    if (profiles.empty())
        return std::nullopt;
    ProfileTable table;
    table.title = in.title;
    table.columns = columnsFor(in.title, profiles);
    // The other table has no header, so each of its rows lists only its own characteristics.
    table.showHeader = in.title != kOtherProfilesTitle && !table.columns.isEmpty();
    for (const QString &column : table.columns)
        table.columnWidths.push_back(column == u"Range" ? 1.0 : 0.8);

    const bool striping = in.title == kWeaponProfilesTitle || in.title == kUnitProfilesTitle;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const Profile &profile = *profiles[i];
        const QString key = profileKey(profile);
        // A key missing from the counts means one of the profile, not zero as
        // GroupedProfiles::count would give.
        const qint64 rowCount = in.grouped.counts.value(key, 1);
        ProfileTableRow row;
        row.profile = profiles[i];
        // Marks the first melee row after a non-melee row. This relies on melee weapons coming
        // after ranged ones, as sortWeaponProfilesByRange orders them.
        if (in.title == kWeaponProfilesTitle && i > 0)
            row.meleeDivider = rangeOf(profile) == u"Melee" && rangeOf(*profiles[i - 1]) != u"Melee";
        // Every odd row is striped, in the unit and weapon tables only.
        row.striped = striping && i % 2 == 1;
        // A heading goes on the first row of each run of one type name, except for plain
        // "Abilities".
        if (in.title == kOtherProfilesTitle && profile.typeName != u"Abilities"
            && (i == 0 || profiles[i - 1]->typeName != profile.typeName))
            row.heading = profile.typeName;

        row.nameLine = profile.name;
        // A lone statline of count 1, in a unit not joined with " + ", shows the unit's model
        // count; for example, a 5-model unit gives "Name (x5)". This test uses the list before
        // duplicates were dropped.
        const bool wholeUnit = in.title == kUnitProfilesTitle && rowCount == 1 && in.selectionModelCount > 1
                               && !in.unit.name.contains(u" + "_s) && in.profiles.size() == 1;
        if (wholeUnit)
            row.nameLine += u" (x"_s + QString::number(in.selectionModelCount) + u')';
        else if (rowCount > 1)
            row.nameLine += u" (x"_s + QString::number(rowCount) + u')';
        row.usage = usageOf(in, profile, rowCount);
        // With a limit of 1 the suffix is " (used)"; otherwise it reads like " (2 used)".
        if (row.usage.kind != UsageKind::None && row.usage.spent > 0) {
            row.nameLine += row.usage.limit == 1 ? u" (used)"_s
                                                 : u" ("_s + QString::number(row.usage.spent) + u" used)"_s;
        }
        if (in.title == kWeaponProfilesTitle && in.weaponBearers) {
            const QString label = in.weaponBearers->value(key);
            if (!label.isEmpty())
                row.nameLine += u" · "_s + label;
        }

        // With a header there is one cell per column, "-" when nothing fits. Without one, there is
        // a cell for each characteristic that is non-blank and not Keywords, in profile order.
        if (table.showHeader) {
            for (const QString &column : table.columns) {
                const std::optional<Characteristic> cell = cellFor(profile, column);
                row.cells.push_back(cell ? cellLines(*cell) : QStringList{u"-"_s});
            }
        } else {
            for (const Characteristic &characteristic : profile.characteristics) {
                if (characteristic.name != u"Keywords" && !characteristic.value.trimmed().isEmpty())
                    row.cells.push_back(cellLines(characteristic));
            }
        }
        if (const Characteristic *keywords = characteristicNamed(profile, u"Keywords"_s, Qt::CaseSensitive);
            keywords && !keywords->value.isEmpty() && keywords->value != u"-")
            row.keywords = keywords->value;
        table.rows.push_back(std::move(row));
    }
    return table;
}

// Refuses at the limit, so a limit of 0 never spends. With limit 2 the count goes 0, 1, 2, and the
// next call returns false.
bool spendUse(UsageCounts &counts, const QString &key, qint64 limit)
{
    const qint64 spent = counts.value(key, 0);
    if (spent >= limit)
        return false;
    counts.insert(key, spent + 1);
    return true;
}

// Deleting the key at 1 keeps only positive counts in the map. An absent key returns false.
bool giveBackUse(UsageCounts &counts, const QString &key)
{
    const qint64 spent = counts.value(key, 0);
    if (spent <= 0)
        return false;
    if (spent == 1)
        counts.remove(key);
    else
        counts.insert(key, spent - 1);
    return true;
}

} // namespace kestrine
