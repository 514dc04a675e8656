/*
 * Tests update passes over an army list holding two squads built from the same entries. The checks
 * are that an option's roster-scoped modifier reaches each unit once, that repeated passes do not
 * stack it, and that it is undone when the option goes. They also check that an upgrade buff is
 * mirrored onto attachment partners only when the fake attachment service allows unit-scope
 * upgrade buffs. The last test covers unit size groups, the constraint modifiers a chosen size
 * brings in, and which selections get their size defaults repopulated.
 */
#include "passes_fixture.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using test::PassesFixture;

// A second squad beside the fixture's: sq2 with its own trooper and gun.
struct TwoSquads : PassesFixture
{
    // squad2 reuses the entry ids of the fixture's squad, so the same option modifiers apply to
    // it.
    SelectionPtr squad2, trooper2, gun2;

    TwoSquads()
    {
        squad2 = test::makeSelection(u"sq2"_qs, u"::squad"_qs, 1, u"unit"_qs);
        trooper2 = test::makeSelection(u"tr2"_qs, u"::squad::trooper"_qs, 5, u"model"_qs);
        // The engaged but empty profile lists give the passes somewhere to write modified
        // characteristics.
        trooper2->profiles.emplace();
        gun2 = test::makeSelection(u"gn2"_qs, u"::squad::trooper::gun"_qs, 5, u"upgrade"_qs);
        gun2->profiles.emplace();
        test::addChild(*squad2, trooper2);
        test::addChild(*trooper2, gun2);
        // The army list is replaced and reinstalled so the passes see both squads.
        list = test::makeList({{squad, squad2}});
        host.armyList().setValue(list);
    }
};

TEST(RosterWideModifiersTest, RosterScopedModifierReachesEveryUnitOnceAndIsUndone)
{
    TwoSquads f;
    auto &rules = f.host.rules();
    f.addOption(u"opt-banner", u"banner"_qs);
    // The banner option raises T from 4 to 5 in both squads.
    rules.runUpdatePasses(f.list, true);
    EXPECT_EQ(f.characteristic(*f.trooper, u"T"), u"5");
    EXPECT_EQ(f.characteristic(*f.trooper2, u"T"), u"5");
    // After the pass both units are recorded as roster-modified, the pending queue is empty and
    // the applying flag is cleared.
    EXPECT_EQ(rules.rosterModifiedUnitIds, (QSet<QString>{u"sq"_qs, u"sq2"_qs}));
    EXPECT_EQ(rules.pendingRosterProfileModifiers.size(), 0);
    EXPECT_FALSE(rules.applyingPendingModifiers);
    // Running again without the true argument keeps 5 rather than stacking to 6.
    for (int i = 0; i < 2; ++i) {
        rules.runUpdatePasses(f.list, false);
        EXPECT_EQ(f.characteristic(*f.trooper, u"T"), u"5");
        EXPECT_EQ(f.characteristic(*f.trooper2, u"T"), u"5");
    }
    // Removing the banner from the first squad undoes the change in both squads and empties the
    // record.
    std::erase_if(*f.squad->selections, [](const auto &s) { return s->id == u"banner"; });
    rules.runUpdatePasses(f.list, false);
    EXPECT_EQ(f.characteristic(*f.trooper, u"T"), u"4");
    EXPECT_EQ(f.characteristic(*f.trooper2, u"T"), u"4");
    EXPECT_TRUE(rules.rosterModifiedUnitIds.isEmpty());
}

TEST(RosterWideModifiersTest, UpgradeBuffIsMirroredOntoAttachmentPartners)
{
    TwoSquads f;
    auto &rules = f.host.rules();
    f.addOption(u"opt-big", u"big"_qs);
    // Without partners the buff stays in its unit.
    rules.runUpdatePasses(f.list, true);
    // The "big" option raises S from 4 to 5 on the first squad's gun only.
    EXPECT_EQ(f.characteristic(*f.gun, u"S"), u"5");
    EXPECT_EQ(f.characteristic(*f.gun2, u"S"), u"4");
    EXPECT_TRUE(rules.leaderBuffedUnitIds.isEmpty());

    // Upgrade buffs may now cross units, and each squad is the other's partner.
    f.host.fakeAttachments.unitScopeUpgradeBuffs = true;
    f.host.fakeAttachments.partners[u"sq"_qs] = {f.squad2.get()};
    f.host.fakeAttachments.partners[u"sq2"_qs] = {f.squad.get()};
    // A repeated run must not stack the buff past 5. Only sq2, the receiving unit, is recorded as
    // buffed.
    for (bool recalculate : {true, false, false}) {
        rules.runUpdatePasses(f.list, recalculate);
        EXPECT_EQ(f.characteristic(*f.gun, u"S"), u"5");
        EXPECT_EQ(f.characteristic(*f.gun2, u"S"), u"5");
        EXPECT_EQ(rules.leaderBuffedUnitIds, QSet<QString>{u"sq2"_qs});
    }
    // Without partners the mirrored buff is undone on the next pass.
    f.host.fakeAttachments.partners.clear();
    rules.runUpdatePasses(f.list, false);
    EXPECT_EQ(f.characteristic(*f.gun2, u"S"), u"4");
    EXPECT_TRUE(rules.leaderBuffedUnitIds.isEmpty());
}

TEST(UnitSizeTest, SizeGroupsAndConstraintModifiers)
{
    PassesFixture f;
    auto &rules = f.host.rules();
    auto unit = test::makeSelection(u"u"_qs, u"::sized"_qs, 1, u"unit"_qs);
    const auto entryOf = [&](const char16_t *id) {
        for (const auto &e : *f.host.sharedSelectionEntries) {
            if (e->id == QStringView(id))
                return e;
        }
        return Shared<SelectionEntry>();
    };
    const Shared<SelectionEntry> sized = entryOf(u"sized");
    ASSERT_TRUE(sized);
    // The sized entry's size group is expected to be grp-size.
    const SelectionEntryGroup *group = rules.unitSizeOptionGroup(*sized);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->id, u"grp-size");
    SelectionEntry option;
    option.id = u"size-10"_qs;
    // The size-10 and size-20 options count as sizes, mixed-5 does not, and none does for the
    // fixture's squad.
    EXPECT_TRUE(f.host.isUnitSizeOption(option, *unit));
    option.id = u"size-20"_qs;
    EXPECT_TRUE(f.host.isUnitSizeOption(option, *unit));
    option.id = u"mixed-5"_qs;
    EXPECT_FALSE(f.host.isUnitSizeOption(option, *unit));
    EXPECT_FALSE(f.host.isUnitSizeOption(option, *f.squad));

    // Two constraint ids are under size control for this unit.
    EXPECT_EQ(rules.collectSizeControlledConstraintIds(*unit), (QSet<QString>{u"max-warriors"_qs, u"own-c"_qs}));
    // With no size chosen, no constraint modifier applies.
    EXPECT_TRUE(f.host.collectUnitConstraintModifiers(*unit, std::nullopt).empty());
    test::addChild(*unit, test::makeSelection(u"s10"_qs, u"::sized::size-10"_qs, 1, u"upgrade"_qs, u"grp-size"_qs));
    // Choosing size-10 brings in exactly one modifier, on max-warriors.
    const auto modifiers = f.host.collectUnitConstraintModifiers(*unit, std::nullopt);
    ASSERT_EQ(modifiers.size(), 1u);
    EXPECT_EQ(modifiers.front()->field, u"max-warriors");
    // Passing size-10 as the second argument yields no modifiers.
    EXPECT_TRUE(f.host.collectUnitConstraintModifiers(*unit, u"size-10"_qs).empty());

    f.host.repopulateSizeDefaults(*unit, false);
    auto upgrade = test::makeSelection(u"up"_qs, u"::sized::size-5"_qs, 1, u"upgrade"_qs);
    f.host.repopulateSizeDefaults(*upgrade, false);
    f.host.repopulateSizeDefaults(*f.squad, false);
    // Only units are repopulated, in call order, so the upgrade selection was skipped.
    EXPECT_EQ(f.host.fakeRoster.sizeRepopulated, (std::vector<QString>{u"u"_qs, u"sq"_qs}));
}

} // namespace
} // namespace kestrine
