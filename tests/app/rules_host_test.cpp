/*
 * Checks how updateArmyList, updateSelectedSelection and calculateSelectionCost use the rules
 * services. FixedViolations goes into the controller as its constraints service through the
 * dependencies. The fixture keeps a raw pointer to it, so a test can change the violations it
 * returns and count how often validation ran. unitList gives a list with one force holding one
 * selection for the updates to act on.
 */
#include "app_fixture.h"

#include "rules/headless_rules_host.h"
#include "rules/engine/rules_engine.h"

namespace kestrine::test {
namespace {

// Every validation finds the same two violations with one message.
class FixedViolations final : public ConstraintsService
{
public:
    // Counts each call and returns the current violations, so clearing them changes what the next
    // full update finds.
    std::vector<ConstraintViolation> validateArmyList(const ArmyList &) override
    {
        ++validations;
        return violations;
    }
    // Never hides a selection.
    bool assessHidden(Selection &, const SharedList<SelectionEntryGroup> &) override { return false; }
    std::vector<ConstraintViolation> violations{{u"a"_qs, u"c1"_qs, u"Too many"_qs},
                                                {u"b"_qs, u"c2"_qs, u"Too many"_qs}};
    int validations = 0;
};

class RulesHostTest : public AppFixture
{
protected:
    AppController &makeValidatingController()
    {
        auto constraints = std::make_unique<FixedViolations>();
        // The raw pointer is taken before the unique_ptr is moved into the dependencies, so the
        // test keeps only an observing pointer.
        fixed = constraints.get();
        AppController::Dependencies dependencies;
        dependencies.constraints = std::move(constraints);
        return makeLoadedController(std::move(dependencies));
    }

    ArmyListPtr unitList()
    {
        ArmyListPtr list = plainList(u"host"_qs, u"Host"_qs);
        auto force = std::make_shared<Force>();
        force->selections.push_back(std::make_shared<Selection>(u"unit"_qs, u"Unit"_qs, u"e"_qs, 1));
        list->appendForce(force);
        return list;
    }

    FixedViolations *fixed = nullptr;
};

TEST_F(RulesHostTest, ScopedUpdatesKeepTheViolationsOfTheLastFullUpdate)
{
    AppController &app = makeValidatingController();
    const ArmyListPtr list = unitList();
    ArmyListUpdateOptions quiet;
    quiet.persist = false;
    // With persist off the update does not save, so only the evaluation is observed.
    app.updateArmyList(list, quiet);
    EXPECT_EQ(app.constraintViolations.value().size(), 2u);
    // Both violations carry the same message, so getViolationMessages lists it once.
    EXPECT_EQ(app.getViolationMessages(), QStringList{u"Too many"_qs});
    EXPECT_TRUE(app.hasConstraintViolations());

    fixed->violations.clear();
    ArmyListUpdateOptions scoped = quiet;
    // A modifierScope makes this a scoped update: it keeps the two violations of the last full
    // update, although validation would now find none.
    scoped.modifierScope = u"unit"_qs;
    app.updateArmyList(list, scoped);
    EXPECT_EQ(app.constraintViolations.value().size(), 2u);

    // A full update validates again and clears them.
    app.updateArmyList(list, quiet);
    EXPECT_TRUE(app.constraintViolations.value().empty());
}

TEST_F(RulesHostTest, UpdatesReplaceTheRowAndSaveUnlessTold)
{
    AppController &app = makeValidatingController();
    const ArmyListPtr list = unitList();
    ArmyListUpdateOptions quiet;
    quiet.persist = false;
    app.updateArmyList(list, quiet);
    // Pending events are run, so no delayed save can have appeared either.
    processEvents();
    EXPECT_FALSE(QFileInfo::exists(listPath(list->id)));
    EXPECT_TRUE(app.armyListMetadata().value().empty());

    // Default options persist, so the list is written and waitForSaves waits for the write.
    app.updateArmyList(list);
    waitForSaves(list->id);
    ASSERT_TRUE(QFileInfo::exists(listPath(list->id)));
    runTask(app.loadArmyLists());
    const std::optional<Timestamp> stamp = row(list->id)->lastModified;
    list->name = u"Renamed in editor"_qs;
    // An update without a save still replaces the row: the row takes the new name but keeps the
    // lastModified stamp of the last save.
    app.updateArmyList(list, quiet);
    EXPECT_EQ(row(list->id)->name, u"Renamed in editor");
    EXPECT_EQ(row(list->id)->lastModified, stamp);
    EXPECT_EQ(app.armyList().value(), list);
}

TEST_F(RulesHostTest, SelectionUpdatesRunTheRightKindOfListUpdate)
{
    AppController &app = makeValidatingController();
    const ArmyListPtr list = unitList();
    app.armyList().setValue(list);
    Selection &unit = *list->forces().front()->selections.front();
    int notified = 0;
    // Counts each emission of the selected-selection value.
    auto subscription = app.selectedSelectionValue().subscribe(nullptr, [&notified](const auto &) { ++notified; });

    SelectionUpdateOptions recalculating;
    recalculating.isRecalculating = true;
    recalculating.persist = false;
    // A recalculating update notifies without validating; the plain edit below both notifies and
    // validates once.
    app.updateSelectedSelection(unit, recalculating);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(fixed->validations, 0);

    SelectionUpdateOptions edit;
    edit.persist = false;
    app.updateSelectedSelection(unit, edit);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(fixed->validations, 1);
}

TEST_F(RulesHostTest, SelectionCostsUsePointsTimesNumber)
{
    AppController &app = makeController();
    HeadlessRulesHost headless;
    // Number 2 at 15 pts each gives 30, and the controller must agree with the headless host.
    Selection selection(u"s"_qs, u"S"_qs, u"e"_qs, 2);
    auto cost = std::make_shared<Cost>();
    // Using the rules' points type id makes this cost count as points.
    cost->typeId = app.rules().ptsTypeId();
    cost->name = u"pts"_qs;
    cost->value = u"15"_qs;
    selection.costs = SharedList<Cost>{cost};
    EXPECT_EQ(app.calculateSelectionCost(selection), headless.calculateSelectionCost(selection));
    EXPECT_EQ(app.calculateSelectionCost(selection), 30);
}

} // namespace
} // namespace kestrine::test
