/*
 * Tests single steps of the roster replay behind the text import on hand-built selections:
 * UnitConvergence's group path helpers and model-child scaling, and RosterReplayEngine's leader
 * attachment. It also covers UnitConvergence's per-name points check and LoadoutCapture storing a
 * loadout on a model stack. The pick helper builds a bare selection; pricedUnit turns it into a
 * unit with a points cost. ReplayStepsTest supplies a headless rules host and a list with one
 * empty force for the steps that need them.
 */
#include "text_import/loadout_capture.h"
#include "text_import/roster_replay_engine.h"
#include "text_import/unit_convergence.h"

#include "rules/headless_rules_host.h"

#include "gamedata/army_list.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

// The id is the name plus "-id" and the entry id is "unit::" plus the lower-cased name; the group
// and type are set only when given.
SelectionPtr pick(const QString &name, qint64 number, std::optional<QString> group = std::nullopt,
                  std::optional<QString> type = std::nullopt)
{
    auto selection = std::make_shared<Selection>(name + u"-id"_s, name, u"unit::"_s + name.toLower(), number);
    selection->entryGroupId = std::move(group);
    selection->type = std::move(type);
    return selection;
}

// A unit-type pick carrying a single "pts" cost, with its value stored as a string.
SelectionPtr pricedUnit(const QString &name, int points)
{
    SelectionPtr unit = pick(name, 1, std::nullopt, u"unit"_s);
    auto cost = std::make_shared<Cost>();
    cost->name = u"pts"_s;
    cost->value = QString::number(points);
    unit->costs = SharedList<Cost>{cost};
    return unit;
}

TEST(UnitConvergenceTree, StoragePathsCompareByTheirSegmentTails)
{
    const struct
    {
        std::optional<QString> storage;
        QString group;
        bool exact;
        bool qualifies;
    } cases[] = {
        {u"a::b"_s, u"b"_s, true, true},      {u"a::b"_s, u"a"_s, false, true},
        {u"a::b::c"_s, u"a::b"_s, false, true}, {u"a::b::c"_s, u"a::c"_s, false, false},
        {u"b"_s, u"a::b"_s, true, true},      {u""_s, u"a"_s, false, false},
        {std::nullopt, u"a"_s, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.storage.value_or(u"<none>"_s).toStdString() + " / " + c.group.toStdString());
        EXPECT_EQ(UnitConvergence::storageInExactGroup(c.storage, c.group), c.exact);
        EXPECT_EQ(UnitConvergence::qualifierInStoragePath(c.storage, c.group), c.qualifies);
    }
    // Both the trailing parenthetical and the space before it are removed.
    EXPECT_EQ(UnitConvergence::stripTrailingParenthetical(u"Gilded Blade (Captain) "_s), u"Gilded Blade"_s);
    EXPECT_EQ(UnitConvergence::stripTrailingParenthetical(u"Gilded Blade"_s), u"Gilded Blade"_s);
}

TEST(UnitConvergenceTree, ModelChildrenScaleWithTheirStack)
{
    SelectionPtr stack = pick(u"Intercessor"_s, 10, std::nullopt, u"model"_s);
    stack->selections = SelectionList{pick(u"Bolt rifle"_s, 10), pick(u"Grenade"_s, 3), pick(u"Sergeant Upgrade"_s, 1)};
    // With +5 on the ten-model stack, the 10 rifles become 20 and the 3 grenades 8, while the
    // single upgrade stays 1.
    UnitConvergence::scaleModelChildren(*stack, 5);
    EXPECT_EQ(stack->selections->at(0)->number, 20);
    EXPECT_EQ(stack->selections->at(1)->number, 8);
    EXPECT_EQ(stack->selections->at(2)->number, 1);

    stack->number = 5;
    stack->selections = SelectionList{pick(u"Bolt rifle"_s, 10), pick(u"Grenade"_s, 2), pick(u"Weapon upgrade"_s, 7)};
    // With -5 on a five-model stack, the 2 grenades are removed, the rifles go from 10 to 5 and
    // the upgrade from 7 to 5.
    UnitConvergence::scaleModelChildren(*stack, -5);
    ASSERT_EQ(stack->selections->size(), 2u);
    EXPECT_EQ(stack->selections->at(0)->number, 5);
    EXPECT_EQ(stack->selections->at(1)->name, u"Weapon upgrade"_s);
    EXPECT_EQ(stack->selections->at(1)->number, 5);
}

class ReplayStepsTest : public ::testing::Test
{
protected:
    ReplayStepsTest()
        : list(std::make_shared<ArmyList>(ArmyList::Fields{u"l"_s, u"L"_s, u"wh40k-11e_main"_s}))
    {
        list->appendForce(std::make_shared<Force>());
    }

    HeadlessRulesHost host;
    std::shared_ptr<ArmyList> list;
};

TEST_F(ReplayStepsTest, AttachedGroupsJoinTheirBodyguard)
{
    using Role = std::optional<AttachRole>;
    const struct
    {
        std::vector<Role> roles;
        int host; // index of the host, -1 for none
    } cases[] = {
        {{AttachRole::leader, std::nullopt}, 1},
        {{AttachRole::support, AttachRole::leader}, 0},
        {{std::nullopt, std::nullopt}, 1},
        {{AttachRole::leader, AttachRole::bodyguard, AttachRole::leader}, 1},
        {{AttachRole::leader, AttachRole::leader}, -1},
        {{AttachRole::leader}, -1},
    };
    for (const auto &c : cases) {
        auto recipe = std::make_shared<ImportRecipe>();
        PlacedUnits placed;
        for (std::size_t i = 0; i < c.roles.size(); ++i)
            recipe->units.emplace_back(u"Unit %1"_s.arg(i), 50, 3, c.roles[i]);
        for (const UnitRecipe &unit : recipe->units)
            placed.emplace_back(&unit, pick(unit.name, 1));
        RosterReplayEngine engine(host, recipe, list);
        engine.applyAttachments(placed);
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const bool attached = placed[i].second->attached.has_value();
            // When a host exists, every unit other than the host must be attached, and only to the
            // host's id.
            EXPECT_EQ(attached, c.host >= 0 && static_cast<int>(i) != c.host) << i;
            if (attached) {
                EXPECT_EQ(*placed[i].second->attached, placed[c.host].second->id);
            }
        }
        EXPECT_EQ(engine.warnings().size(), c.host < 0 ? 1u : 0u);
        if (c.host < 0) {
            EXPECT_EQ(engine.warnings().front().message,
                      u"Attached Unit 3: no bodyguard identified; units left unattached"_s);
        }
    }
}

TEST_F(ReplayStepsTest, PointsAreComparedPerNameAndBalancedPerGroup)
{
    const struct
    {
        std::vector<std::tuple<QString, int, int, std::optional<qint64>>> units; // name, claimed, built, group
        QStringList warnings;
    } cases[] = {
        {{{u"Warriors"_s, 90, 100, {}}, {u"Warriors"_s, 100, 90, {}}}, {}},
        {{{u"Warriors"_s, 90, 100, {}}, {u"Warriors"_s, 100, 100, {}}},
         {u"Warriors: Built at [100, 100] pts, the text claims [90, 100] pts"_s}},
        {{{u"Lord"_s, 60, 70, 1}, {u"Guard"_s, 100, 90, 1}}, {}},
        {{{u"Lord"_s, 60, 75, 1}, {u"Guard"_s, 100, 90, 1}}, {u"Lord: Built at [75] pts, the text claims [60] pts"_s,
                                                             u"Guard: Built at [90] pts, the text claims [100] pts"_s}},
    };
    for (const auto &c : cases) {
        std::vector<UnitRecipe> recipes;
        for (const auto &[name, claimed, built, group] : c.units)
            recipes.emplace_back(name, claimed, group);
        PlacedUnits placed;
        // recipes is filled completely before its addresses are taken, so no reallocation can
        // leave placed with dangling pointers.
        for (std::size_t i = 0; i < recipes.size(); ++i)
            placed.emplace_back(&recipes[i], pricedUnit(recipes[i].name, std::get<2>(c.units[i])));
        std::vector<ImportWarning> warnings;
        UnitConvergence(host, list, warnings).verifyPoints(placed);
        QStringList texts;
        for (const ImportWarning &warning : warnings)
            texts << warning.text();
        EXPECT_EQ(texts, c.warnings);
    }
}

TEST(LoadoutCaptureTest, ModelLinesSplitAStackWhenTheyMatchItsPicks)
{
    // Builds a unit with one stack of 5 models holding 3 boltguns and 2 plasma guns in the
    // "weapons" group.
    const auto legionaries = [] {
        SelectionPtr unit = pick(u"Legionaries"_s, 1, std::nullopt, u"unit"_s);
        SelectionPtr stack = pick(u"Legionary"_s, 5, std::nullopt, u"model"_s);
        stack->selections = SelectionList{pick(u"Boltgun"_s, 3, u"weapons"_s), pick(u"Plasma gun"_s, 2, u"weapons"_s)};
        unit->selections = SelectionList{stack};
        return unit;
    };
    const auto recipe = [](std::vector<ItemGroupRecipe> groups) {
        return UnitRecipe(u"Legionaries"_s, 100, std::nullopt, std::nullopt, false, std::nullopt, {}, std::move(groups));
    };
    const struct
    {
        const char *what;
        UnitRecipe unit;
        bool stored;
    } cases[] = {
        {"two model lines",
         recipe({ItemGroupRecipe({{u"Legionary"_s, 3}, {u"Boltgun"_s, 3}}),
                 ItemGroupRecipe({{u"Legionary"_s, 2}, {u"Plasma gun"_s, 2}})}),
         true},
        {"one model line", recipe({ItemGroupRecipe({{u"Legionary"_s, 5}, {u"Boltgun"_s, 3}, {u"Plasma gun"_s, 2}})}), false},
        {"uneven gear",
         recipe({ItemGroupRecipe({{u"Legionary"_s, 3}, {u"Boltgun"_s, 2}}),
                 ItemGroupRecipe({{u"Legionary"_s, 2}, {u"Plasma gun"_s, 1}})}),
         false},
        {"too many models",
         recipe({ItemGroupRecipe({{u"Legionary"_s, 4}, {u"Boltgun"_s, 4}}),
                 ItemGroupRecipe({{u"Legionary"_s, 2}, {u"Plasma gun"_s, 2}})}),
         false},
        {"group counts",
         recipe({ItemGroupRecipe({{u"Boltgun"_s, 3}}, 3), ItemGroupRecipe({{u"Plasma gun"_s, 2}}, 2)}), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SelectionPtr unit = legionaries();
        LoadoutCapture::capture(PlacedUnits{{&c.unit, unit}});
        const SelectionPtr stack = unit->selections->front();
        // On failure, prints whatever loadout was stored on the stack.
        EXPECT_EQ(stack->loadout.has_value(), c.stored) << stack->loadout.value_or(QString()).toStdString();
    }
}

} // namespace
} // namespace kestrine
