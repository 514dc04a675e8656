/*
 * Tests where the selection editor leads out of its screen: the sync indicator, the reference and
 * calculator buttons, keyword chips, the add-unit sheet's reference action, detachment reference
 * buttons, subfaction host views and the narrow layout. Stub services are added with Services
 * before a screen opens and removed at the test's end. openRecorded swaps the screen's navigation
 * for a recorder, so tests can assert the route and arguments of each click in order.
 * KnownReference answers from name lists and records each unit query as "name|catalogue|entryId".
 */
#include "selection_fixture.h"
#include "app/quiet_list_sync.h"

#include "editor/selection_reference_lookup.h"
#include "editor/editor_list_sync.h"
#include "editor/ui/selection_dispositions.h"
#include "editor/ui/selection_reference_actions.h"
#include "editor/ui/selection_subfaction_host.h"

#include "shell/route_names.h"
#include "support/manual_clock.h"
#include "support/screenshot.h"

#include "uikit/app_colors.h"
#include "uikit/app_theme.h"
#include "uikit/sync_status_icon.h"

#include <QVariantMap>

namespace kestrine::test {
namespace {

// A list sync that reports finished syncs through its completion flag.
class CompletingSync final : public QuietListSync, public ListSyncCompletion
{
public:
    // The flash test expects the screen to set this flag back to false once it has reacted.
    Rx<bool> &syncCompleted() override { return completed; }

    Rx<bool> completed{false};
};

// Units and detachments the reference knows by name; "Broken" makes the unit look-up fail.
class KnownReference final : public SelectionReferenceLookup
{
public:
    // Each call is recorded before it is answered. The name held in failing makes it throw
    // instead, which tests the error path; known units come back as "unit:" plus the name.
    QCoro::Task<std::optional<QVariant>> findMatchingUnit(QString unitName, QString catalogue, QString entryId,
                                                          QStringList) override
    {
        asked << unitName + u'|' + catalogue + u'|' + entryId;
        if (unitName == failing)
            throw std::runtime_error("reference offline");
        std::optional<QVariant> unit;
        if (units.contains(unitName))
            unit = QVariant(u"unit:"_qs + unitName);
        co_return unit;
    }
    // Detachments match by exact name, and the match echoes that name back.
    QCoro::Task<std::optional<QString>> findMatchingDetachmentName(QString name) override
    {
        std::optional<QString> match;
        if (detachments.contains(name))
            match = name;
        co_return match;
    }

    QStringList units, detachments, asked;
    QString failing;
};

class FactionHost final : public SubfactionHostViews
{
public:
    // Only the selection named hostName gets a part; every other selection gets none.
    std::optional<SubfactionHostPart> partFor(const Selection &selection, const GameProfile &) override
    {
        return selection.name == hostName ? part : std::nullopt;
    }
    QWidget *factionDetails(const ArmyListPtr &, const SelectionPtr &selection) override
    {
        // Named factionDetails so tests can find it among the screen's children.
        auto *details = new QLabel(u"Faction of "_qs + selection->name);
        details->setObjectName(u"factionDetails"_qs);
        return details;
    }
    QString hostName;
    std::optional<SubfactionHostPart> part;
};

struct Navigation
{
    QString route;
    QVariant arguments;
};

class SelectionEditorLinksTest : public SelectionEditorTest
{
protected:
    EditSelectionScreen &openRecorded(const SelectionPtr &selection)
    {
        EditSelectionScreen &view = openScreen(selection);
        // Clicks that would navigate are recorded in order instead of followed.
        view.setNavigate([this](const QString &route, const QVariant &arguments) {
            navigations.push_back({route, arguments});
        });
        settle();
        return view;
    }

    std::vector<Navigation> navigations;
};

TEST_F(SelectionEditorLinksTest, SyncIndicatorFlashesForOneSecondAfterEachSync)
{
    // With no ListSyncService registered, the screen has no sync icon at all.
    EXPECT_EQ(openScreen(squad).syncIcon(), nullptr);
    screen.reset();

    ManualClock clock;
    // Time on the screen now follows ManualClock, so only advance moves it.
    ScopedClockOverride useClock(clock);
    auto sync = std::make_shared<CompletingSync>();
    Services::add<ListSyncService>(sync);
    EditSelectionScreen &view = openScreen(squad);
    ASSERT_NE(view.syncIcon(), nullptr);
    EXPECT_FALSE(view.recentlySynced().value());

    // No settle is needed: the screen reacts to the flag at once.
    sync->completed.setValue(true);
    EXPECT_TRUE(view.recentlySynced().value());
    EXPECT_FALSE(sync->completed.value()) << "the screen hands the flag back";
    // 999 ms keeps the flash lit; one more millisecond reaches a full second and clears it.
    clock.advance(std::chrono::milliseconds(999));
    EXPECT_TRUE(view.recentlySynced().value());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(view.recentlySynced().value());

    // A closed screen no longer listens.
    screen.reset();
    // With no screen left to reset it, the flag stays true.
    sync->completed.setValue(true);
    EXPECT_TRUE(sync->completed.value());
    Services::remove<ListSyncService>();
}

TEST_F(SelectionEditorLinksTest, WithoutAReferenceLookUpThePagesGetTheNamesToMatch)
{
    EditSelectionScreen &view = openRecorded(squad);
    // With no SelectionReferenceLookup registered, the button navigates with a map of unit name,
    // catalogue and entry id, and shows no message bar.
    view.referenceButton()->click();
    settle();
    ASSERT_EQ(navigations.size(), 1u);
    EXPECT_EQ(navigations[0].route, routes::referenceUnit);
    const QVariantMap request = navigations[0].arguments.toMap();
    EXPECT_EQ(request.value(u"unitName"_qs).toString(), u"Intercessor Squad");
    EXPECT_EQ(request.value(u"catalogue"_qs).toString(), kSpaceMarines);
    EXPECT_FALSE(request.value(u"entryId"_qs).toString().isEmpty());
    EXPECT_TRUE(presenter.bars.empty());

    const SelectionPtr detachment = topLevel(u"Detachment"_qs);
    EditSelectionScreen &detachments = openRecorded(detachment);
    open(group(detachments, u"Detachment"_qs));
    SelectionCard *gladius = tile(detachments, u"Gladius Task Force"_qs);
    ASSERT_NE(gladius, nullptr);
    // Detachment buttons navigate with just the detachment name in the map.
    gladius->findChild<QToolButton *>(u"detachmentReference"_qs)->click();
    settle();
    ASSERT_EQ(navigations.size(), 2u);
    EXPECT_EQ(navigations[1].route, routes::referenceDetachment);
    EXPECT_EQ(navigations[1].arguments.toMap().value(u"detachmentName"_qs).toString(), u"Gladius Task Force");
}

TEST_F(SelectionEditorLinksTest, ReferenceButtonsOpenTheDatasheetOrSayWhyNot)
{
    auto reference = std::make_shared<KnownReference>();
    reference->units << u"Intercessor Squad"_qs;
    Services::add<SelectionReferenceLookup>(reference);
    EditSelectionScreen &view = openRecorded(squad);
    ASSERT_TRUE(view.referenceButton()->isVisibleTo(&view));
    ASSERT_TRUE(view.diceButton()->isVisibleTo(&view));

    view.referenceButton()->click();
    settle();
    ASSERT_EQ(navigations.size(), 1u);
    EXPECT_EQ(navigations[0].route, routes::referenceUnit);
    // With a look-up registered, the argument is the look-up's own answer rather than a map.
    EXPECT_EQ(navigations[0].arguments.toString(), u"unit:Intercessor Squad");
    EXPECT_TRUE(reference->asked.front().startsWith(u"Intercessor Squad|"_qs + kSpaceMarines + u'|'));

    // A keyword chip opens the same datasheet searching for the keyword.
    auto *header = view.findChild<SelectionCard *>(u"headerCard"_qs);
    open(header);
    QAbstractButton *infantry = nullptr;
    // Chips are found by their "keyword" property, and the last matching one is kept.
    for (auto *chip : view.findChildren<QAbstractButton *>())
        if (chip->property("keyword").toString() == u"Infantry")
            infantry = chip;
    ASSERT_NE(infantry, nullptr);
    infantry->click();
    settle();
    ASSERT_EQ(navigations.size(), 2u);
    const QVariantMap keywordArguments = navigations[1].arguments.toMap();
    EXPECT_EQ(keywordArguments.value(u"unit"_qs).toString(), u"unit:Intercessor Squad");
    EXPECT_EQ(keywordArguments.value(u"initialQuery"_qs).toString(), u"Infantry");

    // The dice button navigates at once, with no settle, and passes the controller's selected
    // selection.
    view.diceButton()->click();
    ASSERT_EQ(navigations.size(), 3u);
    EXPECT_EQ(navigations[2].route, routes::mathhammer);
    EXPECT_EQ(navigations[2].arguments.toMap().value(u"selection"_qs).value<SelectionPtr>(),
              controller->selectedSelection().value());

    // No match, and a failing look-up, give their messages and no navigation.
    reference->units.clear();
    // With units cleared, the look-up finds no match; setting failing then makes it throw. Neither
    // navigates, each shows a bar, and the error bar lasts 2000 ms.
    view.referenceButton()->click();
    settle();
    reference->failing = u"Intercessor Squad"_qs;
    view.referenceButton()->click();
    settle();
    EXPECT_EQ(navigations.size(), 3u);
    ASSERT_GE(presenter.bars.size(), 2u);
    EXPECT_EQ(presenter.bars[presenter.bars.size() - 2].message, u"No reference found for Intercessor Squad");
    EXPECT_EQ(presenter.bars.back().message, u"Error loading reference");
    EXPECT_EQ(presenter.bars.back().duration, std::chrono::milliseconds(2000));
    // The roster editor's unit tab offers the same datasheet.
    reference->failing.clear();
    reference->units << u"Intercessor Squad"_qs;
    // paneActions is static and builds the unit tab's action over the controller; the returned
    // widget is itself the button, and it hides when the selected selection is the detachment.
    std::unique_ptr<QWidget> actions(EditSelectionScreen::paneActions(
        *controller, [this](const QString &route, const QVariant &arguments) { navigations.push_back({route, arguments}); }));
    EXPECT_FALSE(actions->isHidden());
    qobject_cast<QAbstractButton *>(actions.get())->click();
    settle();
    ASSERT_EQ(navigations.size(), 4u);
    EXPECT_EQ(navigations[3].route, routes::referenceUnit);
    controller->selectedSelection().setValue(topLevel(u"Detachment"_qs));
    EXPECT_TRUE(actions->isHidden());
    Services::remove<SelectionReferenceLookup>();
}

// The add-unit sheet's reference action asks the same look-up with the candidate's entry.
TEST_F(SelectionEditorLinksTest, CandidateEntriesOpenTheMatchedDatasheetOrSayNoneWasFound)
{
    auto reference = std::make_shared<KnownReference>();
    reference->units << u"Intercessor Squad"_qs;
    Services::add<SelectionReferenceLookup>(reference);
    QWidget sheet;
    sheet.show();
    const SelectionNavigate navigate = [this](const QString &route, const QVariant &arguments) {
        navigations.push_back({route, arguments});
    };
    runTask(SelectionReferenceActions::openReferenceForEntry(&sheet, *controller,
                                                             linkedEntry(*controller, u"Intercessor Squad"_qs), navigate));
    ASSERT_EQ(navigations.size(), 1u);
    EXPECT_EQ(navigations[0].route, routes::referenceUnit);
    EXPECT_EQ(navigations[0].arguments.toString(), u"unit:Intercessor Squad");
    EXPECT_TRUE(reference->asked.front().startsWith(u"Intercessor Squad|"_qs + kSpaceMarines + u'|'));

    // No match tells the user while the sheet shows; a failing look-up shows nothing.
    const std::size_t bars = presenter.bars.size();
    reference->units.clear();
    runTask(SelectionReferenceActions::openReferenceForEntry(&sheet, *controller,
                                                             linkedEntry(*controller, u"Intercessor Squad"_qs), navigate));
    ASSERT_EQ(presenter.bars.size(), bars + 1);
    EXPECT_EQ(presenter.bars.back().message, u"No reference found for Intercessor Squad");
    reference->failing = u"Intercessor Squad"_qs;
    runTask(SelectionReferenceActions::openReferenceForEntry(&sheet, *controller,
                                                             linkedEntry(*controller, u"Intercessor Squad"_qs), navigate));
    // Unlike the screen's button, the sheet action shows no bar when the look-up throws.
    EXPECT_EQ(presenter.bars.size(), bars + 1);
    EXPECT_EQ(navigations.size(), 1u);
    Services::remove<SelectionReferenceLookup>();
}

TEST_F(SelectionEditorLinksTest, UpgradeSelectionsOfferNeitherReferenceNorCalculator)
{
    const SelectionPtr detachment = topLevel(u"Detachment"_qs);
    ASSERT_NE(detachment, nullptr);
    // The test's premise is that the detachment selection is not of type "unit".
    ASSERT_NE(detachment->type, u"unit");
    EditSelectionScreen &view = openRecorded(detachment);
    EXPECT_FALSE(view.referenceButton()->isVisibleTo(&view));
    EXPECT_FALSE(view.diceButton()->isVisibleTo(&view));

    // Each detachment option carries its reference button.
    auto reference = std::make_shared<KnownReference>();
    reference->detachments << u"Gladius Task Force"_qs;
    // The look-up is registered after the screen opened; the detachment button still uses it when
    // clicked.
    Services::add<SelectionReferenceLookup>(reference);
    open(group(view, u"Detachment"_qs));
    SelectionCard *gladius = tile(view, u"Gladius Task Force"_qs);
    ASSERT_NE(gladius, nullptr);
    QToolButton *button = gladius->findChild<QToolButton *>(u"detachmentReference"_qs);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), u"Detachment reference");
    // A 10th-edition detachment lists no dispositions.
    EXPECT_FALSE(view.dispositions().is11e());
    EXPECT_EQ(gladius->findChild<QWidget *>(u"dispositions"_qs), nullptr);
    button->click();
    settle();
    ASSERT_EQ(navigations.size(), 1u);
    EXPECT_EQ(navigations[0].route, routes::referenceDetachment);
    EXPECT_EQ(navigations[0].arguments.toMap().value(u"detachmentName"_qs).toString(), u"Gladius Task Force");
    Services::remove<SelectionReferenceLookup>();
}

TEST_F(SelectionEditorLinksTest, FactionHostShowsOnlyTheFactionDetails)
{
    auto host = std::make_shared<FactionHost>();
    // The host picks out the squad by its name.
    host->hostName = squad->name;
    host->part = SubfactionHostPart::faction;
    Services::add<SubfactionHostViews>(host);
    EditSelectionScreen &faction = openScreen(squad);
    ASSERT_NE(faction.findChild<QLabel *>(u"factionDetails"_qs), nullptr);
    // The faction part replaces the whole body: no header card and no option groups.
    EXPECT_EQ(faction.findChild<SelectionCard *>(u"headerCard"_qs), nullptr);
    EXPECT_EQ(group(faction, u"Intercessors"_qs), nullptr);

    // The subfaction part shows the options without the header card.
    host->part = SubfactionHostPart::subfaction;
    EditSelectionScreen &subfaction = openScreen(squad);
    EXPECT_EQ(subfaction.findChild<QLabel *>(u"factionDetails"_qs), nullptr);
    EXPECT_EQ(subfaction.findChild<SelectionCard *>(u"headerCard"_qs), nullptr);
    EXPECT_NE(group(subfaction, u"Intercessors"_qs), nullptr);
    Services::remove<SubfactionHostViews>();
}

TEST_F(SelectionEditorLinksTest, NarrowWindowsStackTheControlsUnderTheNames)
{
    // The application's own style sheet, as the window has it.
    applyAppTheme();
    // The second argument opens the screen 720 pixels wide.
    EditSelectionScreen &wide = openScreen(squad, 720);
    open(group(wide, u"Intercessors"_qs));
    open(tile(wide, u"Intercessor Sergeant"_qs));
    EXPECT_FALSE(tile(wide, u"Intercessor"_qs)->isStacked());
    EXPECT_FALSE(tile(wide, u"Bolt pistol"_qs)->isStacked());
    saveScreenshot(wide, u"selection_editor_wide_dark"_qs);

    // The page's app bar holds the window to its buttons' width; the tiles are measured without it.
    wide.findChild<QWidget *>(u"appBar"_qs)->hide();
    settle();
    // At 220 pixels, 45 % is 99 pixels: too little for the stepper but enough for a checkbox.
    wide.resize(220, 1400);
    settle();
    // 45 % of the width no longer holds a stepper; a checkbox still fits beside its name.
    EXPECT_TRUE(tile(wide, u"Intercessor"_qs)->isStacked());
    EXPECT_FALSE(tile(wide, u"Bolt pistol"_qs)->isStacked());
    wide.resize(360, 1400);
    settle();
    saveScreenshot(wide, u"selection_editor_narrow_dark"_qs);

    // The cream colours take effect through the style sheet that is re-applied before the new
    // screen opens.
    AppColors::setCreamTheme();
    applyAppTheme();
    EditSelectionScreen &light = openScreen(squad, 360);
    open(group(light, u"Intercessors"_qs));
    open(tile(light, u"Intercessor Sergeant"_qs));
    saveScreenshot(light, u"selection_editor_narrow_light"_qs);
    light.resize(900, 1400);
    settle();
    saveScreenshot(light, u"selection_editor_wide_light"_qs);
    EXPECT_FALSE(tile(light, u"Intercessor"_qs)->isStacked());
    // The dark theme is restored and the style sheet cleared, so later tests start from the
    // defaults.
    screen.reset();
    AppColors::setDarkTheme();
    qApp->setStyleSheet(QString());
}

} // namespace
} // namespace kestrine::test
