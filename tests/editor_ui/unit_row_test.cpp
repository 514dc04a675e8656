/*
 * Tests the unit rows of the roster editor: the context menu, attachment lines, swipe and keyboard
 * removal and copying, crusade deployment, the hobby chip, upload requests, subfaction host tiles
 * and the calculator route. FakeHobby and FakeTiles implement the service interfaces, are
 * registered with Services::add, record what the rows ask of them and return preset answers. The
 * tests that add them remove them again at the end. Fixture tests open the editor and add units.
 * After each change they call settle and fetch the row again with rowOf rather than keeping a
 * pointer.
 */
#include "rows_fixture.h"

#include "editor/ui/unit_actions.h"
#include "editor/ui/subfaction_host_tiles.h"
#include "editor/ui/unit_hobby.h"

#include "rules/validation/cost_service.h"

#include "foundation/preference_store.h"
#include "foundation/prefs.h"
#include "foundation/services.h"
#include "shell/navigation_service.h"
#include "shell/route_names.h"
#include "shell/ui/navigator_view.h"

#include <QLabel>
#include <QToolButton>

namespace kestrine::test {
namespace {

// Implements both hobby interfaces in one object, so a single shared_ptr can be registered as each
// service. Stage lists, model groups and the entry note are fixed, while the test sets or reads
// allocation, pickerResult, requests and edits.
class FakeHobby final : public HobbyCollectionService, public HobbyStatusPicker
{
public:
    void backfillHobbyPointsFromList(const ArmyList &) override {}
    std::optional<QStringList> knownUnitIds(const ArmyList &) override { return std::nullopt; }
    void updateStaleUnits(const QString &, const QString &, const QStringList &) override {}
    HobbyUnitTotals unallocatedStageTotals(const ArmyList &) override { return {}; }
    Rx<int> &changeCount() override { return changes; }
    QList<HobbyStage> activeStages() override
    {
        return {{u"unbuilt"_qs, u"Purchased"_qs, u"#444444"_qs},
                {u"built"_qs, u"Built"_qs, u"#1e88e5"_qs},
                {u"painted"_qs, u"Painted"_qs, u"#43a047"_qs}};
    }
    HobbyStageCounts allocationFor(const Selection &, const ArmyList &) override { return allocation; }
    std::vector<HobbyModelGroup> modelGroupsFor(const Selection &) override { return {{u"g1"_qs, u"Intercessors"_qs, 5}}; }
    QString entryNote(const QString &) override { return u"Magnetised"_qs; }
    // Records each edit and finishes at once.
    QCoro::Task<> applyInstanceEdit(HobbyInstanceEdit edit) override
    {
        edits.push_back(std::move(edit));
        co_return;
    }
    // Records the request and returns pickerResult. An empty optional acts as a dismissed picker.
    QCoro::Task<std::optional<HobbyStageCounts>> showStatusPicker(QWidget *, HobbyPickerRequest request) override
    {
        requests.push_back(request);
        std::optional<HobbyStageCounts> result = pickerResult;
        co_return result;
    }

    Rx<int> changes{0};
    HobbyStageCounts allocation;
    std::optional<HobbyStageCounts> pickerResult;
    std::vector<HobbyPickerRequest> requests;
    std::vector<HobbyInstanceEdit> edits;
};

// Builds an empty widget named hostTiles and records the selection name and profile id as name/id.
// It keeps the open callback so the test can call it later.
class FakeTiles final : public SubfactionHostTiles
{
public:
    QWidget *build(const ArmyListPtr &, const SelectionPtr &selection, const GameProfile &profile,
                   std::function<void()> open, QWidget *parent) override
    {
        auto *view = new QWidget(parent);
        view->setObjectName(u"hostTiles"_qs);
        built << selection->name + u"/"_qs + profile.id;
        opener = std::move(open);
        return view;
    }
    QStringList built;
    std::function<void()> opener;
};

class UnitRowTest : public RowsFixture
{
};

// The cases show the ability is found in a profile of type Abilities or Unit Abilities, in a
// Description characteristic of any case. It counts only when the text also lets the unit join;
// the Declare Battle Formations phrase alone is not enough.
TEST(UnitRowAbilities, BattleFormationsLetAUnitJoinOnlyFromAnAbilityDescription)
{
    const auto unitWith = [](const QString &typeName, const QString &characteristic, const QString &text) {
        Selection unit(u"u"_qs, u"Unit"_qs, u"e"_qs, 1);
        auto profile = std::make_shared<Profile>();
        profile->typeName = typeName;
        profile->characteristics.emplace_back(characteristic, u"t"_qs, text);
        unit.profiles = ProfileList{profile};
        return unit;
    };
    const QString rule = u"When you Declare Battle Formations, this unit can JOIN a Bodyguard unit."_qs;
    EXPECT_TRUE(UnitRow::hasBattleFormationAbility(unitWith(u"Abilities"_qs, u"Description"_qs, rule)));
    EXPECT_TRUE(UnitRow::hasBattleFormationAbility(unitWith(u"Unit Abilities"_qs, u"description"_qs, rule)));
    EXPECT_FALSE(UnitRow::hasBattleFormationAbility(unitWith(u"Weapons"_qs, u"Description"_qs, rule)));
    EXPECT_FALSE(UnitRow::hasBattleFormationAbility(unitWith(u"Abilities"_qs, u"Range"_qs, rule)));
    EXPECT_FALSE(UnitRow::hasBattleFormationAbility(
        unitWith(u"Abilities"_qs, u"Description"_qs, u"When you Declare Battle Formations, deploy it."_qs)));
}

// Of these cases, appliesTo is true only for Force Options under the quorvane profile. It is false
// for another name, for the wh40k10e profile with its Detachment name, and for a generic game with
// an empty name.
TEST(SubfactionHostTilesTest, TakeTheForceOptionsSelectionOutside40kOnly)
{
    struct Case
    {
        const char *name;
        QString selection;
        GameProfile profile;
        bool applies;
    };
    const std::vector<Case> cases{
        {"force options outside 40k", u"Force Options"_qs, GameProfiles::quorvane(), true},
        {"another unit", u"Captain"_qs, GameProfiles::quorvane(), false},
        {"40k's own host name", u"Detachment"_qs, GameProfiles::wh40k10e(), false},
        {"a game without a host name", u""_qs, GameProfiles::generic(u"oldgame"_qs), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SubfactionHostTiles::appliesTo(Selection(u"s"_qs, c.selection, u"e"_qs, 1), c.profile), c.applies);
    }
}

// The captain's menu holds every key in this order, including attach. Once the captain is
// attached, the menu offers detach instead.
TEST_F(UnitRowTest, MenuOffersWhatTheUnitAllowsAndAttachmentLinesFollow)
{
    openEditor();
    const SelectionPtr captain = addUnit(u"Captain"_qs);
    const SelectionPtr squad = addUnit(u"Intercessor Squad"_qs);
    ASSERT_TRUE(captain && squad);

    // buildMenu(nullptr) returns an unparented menu owned by the unique_ptr, and each menu.reset
    // below deletes the earlier one.
    std::unique_ptr<QMenu> menu(rowOf(captain)->buildMenu(nullptr));
    EXPECT_EQ(menuKeys(menu.get()), (QStringList{u"edit"_qs, u"duplicate"_qs, u"rename"_qs, u"notes"_qs, u"counters"_qs,
                                                u"mathhammer"_qs, u"hobby"_qs, u"attach"_qs, u"save_default"_qs,
                                                u"reset_default"_qs, u"remove"_qs}));
    EXPECT_EQ(menuAction(menu.get(), u"mathhammer"_qs)->text(), u"Mathhammer");
    EXPECT_EQ(menuAction(menu.get(), u"save_default"_qs)->text(), u"Save as default config");
    // A plain squad can neither lead nor join.
    menu.reset(rowOf(squad)->buildMenu(nullptr));
    EXPECT_FALSE(menuKeys(menu.get()).contains(u"attach"_qs));
    EXPECT_FALSE(menuKeys(menu.get()).contains(u"detach"_qs));
    // Shift+F10 opens the same menu from the keyboard.
    press(rowOf(squad), Qt::Key_F10, Qt::ShiftModifier);
    // The popup opened by the key is a child QMenu of the row, so findChild locates it. Its keys
    // must equal those of the menu built directly.
    auto *popup = rowOf(squad)->findChild<QMenu *>();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(menuKeys(popup), menuKeys(menu.get()));
    popup->close();

    // The attachment is set directly on the field, so rosterChanged and settle are needed before
    // rows and menus reflect it.
    captain->attached = squad->id;
    screen->rosterChanged();
    settle();
    menu.reset(rowOf(captain)->buildMenu(nullptr));
    EXPECT_TRUE(menuKeys(menu.get()).contains(u"detach"_qs));
    EXPECT_FALSE(menuKeys(menu.get()).contains(u"attach"_qs));
    EXPECT_TRUE(UnitRow::optionLines(*controller, *captain, *edited()).contains(u"• Attached to: Intercessor Squad"_qs));
    EXPECT_TRUE(UnitRow::optionLines(*controller, *squad, *edited()).contains(u"• Attached: Captain"_qs));
    // The attachment line is the last option line on the captain's row.
    EXPECT_EQ(rowOf(captain)->findChildren<QLabel *>(u"unitOptionLine"_qs).last()->text(), u"• Attached to: Intercessor Squad");
    saveScreenshot(*screen, u"rows_attached_narrow"_qs);

    // An id that matches no unit in the list falls back to Unknown Unit.
    captain->attached = u"gone"_qs;
    EXPECT_TRUE(UnitRow::optionLines(*controller, *captain, *edited()).contains(u"• Attached to: Unknown Unit"_qs));

    // Detaching by menu removes both lines after the update.
    captain->attached = squad->id;
    // The menu is rebuilt after restoring the real id, so detach is offered again.
    menu.reset(rowOf(captain)->buildMenu(nullptr));
    menuAction(menu.get(), u"detach"_qs)->trigger();
    settle();
    // Triggering detach clears attached, and the squad's Attached line goes with it.
    EXPECT_FALSE(captain->attached.has_value());
    EXPECT_FALSE(UnitRow::optionLines(*controller, *squad, *edited()).join(u'|').contains(u"Attached"));
}

// A left drag of 300 asks before removing. A right drag copies while the swipe-to-copy preference
// is on. A short drag does nothing, and the menu's Remove removes without asking.
TEST_F(UnitRowTest, SwipesAndKeysAskBeforeRemovingAndCopyOnlyWhileAllowed)
{
    openEditor();
    screen->show();
    const SelectionPtr squad = addUnit(u"Intercessor Squad"_qs);
    ASSERT_NE(squad, nullptr);
    settle();
    const auto count = [this] { return force()->selections.size(); };
    const std::size_t before = count();

    // answerNextQuestion presets the reply to the next dialog. Cancel keeps the unit, and the row
    // springs back to offset 0.
    answerNextQuestion(u"Cancel"_qs);
    drag(rowOf(squad), -300);
    settle();
    ASSERT_TRUE(question.has_value());
    EXPECT_EQ(question->title, u"Remove Unit");
    EXPECT_EQ(question->text, u"Are you sure you want to remove \"Intercessor Squad\"?");
    EXPECT_EQ(count(), before);
    ASSERT_NE(rowOf(squad), nullptr);
    EXPECT_EQ(rowOf(squad)->offset(), 0);

    // A short drag springs back and removes nothing; nor is it a tap.
    drag(rowOf(squad), -10);
    settle();
    EXPECT_EQ(count(), before);

    drag(rowOf(squad), 300);
    settle();
    ASSERT_EQ(count(), before + 1);
    EXPECT_EQ(force()->selections.back()->name, u"Intercessor Squad");
    // The copy is appended last, with a new id.
    EXPECT_NE(force()->selections.back()->id, squad->id);
    const SelectionPtr copy = force()->selections.back();

    // With swipeToCopyEnabled off, canSwipe toward the end is false and a right drag adds nothing,
    // but Ctrl+D still copies. before + 2 counts the earlier copy and this one.
    runTask(PreferenceStore::to().set(Prefs::swipeToCopyEnabled, false));
    settle();
    EXPECT_FALSE(rowOf(squad)->canSwipe(SwipeRow::Direction::toEnd));
    drag(rowOf(squad), 300);
    settle();
    EXPECT_EQ(count(), before + 1);
    // The copy key stays, like the menu's Duplicate.
    press(rowOf(squad), Qt::Key_D, Qt::ControlModifier);
    settle();
    EXPECT_EQ(count(), before + 2);

    answerNextQuestion(u"Remove"_qs);
    // Calling swipe directly goes through the same question as a drag. With Remove preset, the
    // copy and its row are gone afterwards.
    EXPECT_TRUE(rowOf(copy)->swipe(SwipeRow::Direction::toStart));
    settle();
    ASSERT_TRUE(question.has_value());
    EXPECT_EQ(question->title, u"Remove Unit");
    EXPECT_EQ(rowOf(copy), nullptr);
    EXPECT_EQ(count(), before + 1);

    answerNextQuestion(u"Remove"_qs);
    drag(rowOf(squad), -300);
    settle();
    EXPECT_EQ(count(), before);
    EXPECT_EQ(std::find(force()->selections.begin(), force()->selections.end(), squad), force()->selections.end());

    // The menu's Remove asks nothing.
    const SelectionPtr last = force()->selections.back();
    std::unique_ptr<QMenu> menu(rowOf(last)->buildMenu(nullptr));
    question.reset();
    menuAction(menu.get(), u"remove"_qs)->trigger();
    settle();
    EXPECT_FALSE(question.has_value());
    EXPECT_EQ(count(), before - 1);
}

// In a Crusade Force, both leaders are attached to the squad. Deploying the squad moves all three;
// undeploying one leader moves only that leader and its bodyguard.
TEST_F(UnitRowTest, CrusadeDeploymentMovesWithTheAttachedUnits)
{
    openEditor(u"Crusade Force"_qs);
    const SelectionPtr squad = addUnit(u"Intercessor Squad"_qs);
    const SelectionPtr captain = addUnit(u"Captain"_qs);
    const SelectionPtr lieutenant = addUnit(u"Lieutenant"_qs);
    ASSERT_TRUE(squad && captain && lieutenant);
    captain->attached = squad->id;
    lieutenant->attached = squad->id;
    screen->rosterChanged();
    settle();

    ASSERT_NE(rowOf(squad)->deployChip(), nullptr);
    EXPECT_EQ(rowOf(squad)->deployChip()->text(), u"Undeployed");
    std::unique_ptr<QMenu> menu(rowOf(squad)->buildMenu(nullptr));
    EXPECT_TRUE(menuKeys(menu.get()).contains(u"deploy"_qs));
    rowOf(squad)->deployChip()->click();
    settle();
    EXPECT_TRUE(squad->isDeployed());
    EXPECT_TRUE(captain->isDeployed());
    EXPECT_TRUE(lieutenant->isDeployed());
    EXPECT_EQ(rowOf(squad)->deployChip()->text(), u"Deployed");
    menu.reset(rowOf(captain)->buildMenu(nullptr));
    ASSERT_NE(menuAction(menu.get(), u"undeploy"_qs), nullptr);
    saveScreenshot(*screen, u"rows_crusade_narrow"_qs);

    // One leader takes its bodyguard along, not the other leader.
    menuAction(menu.get(), u"undeploy"_qs)->trigger();
    settle();
    EXPECT_FALSE(captain->isDeployed());
    EXPECT_FALSE(squad->isDeployed());
    EXPECT_TRUE(lieutenant->isDeployed());

    // Saves are awaited and the list is reloaded from storage. This shows the lieutenant's
    // deployed state was persisted, not only held in memory.
    waitForSaves(list->id);
    const ArmyListPtr saved = runTask(controller->loadFullArmyList(list->id));
    const SelectionPtr savedLieutenant = unitNamed(*saved, u"Lieutenant"_qs);
    ASSERT_NE(savedLieutenant, nullptr);
    EXPECT_TRUE(savedLieutenant->isDeployed());
}

// Without hobby services, the chip is absent and the menu's hobby action shows a bar with the
// offline message. Once FakeHobby is registered and the roster refreshed, the chip appears.
TEST_F(UnitRowTest, HobbyChipAndStatusGoThroughTheHobbyService)
{
    openEditor();
    runTask(PreferenceStore::to().set(Prefs::showHobbyStatus, true));
    const SelectionPtr squad = addUnit(u"Intercessor Squad"_qs);
    ASSERT_NE(squad, nullptr);
    EXPECT_EQ(rowOf(squad)->hobbyChip(), nullptr);
    std::unique_ptr<QMenu> menu(rowOf(squad)->buildMenu(nullptr));
    menuAction(menu.get(), u"hobby"_qs)->trigger();
    settle();
    ASSERT_FALSE(presenter.bars.empty());
    EXPECT_EQ(presenter.bars.back().title, u"Hobby tracking");
    EXPECT_EQ(presenter.bars.back().message, u"Hobby tracking is unavailable offline until services load.");

    auto hobby = std::make_shared<FakeHobby>();
    hobby->allocation = {{u"g1::built"_qs, 2}, {u"g1::painted"_qs, 3}};
    hobby->pickerResult = HobbyStageCounts{{u"g1::painted"_qs, 5}};
    Services::add<HobbyCollectionService>(hobby);
    Services::add<HobbyStatusPicker>(hobby);
    screen->rosterChanged();
    settle();
    QWidget *chip = rowOf(squad)->hobbyChip();
    ASSERT_NE(chip, nullptr);
    // With 2 built and 3 painted of the group's 5 models, left is the built colour and right the
    // painted colour from activeStages.
    EXPECT_EQ(chip->property("leftColor").value<QColor>(), QColor(u"#1e88e5"_qs));
    EXPECT_EQ(chip->property("rightColor").value<QColor>(), QColor(u"#43a047"_qs));
    saveScreenshot(*screen, u"rows_hobby_narrow"_qs);

    // Clicking the chip asks the picker once, with the entry note and unit name. It then applies
    // one edit holding the picked counts, the earlier allocation as previousCounts, the faction,
    // the group names and the points per model.
    static_cast<QAbstractButton *>(chip)->click();
    settle();
    ASSERT_EQ(hobby->requests.size(), 1u);
    EXPECT_EQ(hobby->requests.front().note, u"Magnetised");
    EXPECT_EQ(hobby->requests.front().unitName, u"Intercessor Squad");
    ASSERT_EQ(hobby->edits.size(), 1u);
    const HobbyInstanceEdit &edit = hobby->edits.front();
    EXPECT_EQ(edit.counts, (HobbyStageCounts{{u"g1::painted"_qs, 5}}));
    EXPECT_EQ(edit.previousCounts, hobby->allocation);
    EXPECT_EQ(edit.faction, kSpaceMarines);
    EXPECT_EQ(edit.groupNames, (QMap<QString, QString>{{u"g1"_qs, u"Intercessors"_qs}}));
    // The expected value is the squad's points divided by 5, the model count of FakeHobby's single
    // group.
    EXPECT_EQ(edit.pointsPerModel, CostService::instance().calculateSelectionPoints(*squad) / 5);

    // A dismissed picker stores nothing.
    hobby->pickerResult.reset();
    runTask(unit_actions::handleHobbyStatus(*screen, squad));
    EXPECT_EQ(hobby->edits.size(), 1u);
    Services::remove<HobbyStatusPicker>();
    Services::remove<HobbyCollectionService>();
}

// Three row edits follow the add: duplicate, the deploy toggle and the counter plus button, each
// adding one upload for this list id. setCounter with listChangedWithoutRules only makes the
// counter row exist before its button is clicked.
TEST_F(UnitRowTest, EveryRowEditAsksForTheDelayedUpload)
{
    auto sync = std::make_shared<UploadCounter>();
    Services::add<ListSyncService>(sync);
    openEditor(u"Crusade Force"_qs);
    const SelectionPtr squad = addUnit(u"Intercessor Squad"_qs);
    ASSERT_NE(squad, nullptr);
    const qsizetype afterAdd = sync->uploads.size();
    rowOf(squad)->duplicate();
    settle();
    rowOf(squad)->deployChip()->click();
    settle();
    edited()->setCounter(u"CP"_qs, 1);
    screen->listChangedWithoutRules();
    settle();
    screen->findChild<QWidget *>(u"listCounterRow"_qs)->findChild<QToolButton *>(u"counterPlus"_qs)->click();
    settle();
    EXPECT_EQ(sync->uploads.size(), afterAdd + 3);
    for (const QString &id : sync->uploads)
        EXPECT_EQ(id, list->id);
    screen.reset();
    Services::remove<ListSyncService>();
}

TEST_F(UnitRowTest, OutsideFortyKTheForceOptionsShowAsTilesAndTheCalculatorIsTheDamageOne)
{
    auto tiles = std::make_shared<FakeTiles>();
    Services::add<SubfactionHostTiles>(tiles);
    openEditor();
    NavigatorView root(NavigationService::rootNavigatorKey(), 0, routes::about);
    // Under the default game, the captain is not Force Options, so no tiles are built.
    const SelectionPtr captain = addUnit(u"Captain"_qs);
    ASSERT_NE(captain, nullptr);
    EXPECT_TRUE(tiles->built.isEmpty());

    // The same roster read as a Quorvane list.
    edited()->gameSystemId = u"quorvane"_qs;
    // Renaming the captain to Force Options makes the tiles replace its row. Calling opener must
    // then make the captain the selected selection.
    captain->rename(u"Force Options"_qs);
    screen->listChangedWithoutRules();
    settle();
    EXPECT_EQ(tiles->built, QStringList{u"Force Options/quorvane"_qs});
    EXPECT_EQ(rowOf(captain), nullptr);
    ASSERT_NE(screen->findChild<QWidget *>(u"hostTiles"_qs), nullptr);
    tiles->opener();
    EXPECT_EQ(controller->selectedSelection().value(), captain);

    // Once the tiles service is removed, the row returns. For this game the calculator action is
    // labelled Damage calculator and pushes /qv-calculator.
    Services::remove<SubfactionHostTiles>();
    screen->listChangedWithoutRules();
    settle();
    ASSERT_NE(rowOf(captain), nullptr);
    std::unique_ptr<QMenu> menu(rowOf(captain)->buildMenu(nullptr));
    ASSERT_NE(menuAction(menu.get(), u"mathhammer"_qs), nullptr);
    EXPECT_EQ(menuAction(menu.get(), u"mathhammer"_qs)->text(), u"Damage calculator");
    menuAction(menu.get(), u"mathhammer"_qs)->trigger();
    settle();
    EXPECT_EQ(root.routeNames().last(), u"/qv-calculator");
}

TEST_F(UnitRowTest, MathhammerOpensTheCalculatorRouteOnce)
{
    openEditor();
    // The NavigatorView on the root key starts at /about and records the routes pushed onto it.
    NavigatorView root(NavigationService::rootNavigatorKey(), 0, routes::about);
    const SelectionPtr captain = addUnit(u"Captain"_qs);
    ASSERT_NE(captain, nullptr);
    std::unique_ptr<QMenu> menu(rowOf(captain)->buildMenu(nullptr));
    menuAction(menu.get(), u"mathhammer"_qs)->trigger();
    settle();
    EXPECT_EQ(root.routeNames(), (QStringList{u"/about"_qs, u"/mathhammer"_qs}));
    // Triggering the action a second time leaves a single /mathhammer entry, so the route is not
    // pushed twice.
    menuAction(menu.get(), u"mathhammer"_qs)->trigger();
    settle();
    EXPECT_EQ(root.routeNames(), (QStringList{u"/about"_qs, u"/mathhammer"_qs}));
}

} // namespace
} // namespace kestrine::test
