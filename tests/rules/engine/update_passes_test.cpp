#include "passes_fixture.h"

#include "rules/headless_rules_host.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

#include <thread>

namespace kestrine {
namespace {

using test::PassesFixture;

struct Snapshot
{
    QString points, cp, strength, toughness;
    QStringList categories;
    qint64 listPoints;
    bool operator==(const Snapshot &) const = default;
};

Snapshot snapshot(const PassesFixture &f)
{
    return {PassesFixture::cost(*f.squad, u"pts-id"), PassesFixture::cost(*f.squad, u"cp-id"),
            f.characteristic(*f.gun, u"S"), f.characteristic(*f.trooper, u"T"),
            PassesFixture::categoryIds(*f.squad), f.list->points};
}

TEST(UpdatePassesTest, RecalculationDerivesFromCatalogueValuesEveryTime)
{
    PassesFixture f;
    f.addOption(u"opt-big", u"big"_qs);
    auto &rules = f.host.rules();
    EXPECT_EQ(rules.runUpdatePasses(f.list, true), 120);
    const Snapshot first = snapshot(f);
    // 100 + 20 for the option; CP 1 (the duplicate cost type dropped) + 1 per trooper; S 4 + 1.
    EXPECT_EQ(first, (Snapshot{u"120"_qs, u"6"_qs, u"5"_qs, u"4"_qs, {u"cat-infantry"_qs}, 120}));
    EXPECT_EQ(rules.runUpdatePasses(f.list, true), 120);
    EXPECT_EQ(snapshot(f), first);
    // An ordinary edit resets the unit lazily before the profile modifier applies again.
    EXPECT_EQ(rules.runUpdatePasses(f.list, false), 120);
    EXPECT_EQ(snapshot(f), first);
    EXPECT_EQ(rules.runUpdatePasses(f.list, false), 120);
    EXPECT_EQ(snapshot(f), first);
}

TEST(UpdatePassesTest, OrdinaryEditRecomputesCostsAndPrunesCategories)
{
    PassesFixture f;
    auto &rules = f.host.rules();
    f.addOption(u"opt-jump", u"jump"_qs);
    rules.runUpdatePasses(f.list, true);
    EXPECT_EQ(PassesFixture::categoryIds(*f.squad), (QStringList{u"cat-infantry"_qs, u"cat-fly"_qs}));
    EXPECT_EQ(f.list->points, 100);

    std::erase_if(*f.squad->selections, [](const auto &s) { return s->id == u"jump"; });
    f.addOption(u"opt-big", u"big"_qs);
    EXPECT_EQ(rules.runUpdatePasses(f.list, false), 120);
    EXPECT_EQ(PassesFixture::categoryIds(*f.squad), QStringList{u"cat-infantry"_qs});
    EXPECT_EQ(f.characteristic(*f.gun, u"S"), u"5");
    // Ordinary edits reset no unit through the host.
    EXPECT_EQ(f.host.updatedSelections.size(), 1u);

    std::erase_if(*f.squad->selections, [](const auto &s) { return s->id == u"big"; });
    EXPECT_EQ(rules.runUpdatePasses(f.list, false), 100);
    EXPECT_EQ(PassesFixture::cost(*f.squad, u"pts-id"), u"100");
}

TEST(UpdatePassesTest, HiddenReassessmentRunsTheResetAndApplyPassesTwiceAtMost)
{
    PassesFixture f;
    f.addOption(u"opt-big", u"big"_qs);
    f.addOption(u"opt-hide", u"hide"_qs);
    auto &rules = f.host.rules();
    UpdatePassOptions options;
    options.reassessHidden = true;
    rules.runUpdatePasses(f.list, true, options);
    EXPECT_EQ(f.squad->selections->size(), 2u);
    EXPECT_EQ(f.host.updatedSelections.size(), 2u);
    EXPECT_EQ(f.host.fakeRoster.assessed, std::vector<QString>{u"sq"_qs});

    // Without recalculation the unit that lost an option is reset once, then every unit is handled.
    f.host.updatedSelections.clear();
    f.addOption(u"opt-hide", u"hide2"_qs);
    rules.runUpdatePasses(f.list, false, options);
    EXPECT_EQ(f.squad->selections->size(), 2u);
    EXPECT_EQ(f.host.updatedSelections, std::vector<QString>{u"sq"_qs});
    EXPECT_EQ(f.characteristic(*f.gun, u"S"), u"5");

    // Without reassessment the hidden option stays.
    f.addOption(u"opt-hide", u"hide3"_qs);
    rules.runUpdatePasses(f.list, true);
    EXPECT_EQ(f.squad->selections->size(), 3u);
}

TEST(UpdatePassesTest, ValidationScopeAndMissingData)
{
    PassesFixture f;
    auto &rules = f.host.rules();
    f.host.fakeRoster.violations = {ConstraintViolation{u"sq"_qs, u"c1"_qs, u"Too few"_qs}};
    rules.runUpdatePasses(f.list, false);
    ASSERT_TRUE(rules.lastViolations());
    EXPECT_EQ(rules.lastViolations()->size(), 1u);
    EXPECT_EQ(f.host.fakeAttachments.flattenCalls, 1);

    UpdatePassOptions scoped;
    scoped.modifierScope = f.squad.get();
    f.addOption(u"opt-big", u"big"_qs);
    EXPECT_EQ(rules.runUpdatePasses(f.list, false, scoped), 120);
    EXPECT_FALSE(rules.lastViolations());
    EXPECT_EQ(f.host.fakeRoster.validations, 1);

    // Without a catalogue no modifier pass runs, but the points and the validation do.
    f.host.catalogue().setValue(nullptr);
    f.squad->costs = SharedList<Cost>{};
    EXPECT_EQ(rules.runUpdatePasses(f.list, false, {nullptr, true}), 0);
    EXPECT_TRUE(rules.lastViolations());

    // A list without forces.
    auto empty = test::makeList({});
    EXPECT_EQ(rules.runUpdatePasses(empty, true), 0);
    EXPECT_EQ(f.host.armyList().value(), empty);
}

TEST(UpdatePassesTest, ResetRestoresCatalogueStateAndMergesDuplicateChildren)
{
    PassesFixture f;
    f.squad->rules = SharedList<Rule>{};
    f.gun->profiles.reset();
    Selection &first = f.addOption(u"opt-jump", u"j1"_qs);
    first.number = 2;
    f.addOption(u"opt-jump", u"j2"_qs).number = 3;
    auto other = test::makeSelection(u"j3"_qs, u"::squad::opt-jump"_qs, 1, u"upgrade"_qs, u"other-group"_qs);
    test::addChild(*f.squad, other);
    f.host.resetSelectionToCatalogState(*f.squad);

    ASSERT_EQ(f.squad->selections->size(), 3u);
    EXPECT_EQ(first.number, 5);
    EXPECT_EQ((*f.squad->selections)[2]->id, u"j3");
    EXPECT_EQ(PassesFixture::cost(*f.squad, u"cp-id"), u"1");
    EXPECT_EQ(f.squad->costs->size(), 2u);
    ASSERT_EQ(f.squad->rules->size(), 1u);
    EXPECT_EQ(f.squad->rules->front()->name, u"Own Rule");
    EXPECT_EQ(f.trooper->profiles->size(), 1u);
    EXPECT_FALSE(f.gun->profiles.has_value());
    EXPECT_EQ(PassesFixture::categoryIds(*f.squad), QStringList{u"cat-infantry"_qs});
}

struct ThreadResult
{
    int points = 0;
    QString strength;
};

ThreadResult evaluateOnHeadlessHost()
{
    HeadlessRulesHost host;
    host.gameSystem().setValue(test::loadGameSystemFixture("index.gst"));
    host.catalogue().setValue(test::loadCatalogueFixture("passes.cat"));
    host.populateSharedSelectionEntries(true);
    auto squad = test::makeSelection(u"sq"_qs, u"::squad"_qs, 1, u"unit"_qs);
    auto trooper = test::makeSelection(u"tr"_qs, u"::squad::trooper"_qs, 5, u"model"_qs);
    auto gun = test::makeSelection(u"gn"_qs, u"::squad::trooper::gun"_qs, 5, u"upgrade"_qs);
    gun->profiles.emplace();
    test::addChild(*squad, trooper);
    test::addChild(*trooper, gun);
    test::addChild(*squad, test::makeSelection(u"big"_qs, u"::squad::opt-big"_qs, 1, u"upgrade"_qs, u"grp-opts"_qs));
    auto list = test::makeList({{squad}});
    host.armyList().setValue(list);
    ArmyListUpdateOptions options;
    options.recalculate = true;
    for (int i = 0; i < 3; ++i)
        host.updateArmyList(list, options);
    return {int(list->points), gun->profiles->front()->characteristics.front().value};
}

TEST(UpdatePassesTest, HeadlessHostsOnWorkersMatchTheMainThread)
{
    const ThreadResult main = evaluateOnHeadlessHost();
    EXPECT_EQ(main.points, 120);
    EXPECT_EQ(main.strength, u"5");
    ThreadResult a, b;
    std::thread first([&a] { a = evaluateOnHeadlessHost(); });
    std::thread second([&b] { b = evaluateOnHeadlessHost(); });
    first.join();
    second.join();
    EXPECT_EQ(a.points, main.points);
    EXPECT_EQ(b.points, main.points);
    EXPECT_EQ(a.strength, main.strength);
    EXPECT_EQ(b.strength, main.strength);
}

TEST(UpdatePassesTest, HeadlessHostOperations)
{
    HeadlessRulesHost host;
    EXPECT_TRUE(test::runTask(host.getDispositionsForDetachmentName(u"Gladius"_qs)).isEmpty());
    EXPECT_FALSE(test::runTask(host.applyUnitDefaultConfig(nullptr, nullptr)));
    EXPECT_FALSE(host.savedDefaultApplied);
    EXPECT_EQ(host.armyList().value()->id, QString());
    EXPECT_EQ(host.selectedSelection().value()->number, 0);
}

TEST(UpdatePassesTest, HandleModifiersPricesADisplaySelectionAloneAndLeavesTheListAlone)
{
    PassesFixture f;
    f.host.resetSelectionToCatalogState(*f.squad);
    auto shown = f.squad->clone();
    test::addChild(*shown, test::makeSelection(u"big"_qs, u"::squad::opt-big"_qs, 1, u"upgrade"_qs, u"grp-opts"_qs));

    f.host.handleModifiers(*shown);

    EXPECT_EQ(PassesFixture::cost(*shown, u"pts-id"), u"120");
    EXPECT_EQ(PassesFixture::cost(*f.squad, u"pts-id"), u"100");
    EXPECT_TRUE(f.host.updatedSelections.empty());
}

} // namespace
} // namespace kestrine
