// The ordinary edit pass, as the application runs it after each edit, leaves the 16-unit Space
// Marines Strike Force exactly as a full reset pass over a copy of the same list does: edit by
// edit, every selection's points, profiles, categories and hidden state, the total and the
// violations.
#include "test_host.h"

#include "rules/picks/count_rescaling.h"
#include "rules/headless_rules_host.h"
#include "rules/engine/path_segments.h"
#include "rules/picks/selection_edits.h"
#include "shared_data_host.h"
#include "strike_force_roster.h"
#include "support/task_runner.h"

#include "gamedata/roster_xml.h"

#include <gtest/gtest.h>

#include <functional>

namespace kestrine {
namespace {

// One line per selection (its id path, number, costs, hidden flag, categories and visible
// profiles with their characteristics), the total and one line per violation.
QStringList describe(const ArmyList &list, const std::vector<ConstraintViolation> &violations)
{
    QStringList lines{u"points "_qs + QString::number(list.points)};
    const std::function<void(const Selection &, const QString &)> visit = [&](const Selection &selection,
                                                                             const QString &path) {
        const QString at = path + u'/' + selection.id;
        QStringList costs;
        for (const auto &cost : selection.costs ? *selection.costs : SharedList<Cost>())
            costs << cost->typeId + u'=' + cost->value;
        QStringList categories;
        for (const auto &category : roster::categories(selection))
            categories << category.entryId + (category.primary ? u"*"_qs : QString());
        categories.sort();
        lines << at + u' ' + selection.name + u" x"_qs + QString::number(selection.number) + u" costs["_qs
                + costs.join(u',') + u"] hidden="_qs + (selection.hidden ? (*selection.hidden ? u"1"_qs : u"0"_qs) : u"-"_qs)
                + u" categories["_qs + categories.join(u',') + u']';
        for (const auto &profile : selection.profiles ? *selection.profiles : ProfileList()) {
            QStringList values;
            for (const auto &characteristic : profile->characteristics)
                values << characteristic.name + u'=' + characteristic.value;
            lines << at + u" profile "_qs + profile->typeName + u':' + profile->name
                    + (profile->hidden ? u" hidden"_qs : QString()) + u" ["_qs + values.join(u'|') + u']';
        }
        for (const auto &child : roster::children(selection))
            visit(*child, at);
    };
    for (const auto &force : list.forces()) {
        for (const auto &unit : force->selections)
            visit(*unit, force->id);
    }
    for (const auto &violation : violations)
        lines << u"violation "_qs + violation.selectionId + u' ' + violation.constraintId + u' ' + violation.message;
    return lines;
}

class EditPassEquivalence : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::loadSpaceMarines(host);
        list = test::buildStrikeForce(host, [](auto task) { test::runTask(std::move(task)); });
        passes.reassessHidden = true;
        host.rules().runUpdatePasses(list, true, passes);
        force = list->forces().front();
    }

    // The ordinary pass over the list, described.
    QStringList ordinaryPass()
    {
        host.rules().runUpdatePasses(list, false, passes);
        return describe(*list, host.rules().lastViolations().value_or(std::vector<ConstraintViolation>()));
    }

    // A full reset pass over a copy of the list, described; the host holds the list again after.
    QStringList resetPassOnCopy()
    {
        auto copy = std::make_shared<ArmyList>(ArmyListParser::parseArmyList(ArmyListParser::generateXml(*list)));
        host.rules().runUpdatePasses(copy, true, passes);
        QStringList lines = describe(*copy, host.rules().lastViolations().value_or(std::vector<ConstraintViolation>()));
        host.armyList().setValue(list);
        return lines;
    }

    void expectOrdinaryMatchesReset(const char *edit)
    {
        SCOPED_TRACE(edit);
        const QStringList ordinary = ordinaryPass();
        const QStringList reset = resetPassOnCopy();
        EXPECT_EQ(ordinary.size(), reset.size());
        for (qsizetype line = 0; line < std::min(ordinary.size(), reset.size()); ++line) {
            if (ordinary[line] != reset[line]) {
                ADD_FAILURE() << "first difference\n ordinary: " << ordinary[line].toStdString() << "\n    reset: "
                              << reset[line].toStdString();
                break;
            }
        }
    }

    SelectionPtr unit(const QString &name, int occurrence = 0) const
    {
        for (const auto &selection : force->selections) {
            if (selection->name == name && occurrence-- == 0)
                return selection;
        }
        ADD_FAILURE() << "no unit " << name.toStdString();
        return nullptr;
    }

    static SelectionPtr child(const Selection &parent, const QString &name)
    {
        for (const auto &candidate : roster::children(parent)) {
            if (candidate->name == name)
                return candidate;
        }
        return nullptr;
    }

    void pick(Selection &unit, const QString &name)
    {
        if (!test::pickOption(host, unit, name))
            ADD_FAILURE() << "no option " << name.toStdString() << " below " << unit.name.toStdString();
    }

    HeadlessRulesHost host{test::sharedDataServices()};
    std::shared_ptr<ArmyList> list;
    ForcePtr force;
    UpdatePassOptions passes;
};

TEST_F(EditPassEquivalence, OrdinaryPassMatchesResetPassEditByEdit)
{
    EXPECT_EQ(list->points, 1980);
    expectOrdinaryMatchesReset("no edit");
    EXPECT_EQ(host.rules().lastViolations().value_or(std::vector<ConstraintViolation>()).size(), 0U);

    // Grow a squad to ten models.
    const SelectionPtr squad = unit(u"Intercessor Squad"_qs);
    const SelectionPtr intercessors = child(*squad, u"Intercessor"_qs);
    ASSERT_NE(intercessors, nullptr);
    intercessors->number = 9;
    updateChildSelections(*intercessors, *host.getSharedEntryForSelection(*intercessors), 5);
    expectOrdinaryMatchesReset("grow a squad");
    EXPECT_EQ(list->points, 2060);

    // Swap the Captain's wargear for another choice of the same group.
    const SelectionPtr captain = unit(u"Captain"_qs);
    const SelectionPtr wargear = roster::children(*captain).front();
    ASSERT_TRUE(wargear->entryGroupId);
    clearSelections(*captain, pathLastSegment(*wargear->entryGroupId).toString());
    pick(*captain, u"Heavy Bolt Pistol, Master-crafted power weapon and 1 Relic Shield"_qs);
    ASSERT_NE(child(*captain, u"Heavy Bolt Pistol, Master-crafted power weapon and 1 Relic Shield"_qs), nullptr);
    expectOrdinaryMatchesReset("swap wargear");

    // Add an enhancement to the Captain, then remove it.
    pick(*captain, u"Adept of the Codex"_qs);
    const SelectionPtr enhancement = child(*captain, u"Adept of the Codex"_qs);
    ASSERT_NE(enhancement, nullptr);
    expectOrdinaryMatchesReset("add an enhancement");
    EXPECT_GT(list->points, 2060);
    removeSelectionFromSelection(*captain, pathLastSegment(enhancement->entryId).toString());
    ASSERT_EQ(child(*captain, u"Adept of the Codex"_qs), nullptr);
    expectOrdinaryMatchesReset("remove the enhancement");

    // Attach the Lieutenant to the grown squad.
    unit(u"Lieutenant"_qs)->attached = squad->id;
    expectOrdinaryMatchesReset("attach a leader");
    EXPECT_EQ(list->points, 2060);
}

} // namespace
} // namespace kestrine
