/*
 * Checks buildProfileTable, which turns a unit's profiles into rows of cells. The tableOf helper
 * first groups the unit's profiles with getAllProfilesGrouped. It then passes that grouping, an
 * InGameUsageStore, a model count and an optional bearer map to the builder, which returns an
 * optional table. The tests cover column choice, count suffixes, striping, the melee divider,
 * blank-value dashes and "■" line splitting. They also cover usage keys, limits and
 * spend/give-back buttons that come from the store's counts, and the plain spendUse/giveBackUse
 * counter operations.
 */
#include "grouping_fixture.h"

#include "viewer/profile_table.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace test;

// Holds the builder's optional result. row() goes through at(), so asking for a row that was not
// built throws std::out_of_range and fails the test instead of reading past the end.
struct Table
{
    std::optional<ProfileTable> table;
    const ProfileTableRow &row(std::size_t i) const { return table->rows.at(i); }
};

// The profiles are grouped from the whole unit before building, so counts and usage keys come from
// the unit's selection tree, not from the listed profiles alone. models defaults to 1 and bearers
// to none.
Table tableOf(const QString &title, const ProfileList &profiles, const Selection &unit, const InGameUsageStore &store,
              qint64 models = 1, const QHash<QString, QString> *bearers = nullptr)
{
    const GroupedProfiles grouped = getAllProfilesGrouped(unit);
    return {buildProfileTable({title, profiles, unit, grouped, store, models, bearers})};
}

// Joins each cell's lines with '|' so a multi-line cell compares as one string, e.g. "Intro*|■
// first*|■ second*".
QStringList cellText(const ProfileTableRow &row)
{
    QStringList cells;
    for (const QStringList &lines : row.cells)
        cells.append(lines.join(u'|'));
    return cells;
}

ProfilePtr statlineWith(const QString &name, const QString &invuln)
{
    return profile(name, u"Unit"_qs,
                   {{u"M"_qs, u"6\""_qs}, {u"Sv"_qs, u"3+"_qs}, {u"InSv"_qs, invuln}, {u"W"_qs, u"2"_qs}});
}

TEST(ProfileTable, ColumnsInvulnerableSaveAndCountSuffixes)
{
    InGameUsageStore store;
    const auto empty = selection(u"u"_qs, u"Squad"_qs, u"unit"_qs, 1);
    // A unit with no profiles gives no table at all, not an empty one.
    EXPECT_FALSE(tableOf(kUnitProfilesTitle, {}, *empty, store).table);

    // No statline has an InSv value: the column goes.
    const auto a = statlineWith(u"Marine"_qs, QString());
    const auto b = profile(u"Sergeant"_qs, u"Unit"_qs, {{u"M"_qs, u"6\""_qs}, {u"Sv"_qs, u"3+"_qs}, {u"W"_qs, u"2"_qs}});
    const auto unit = selection(u"u"_qs, u"Squad"_qs, u"unit"_qs, 1, {a, b},
                                {selection(u"m"_qs, u"Marine"_qs, u"model"_qs, 4), selection(u"s"_qs, u"Sergeant"_qs, u"model"_qs, 1)});
    // The Marine model selection has number 4, so its row reads "Marine (x4)"; the Sergeant's
    // number 1 gets no suffix.
    Table t = tableOf(kUnitProfilesTitle, {a, b}, *unit, store, 5);
    EXPECT_EQ(t.table->columns, (QStringList{u"M"_qs, u"Sv"_qs, u"W"_qs}));
    EXPECT_TRUE(t.table->showHeader);
    EXPECT_EQ(t.row(0).nameLine, u"Marine (x4)");
    EXPECT_EQ(t.row(1).nameLine, u"Sergeant");
    // Stripes alternate starting unstriped: row 0 plain, row 1 striped.
    EXPECT_FALSE(t.row(0).striped);
    EXPECT_TRUE(t.row(1).striped);

    // The second statline has one: the column stands after Sv, "-" where a row has none.
    const auto c = profile(u"Captain"_qs, u"Unit"_qs, {{u"M"_qs, u"6\""_qs}, {u"Sv"_qs, u"3+"_qs}, {u"W"_qs, u"5"_qs}, {u"InSv"_qs, u"4+"_qs}});
    t = tableOf(kUnitProfilesTitle, {b, c}, *unit, store, 5);
    // InSv is placed right after Sv although the Captain lists it after W.
    EXPECT_EQ(t.table->columns, (QStringList{u"M"_qs, u"Sv"_qs, u"InSv"_qs, u"W"_qs}));
    // The Sergeant has no InSv, so its cell is "-".
    EXPECT_EQ(cellText(t.row(0)), (QStringList{u"6\""_qs, u"3+"_qs, u"-"_qs, u"2"_qs}));
    EXPECT_EQ(cellText(t.row(1)), (QStringList{u"6\""_qs, u"3+"_qs, u"4+"_qs, u"5"_qs}));

    // One statline counted once stands for every model, unless the unit is a group.
    const auto single = statlineWith(u"Intercessor"_qs, QString());
    const auto squad = selection(u"sq"_qs, u"Intercessor Squad"_qs, u"unit"_qs, 1, {single});
    // The single statline has no model child, so the passed model count of 5 becomes its suffix.
    EXPECT_EQ(tableOf(kUnitProfilesTitle, {single}, *squad, store, 5).row(0).nameLine, u"Intercessor (x5)");
    // A name in the " + " form that combined selections get drops the suffix, since one statline
    // no longer stands for every model.
    squad->name = u"Intercessor Squad + Captain"_qs;
    EXPECT_EQ(tableOf(kUnitProfilesTitle, {single}, *squad, store, 5).row(0).nameLine, u"Intercessor");
    // Repeated keys give one row.
    EXPECT_EQ(tableOf(kUnitProfilesTitle, {single, single}, *squad, store, 5).table->rows.size(), 1u);
}

TEST(ProfileTable, WeaponRowsDividerSkillFallbackAndSplitValues)
{
    // Range and A come first, then the extra values in the given order.
    const auto weaponWith = [](const QString &name, const QString &range, const Values &more) {
        Values values{{u"Range"_qs, range}, {u"A"_qs, u"2"_qs}};
        values.insert(values.end(), more.begin(), more.end());
        return profile(name, u"Weapons"_qs, values);
    };
    const ProfileList weapons{
        weaponWith(u"Bolt rifle"_qs, u"24\""_qs, {{u"BS"_qs, u"3+"_qs}, {u"D"_qs, u"1"_qs}}),
        weaponWith(u"Bolt pistol"_qs, u"12\""_qs, {{u"BS"_qs, u"3+"_qs}}),
        weaponWith(u"Plasma"_qs, u"18\""_qs, {{u"BS"_qs, u"3+"_qs}, {u"D"_qs, u"2"_qs}}),
        weaponWith(u"Fist"_qs, u"Melee"_qs, {{u"WS"_qs, u"4+"_qs}, {u"D"_qs, u"2"_qs}}),
        weaponWith(u"Sword"_qs, u"Melee"_qs, {{u"WS"_qs, u"3+"_qs}, {u"D"_qs, u"1"_qs}}),
    };
    const auto unit = selection(u"u"_qs, u"Squad"_qs, u"unit"_qs, 1, weapons);
    InGameUsageStore store;
    const Table t = tableOf(kWeaponProfilesTitle, weapons, *unit, store);
    // Melee weapons carry WS instead of BS and no separate WS column appears: row 3 shows its WS
    // "4+" under BS.
    EXPECT_EQ(t.table->columns, (QStringList{u"Range"_qs, u"A"_qs, u"BS"_qs, u"D"_qs}));
    // Range gets width 1.0 and every other column 0.8.
    EXPECT_EQ(t.table->columnWidths, (std::vector<double>{1.0, 0.8, 0.8, 0.8}));
    std::vector<bool> dividers;
    std::vector<bool> stripes;
    for (const ProfileTableRow &row : t.table->rows) {
        dividers.push_back(row.meleeDivider);
        stripes.push_back(row.striped);
    }
    // The divider sits only on the first melee row (Fist, index 3), not on every melee row.
    EXPECT_EQ(dividers, (std::vector<bool>{false, false, false, true, false}));
    // Striping keeps alternating across the divider: 0 plain, 1 striped, 2 plain, 3 striped, 4
    // plain.
    EXPECT_EQ(stripes, (std::vector<bool>{false, true, false, true, false}));
    // The Bolt pistol has no D value, so that cell is "-".
    EXPECT_EQ(cellText(t.row(1)), (QStringList{u"12\""_qs, u"2"_qs, u"3+"_qs, u"-"_qs}));
    EXPECT_EQ(cellText(t.row(3)), (QStringList{u"Melee"_qs, u"2"_qs, u"4+"_qs, u"2"_qs}));

    // Other profiles: no header, own non-empty values, "■" items on their own lines, "*" when modified.
    auto aura = ability(u"Aura"_qs, u"Intro ■ first■second "_qs, u"Auras"_qs);
    aura->characteristics.emplace_back(u"Range"_qs, QString(), u" "_qs);
    // Marking the first characteristic modified puts "*" on every line of its cell; the blank
    // Range characteristic added above yields no cell, since row 1 has exactly one.
    aura->characteristics[0].isModified = true;
    const auto oath = ability(u"Oath"_qs);
    const auto lore = ability(u"Lore"_qs, u"x"_qs, u"Auras"_qs);
    const Table other = tableOf(kOtherProfilesTitle, {oath, aura, lore}, *unit, store);
    EXPECT_FALSE(other.table->showHeader);
    EXPECT_EQ(cellText(other.row(1)), QStringList{u"Intro*|■ first*|■ second*"_qs});
    // Only the first row of the "Auras" run carries the heading; Lore follows with the same type
    // and gets none.
    EXPECT_FALSE(other.row(0).heading);
    EXPECT_EQ(other.row(1).heading, u"Auras");
    EXPECT_FALSE(other.row(2).heading);
}

TEST(ProfileTable, UsageLimitsButtonsAndBearerLabels)
{
    const auto frag = weapon(u"Frag grenade"_qs, u"6\""_qs, u"D3"_qs, u"Blast, One Shot"_qs);
    const auto model = selection(u"m"_qs, u"Marine"_qs, u"model"_qs, 3, {frag});
    const auto unit = selection(u"U"_qs, u"Squad"_qs, u"unit"_qs, 1, {}, {model});
    InGameUsageStore store;
    // The key ties the holding model, the profile and the top-level unit together; the table must
    // compute the same key from the grouping.
    const QString key = InGameUsageStore::weaponId(*model, *frag, *unit);

    struct Step
    {
        qint64 spent;
        QString name;
        bool spend;
        bool giveBack;
    };
    const std::vector<Step> steps = {
        {0, u"Frag grenade (x3)"_qs, true, false},
        {1, u"Frag grenade (x3) (1 used)"_qs, true, true},
        {3, u"Frag grenade (x3) (3 used)"_qs, false, true},
    };
    for (const Step &step : steps) {
        // A zero count is modelled as the key being absent, not stored as 0.
        store.usedWeaponCounts = step.spent ? UsageCounts{{key, step.spent}} : UsageCounts{};
        const Table t = tableOf(kWeaponProfilesTitle, {frag}, *unit, store);
        const RowUsage &usage = t.row(0).usage;
        EXPECT_EQ(usage.kind, UsageKind::Weapon);
        EXPECT_EQ(usage.key, key);
        // The limit is the holder's model number, 3, because the grenade has the One Shot keyword.
        EXPECT_EQ(usage.limit, 3);
        EXPECT_EQ(t.row(0).nameLine, step.name);
        // With limit 3: at 0 spent only spending is possible, at 1 both are, and at 3 only giving
        // back is.
        EXPECT_EQ(usage.canSpend(), step.spend) << step.spent;
        EXPECT_EQ(usage.canGiveBack(), step.giveBack) << step.spent;
    }
    // The weapon's keywords go on their own line, not into the cells.
    EXPECT_EQ(tableOf(kWeaponProfilesTitle, {frag}, *unit, store).row(0).keywords, u"Blast, One Shot");

    // Carried once: " (used)"; no holder: no key.
    model->number = 1;
    store.usedWeaponCounts = UsageCounts{{key, 1}};
    EXPECT_EQ(tableOf(kWeaponProfilesTitle, {frag}, *unit, store).row(0).nameLine, u"Frag grenade (used)");
    // This profile sits in no selection of the unit, so no holder is found and the row gets no
    // key.
    const auto stray = weapon(u"Krak grenade"_qs, u"6\""_qs, u"1"_qs, u"One Shot"_qs);
    EXPECT_FALSE(tableOf(kWeaponProfilesTitle, {stray}, *unit, store).row(0).usage.key);

    // Abilities: once per battle tracked, once per battle round not; the holder's number is the limit.
    const auto oath = ability(u"Oath"_qs, u"Once per battle, ..."_qs);
    const auto tactics = ability(u"Tactics"_qs, u"Once per battle round, ..."_qs);
    model->profiles = ProfileList{oath, tactics};
    model->number = 2;
    const Table abilities = tableOf(kOtherProfilesTitle, {oath, tactics}, *unit, store);
    EXPECT_EQ(abilities.row(0).usage.kind, UsageKind::Ability);
    // The limit is the holding model's number, 2.
    EXPECT_EQ(abilities.row(0).usage.limit, 2);
    // "Once per battle round" does not count as once per battle, so no usage is tracked.
    EXPECT_EQ(abilities.row(1).usage.kind, UsageKind::None);

    // Bearers are looked up by profileKey, and the label follows the name after " · ". The (x2)
    // still comes from the holder's number 2, not from the models argument of 1.
    const QHash<QString, QString> bearers{{profileKey(*frag), u"Sergeant, Marine x2"_qs}};
    model->profiles = ProfileList{frag};
    store.usedWeaponCounts = {};
    EXPECT_EQ(tableOf(kWeaponProfilesTitle, {frag}, *unit, store, 1, &bearers).row(0).nameLine,
              u"Frag grenade (x2) · Sergeant, Marine x2");
}

TEST(ProfileTable, SpendingAndGivingBack)
{
    UsageCounts counts;
    // Giving back a key that has no count fails and changes nothing.
    EXPECT_FALSE(giveBackUse(counts, u"k"_qs));
    EXPECT_TRUE(spendUse(counts, u"k"_qs, 2));
    EXPECT_TRUE(spendUse(counts, u"k"_qs, 2));
    // The third spend fails because the count has reached the limit of 2.
    EXPECT_FALSE(spendUse(counts, u"k"_qs, 2));
    EXPECT_EQ(counts.value(u"k"_qs), 2);
    EXPECT_TRUE(giveBackUse(counts, u"k"_qs));
    EXPECT_TRUE(giveBackUse(counts, u"k"_qs));
    // Giving back down to zero removes the key, keeping absent and zero the same.
    EXPECT_FALSE(counts.contains(u"k"_qs));
}

} // namespace
} // namespace kestrine
