/*
 * Runs validation over real game data loaded once per suite into a headless rules host. The roster
 * under test is a legal 2000-point list read from a fixture. Each test reads that roster fresh,
 * applies one change to the list and its first force, and hands it to the host. It then runs the
 * update passes and compares the violation messages the host kept. Helpers find selections by id
 * anywhere in the nested tree and rescale a unit's counts. Beyond messages, the tests check stored
 * and recomputed points, the points limit and per-selection cost text.
 */
#include "test_host.h"

#include "rules/validation/cost_service.h"
#include "rules/headless_rules_host.h"
#include "shared_data_host.h"
#include "rules/validation/points_limit.h"
#include "rules/validation/roster_constraints_service.h"
#include "support/task_runner.h"

#include "gamedata/roster_xml.h"

#include <gtest/gtest.h>

#include <functional>

namespace kestrine {
namespace {

// Depth first: a selection is checked before its children, so the first match in document order is
// returned, and nullptr when none matches.
SelectionPtr findById(const SelectionList &selections, const QString &id)
{
    for (const auto &selection : selections) {
        if (selection->id == id)
            return selection;
        if (auto found = findById(roster::children(*selection), id))
            return found;
    }
    return nullptr;
}

// Each child is rescaled by the parent's change, recursively, with the division done first. For
// example, with old 5, a child of 5 and a new count of 3, the child becomes 5 / 5 * 3 = 3.
void setCount(Selection &selection, qint64 number)
{
    const qint64 old = selection.number;
    selection.number = number;
    for (const auto &child : roster::children(selection))
        setCount(*child, child->number / old * number);
}

// Parses a new list on each call, so one test's changes do not reach the next test.
std::shared_ptr<ArmyList> readRoster(const char *name)
{
    return std::make_shared<ArmyList>(
        ArmyListParser::parseArmyList(QString::fromUtf8(test::readFile(test::rulesFixture(name)))));
}

// The 10th-edition data with the Space Marines catalogue, loaded once for the suite.
class RealDataValidationTest : public ::testing::Test
{
protected:
    // The host and its loaded data live for the whole suite; every test reuses them and relies on
    // messagesAfter to hand over its own list.
    static void SetUpTestSuite()
    {
        host = new HeadlessRulesHost(test::sharedDataServices());
        test::loadSpaceMarines(*host);
    }
    static void TearDownTestSuite()
    {
        // Nulling the static pointer after deleting it leaves no dangling host behind for a later
        // suite.
        delete host;
        host = nullptr;
    }

    // The legal list after the change, recalculated; its violations as the update pass keeps them.
    QStringList messagesAfter(const std::function<void(ArmyList &, Force &)> &change)
    {
        // Kept in the member so the test can read the list's points after the passes.
        list = readRoster("space_marines_2000.ros");
        change(*list, *list->forces().front());
        host->armyList().setValue(list);
        host->rules().runUpdatePasses(list, true);
        QStringList messages;
        // Reads the violations the update passes left on the host, not a fresh validation run.
        for (const auto &violation : *host->rules().lastViolations())
            messages.append(violation.message);
        return messages;
    }

    static inline HeadlessRulesHost *host = nullptr;
    std::shared_ptr<ArmyList> list;
};

TEST_F(RealDataValidationTest, ALegal2000PointListHasNoViolations)
{
    EXPECT_EQ(messagesAfter([](ArmyList &, Force &) {}), QStringList());
    // The update passes store 1985 points on the list, and CostService recomputes the same total;
    // the Battle Size pick sets the limit at 2000.
    EXPECT_EQ(list->points, 1985);
    EXPECT_EQ(CostService::instance().calculateTotalPoints(*list), 1985);
    EXPECT_EQ(PointsLimit::forList(*list), 2000);
    const SelectionList &units = list->forces().front()->selections;
    EXPECT_EQ(CostService::instance().getSelectionCostText(*findById(units, u"captain"_qs), *list), u"100 pts");
    EXPECT_EQ(CostService::instance().getSelectionCostText(*findById(units, u"hellblasters"_qs), *list), u"220 pts");
    // The validation of the same roster twice gives the same result and leaves it unchanged.
    RosterConstraintsService service;
    // The XML text before and after the two runs shows validation did not change the roster.
    const QString before = ArmyListParser::generateXml(*list);
    EXPECT_EQ(service.validateArmyList(*list), service.validateArmyList(*list));
    EXPECT_EQ(ArmyListParser::generateXml(*list), before);
}

TEST_F(RealDataValidationTest, TwoCopiesOfAUniqueCharacter)
{
    const auto extras = readRoster("space_marines_extras.ros");
    // Legends units show only once the list picks "Show Legends".
    const SelectionPtr showLegends = extras->forces().front()->selections.at(0);
    const SelectionPtr ferren = extras->forces().front()->selections.at(1);
    const QStringList messages = messagesAfter([&](ArmyList &, Force &force) {
        force.selections.push_back(showLegends->clone());
        force.selections.push_back(ferren->clone());
        force.selections.push_back(ferren->clone());
    });
    EXPECT_EQ(messages, QStringList{u"Ferren Areios [Legends]: requires max of 1, but has 2"_qs});
}

TEST_F(RealDataValidationTest, ASquadBelowItsMinimumSize)
{
    const QStringList messages =
        messagesAfter([](ArmyList &, Force &force) { setCount(*findById(force.selections, u"s29"_qs), 3); });
    EXPECT_TRUE(messages.contains(u"Intercessor Squad > Intercessor: requires min of 4, but has 3"_qs)) << messages.join(u'\n').toStdString();
}

TEST_F(RealDataValidationTest, NoWarlord)
{
    const QStringList messages = messagesAfter([](ArmyList &, Force &force) {
        auto &captain = *findById(force.selections, u"captain"_qs);
        // Removing the captain's Warlord child gives a force-level message and the option's own
        // min message, in that order.
        std::erase_if(*captain.selections, [](const SelectionPtr &s) { return s->name == u"Warlord"; });
    });
    // The Warlord option is tested with a count of 0 under each character; the dialog leaves
    // that message out.
    EXPECT_EQ(messages, (QStringList{u"Force must have exactly one Warlord, but has none"_qs,
                                     u"Captain > Warlord > Warlord: requires min of 1, but has 0"_qs}));
}

TEST_F(RealDataValidationTest, OverThePointsLimit)
{
    const QStringList messages = messagesAfter([](ArmyList &, Force &force) {
        // One more copy of the Redemptor raises the list from 1985 to 2190 points.
        force.selections.push_back(findById(force.selections, u"redemptor"_qs)->clone());
    });
    // The Battle Size pick sets the limit; no constraint of the data carries it, so the points
    // are compared with the limit rather than reported as a violation.
    EXPECT_EQ(messages, QStringList());
    EXPECT_EQ(list->points, 2190);
    EXPECT_GT(list->points, *PointsLimit::forList(*list));
}

TEST_F(RealDataValidationTest, AnEnhancementTakenTwice)
{
    const QStringList messages = messagesAfter([](ArmyList &, Force &force) {
        auto &lieutenant = *findById(force.selections, u"lieutenant"_qs);
        // The enhancement is built by hand with an upgrade type and a catalogue entry id and group
        // id. The message is reported under the Captain's path, counting 2 for this enhancement.
        auto enhancement = std::make_shared<Selection>(
            u"lt-adept"_qs, u"Adept of the Codex"_qs,
            u"9770-3a56-619e-f390::ce15-e87e-7cff-b129::4bfa-543a-d74d-1db6::c0aa-7c93-7b8f-5585"_qs, 1);
        enhancement->type = u"upgrade"_qs;
        enhancement->entryGroupId = u"9e5d-de4c-c5d1-1d3e::dff5-fd4c-749d-e42"_qs;
        lieutenant.children().push_back(enhancement);
    });
    EXPECT_EQ(messages, QStringList{u"Captain > Adept of the Codex: requires max of 1, but has 2"_qs});
}

} // namespace
} // namespace kestrine
