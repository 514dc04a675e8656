/*
 * Tests the roster panel built from reference data alone: its rule and stratagem cards, the phase
 * chips that filter stratagems, the markup of stratagem bodies, the stratagem use sheet, the
 * primary mission card and unit tile portraits. Fakes registered through ScopedServices stand in
 * for game tracking, message bars, reference providers and the roster look, so each test controls
 * what the panel reads. The helpers build stratagems and read back what the panel shows by object
 * name. settle pumps the event loop so clicks and deferred work finish before each assertion.
 */
#include "viewer/ui/roster_panel.h"

#include <QFrame>
#include <QLabel>
#include <QToolButton>

#include "viewer/grouping_fixture.h"
#include "viewer/ui/qv_roster_look.h"
#include "viewer/ui/stratagem_use_sheet.h"
#include "viewer/ui/unit_tile.h"

#include "app/app_services.h"
#include "foundation/app_snackbar.h"
#include "rules/reference/empty_reference_provider.h"
#include "support/screenshot.h"
#include "support/started_task.h"
#include "foundation/services.h"
#include "shell/start_up_services.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// Builds a stratagem whose id and name are both the given name, with a cost of 1; the key text is
// passed through as given, and the tests spell it in different cases.
Stratagem stratagem(const QString &name, const char *key)
{
    Stratagem s;
    s.id = name;
    s.name = name;
    s.key = QString::fromLatin1(key);
    s.cpCost = 1;
    return s;
}

// Reads the toggle text of each QFrame whose object name starts with "card_", in findChildren
// order. Each such card must have a "cardToggle" button child.
QStringList cardTitles(const RosterPanel &panel)
{
    QStringList titles;
    for (QFrame *card : panel.findChildren<QFrame *>()) {
        if (card->objectName().startsWith(u"card_"))
            titles.append(card->findChild<QToolButton *>(u"cardToggle"_qs)->text());
    }
    return titles;
}

// The panel shows reference cards in a fixed order even when the side has no units, and it lists a
// section's stratagems by name rather than by insertion order: "Armour of Contempt" comes before
// "Storm of Fire".
TEST(RosterPanelSections, FactionPickShowsRulesAndOrderedStratagemsWithoutUnits)
{
    ViewerData data;
    RosterReferenceData &reference = data.opponentSide.reference;
    reference.detachmentName = u"Gladius Task Force"_qs;
    reference.armyRules = QList<ArmyRule>{{u"oath"_qs, u"Oath of Moment"_qs, u"<b>Re-roll</b> hits"_qs}};
    reference.detachmentRules = QList<DetachmentRule>{{u"cd"_qs, u"Combat Doctrines"_qs, u"Once per battle"_qs}};
    reference.stratagems = QList<Stratagem>{stratagem(u"Storm of Fire"_qs, "yourturn"),
                                            stratagem(u"Armour of Contempt"_qs, "EitherPlayer")};
    reference.genericStratagems = QList<Stratagem>{stratagem(u"Command Re-roll"_qs, "eitherplayer")};
    bool cleared = false;
    RosterPanel::Hooks hooks;
    hooks.onClearOpponent = [&] { cleared = true; };
    // The third argument marks the opponent's panel, which reads data.opponentSide; the later
    // use-sheet test builds both kinds side by side.
    RosterPanel panel(data, nullptr, true, nullptr, hooks);
    EXPECT_EQ(cardTitles(panel), (QStringList{u"Army Rules"_qs, u"Detachment Rules"_qs, u"Stratagems"_qs,
                                              u"Generic Stratagems"_qs}));
    QStringList stratagems;
    for (QFrame *card : panel.findChildren<QFrame *>(u"stratagemCard"_qs))
        stratagems.append(card->findChild<QLabel *>()->text());
    // Only the first two cards are compared, because the generic stratagem's card follows them.
    EXPECT_EQ(stratagems.mid(0, 2), (QStringList{u"Armour of Contempt"_qs, u"Storm of Fire"_qs}));
    // Reference text is shown as text: markup of its own is escaped, never interpreted.
    EXPECT_TRUE(panel.findChildren<QLabel *>(u"itemBody"_qs).isEmpty());
    // The panel takes its expansion state from ViewerData, so changing the map has no effect until
    // rebuild.
    data.expandedArmyRules.insert(u"oath"_qs, true);
    panel.rebuild();
    const QList<QLabel *> bodies = panel.findChildren<QLabel *>(u"itemBody"_qs);
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_TRUE(bodies.front()->text().contains(u"&lt;b&gt;Re-roll&lt;/b&gt; hits"_qs));

    // Locking must disable the clear button; the hook is never called, whether while building or
    // when the panel is locked.
    data.locked = true;
    panel.rebuild();
    EXPECT_FALSE(panel.findChild<QWidget *>(u"clearOpponentButton"_qs)->isEnabled());
    EXPECT_FALSE(cleared);
}

// A stratagem whose when text is where the panel finds the phases for its chips; an empty text
// counts as any phase.
Stratagem phased(const QString &name, const QString &when)
{
    Stratagem s = stratagem(name, "yourturn");
    s.whenRules = when;
    return s;
}

QStringList shownStratagems(const RosterPanel &panel)
{
    QStringList names;
    for (QFrame *card : panel.findChildren<QFrame *>(u"stratagemCard"_qs))
        names.append(card->findChild<QLabel *>()->text());
    return names;
}

// Six passes of up to 10 ms each, so posted events and coroutine continuations started by a click
// have run before the next check.
void settle()
{
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Shooting is the only phase chip clicked. The detachment's stratagems are reduced to "Storm of
// Fire" (shooting) and "Anytime" (empty when text), listed by name. The generic ones name only
// Movement and Charge phases, so none survive. A second click on the same chip turns the filter
// off and all five cards return.
TEST(RosterPanelSections, OnePhaseChipFiltersEveryStratagemSectionOfThePanel)
{
    ViewerData data;
    RosterReferenceData &reference = data.player.reference;
    reference.detachmentName = u"Gladius Task Force"_qs;
    reference.stratagems = QList<Stratagem>{phased(u"Storm of Fire"_qs, u"Your Shooting phase."_qs),
                                            phased(u"Honour the Chapter"_qs, u"Fight phase."_qs),
                                            phased(u"Anytime"_qs, QString())};
    reference.genericStratagems = QList<Stratagem>{phased(u"Fire Overwatch"_qs, u"Your opponent's Movement or Charge phase."_qs),
                                                   phased(u"Heroic Intervention"_qs, u"Your opponent's Charge phase."_qs)};
    RosterPanel panel(data, nullptr, false, nullptr, {});
    ASSERT_TRUE(panel.findChild<QToolButton *>(u"phaseChip_shootingPhase"_qs));
    panel.findChild<QToolButton *>(u"phaseChip_shootingPhase"_qs)->click();
    settle();
    // The detachment section keeps the shooting stratagem and the one of any phase; the generic
    // section (closed, yet filtered too) keeps none.
    EXPECT_EQ(shownStratagems(panel), (QStringList{u"Anytime"_qs, u"Storm of Fire"_qs}));
    panel.findChild<QToolButton *>(u"phaseChip_shootingPhase"_qs)->click();
    settle();
    EXPECT_EQ(shownStratagems(panel).size(), 5);

    // With a single phase among them no chips are shown.
    reference.stratagems = QList<Stratagem>{phased(u"Storm of Fire"_qs, u"Your Shooting phase."_qs)};
    reference.genericStratagems = std::nullopt;
    panel.rebuild();
    for (QToolButton *button : panel.findChildren<QToolButton *>())
        EXPECT_FALSE(button->objectName().startsWith(u"phaseChip_")) << button->objectName().toStdString();
}

// Each body line is a bold label and its text, and the lines are joined with <br>. The rule text
// itself is escaped. The secondary effect's label takes its extra cost from
// secondaryEffectAdditionalCpCost, which gives "(+1 CP)".
TEST(RosterPanelSections, StratagemBodyLinesFollowTheirLabels)
{
    ViewerData data;
    Stratagem full = stratagem(u"Rapid Fire"_qs, "yourturn");
    full.whenRules = u"Your Shooting phase."_qs;
    full.effectRules = u"Re-roll <i>hits</i>."_qs;
    full.secondaryEffect = u"Also wound rolls."_qs;
    full.secondaryEffectAdditionalCpCost = 1;
    data.player.reference.detachmentName = u"D"_qs;
    data.player.reference.stratagems = QList<Stratagem>{full};
    data.expandedStratagems.insert(full.id, true);
    RosterPanel panel(data, nullptr, false, nullptr, {});
    // The size and show are there only for the saved screenshot; the text checks do not depend on
    // them.
    panel.resize(420, 400);
    panel.show();
    test::saveScreenshot(panel, u"stratagem_card_open"_qs);
    const QLabel *body = panel.findChild<QLabel *>(u"itemBody"_qs);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->text(), u"<b>When: </b>Your Shooting phase.<br><b>Effect: </b>Re-roll &lt;i&gt;hits&lt;/i&gt;."
                            "<br><b>Secondary Effect (+1 CP): </b>Also wound rolls."_qs);
}

// A tracked game that accepts or refuses stratagem uses.
class StratagemGame final : public GameTrackingController
{
public:
    QCoro::Task<> load() override { co_return; }
    bool hasActiveGame() const override { return true; }
    // With the player at 1 CP and the opponent at 3, a 2 CP stratagem is more than the player has
    // but within what the opponent has.
    int cpOf(bool opponent) const override { return opponent ? 3 : 1; }
    // Every call is recorded, even when it is refused, so a test can tell a refused call from no
    // call at all.
    bool recordStratagemUse(int cost, bool opponent, const QString &name, const QString &id) override
    {
        uses.push_back({cost, opponent, name, id});
        return accept;
    }
    struct Use
    {
        int cost;
        bool opponent;
        QString name;
        QString id;
    };
    std::vector<Use> uses;
    bool accept = true;
};

class Bars final : public MessageBarPresenter
{
public:
    // Title and message are joined with " | ", so one string comparison checks both.
    void present(const MessageBar &bar) override { shown.push_back(bar.title + u" | "_qs + bar.message); }
    QStringList shown;
};

// With the tracking hook false there is no use button. Once tracking is on, a panel rebuild adds
// it. Confirming logs the use with its cost and side, and a message bar follows only when the
// controller accepts.
TEST(RosterPanelSections, UsingAStratagemAsksThenLogsAndSaysSoOnlyWhenAccepted)
{
    ScopedServices services;
    auto game = std::make_shared<StratagemGame>();
    Services::add<GameTrackingController>(game);
    Bars bars;
    ScopedMessageBarPresenter presented(bars);
    ViewerData data;
    Stratagem costly = stratagem(u"Armour of Contempt"_qs, "eitherplayer");
    costly.cpCost = 2;
    data.player.reference.detachmentName = u"D"_qs;
    data.player.reference.stratagems = QList<Stratagem>{costly};
    data.opponentSide.reference = data.player.reference;
    bool tracking = false;
    RosterPanel::Hooks hooks;
    hooks.isTrackingActive = [&] { return tracking; };
    QWidget window;
    // Both panels are parented to the window, which deletes them, and the window is shown so that
    // the sheet can open.
    auto *panel = new RosterPanel(data, nullptr, false, nullptr, hooks, &window);
    auto *opponentPanel = new RosterPanel(data, nullptr, true, nullptr, hooks, &window);
    window.resize(420, 800);
    window.show();
    EXPECT_FALSE(panel->findChild<QToolButton *>(u"useStratagem"_qs));

    tracking = true;
    panel->rebuild();
    opponentPanel->rebuild();
    // Clicks the panel's use button and returns the sheet it opened, or nullptr if no sheet is
    // open.
    const auto sheet = [](RosterPanel *p) {
        p->findChild<QToolButton *>(u"useStratagem"_qs)->click();
        settle();
        return p->findChild<StratagemUseSheet *>();
    };
    StratagemUseSheet *use = sheet(panel);
    ASSERT_TRUE(use);
    test::saveScreenshot(*use, u"stratagem_use_sheet"_qs);
    // The cost line compares the stratagem's 2 CP with cpOf for the panel's side: 1 here, and 3
    // for the opponent further down.
    EXPECT_EQ(use->findChild<QLabel *>(u"costLine"_qs)->text(), u"2 CP   (you have 1 CP)");
    EXPECT_TRUE(use->findChild<QLabel *>(u"notEnoughCp"_qs));
    QPushButton *confirm = use->findChild<QPushButton *>(u"confirmUse"_qs);
    // When there is not enough CP, a warning label appears and the confirm button is relabelled,
    // but confirming still logs the use.
    EXPECT_EQ(confirm->text(), u"Log anyway");
    confirm->click();
    settle();
    ASSERT_EQ(game->uses.size(), 1u);
    EXPECT_EQ(game->uses[0].cost, 2);
    EXPECT_FALSE(game->uses[0].opponent);
    EXPECT_EQ(game->uses[0].id, costly.id);
    EXPECT_EQ(bars.shown, QStringList{u"Stratagem used | Armour of Contempt logged, 2 CP spent"_qs});

    use = sheet(opponentPanel);
    ASSERT_TRUE(use);
    EXPECT_EQ(use->findChild<QLabel *>(u"costLine"_qs)->text(), u"2 CP   (opponent has 3 CP)");
    EXPECT_FALSE(use->findChild<QLabel *>(u"notEnoughCp"_qs));
    // A refused use still reaches recordStratagemUse, which is why the count below is 2, but no
    // second message bar appears.
    game->accept = false;
    use->findChild<QPushButton *>(u"confirmUse"_qs)->click();
    settle();
    EXPECT_EQ(game->uses.size(), 2u);
    EXPECT_TRUE(game->uses[1].opponent);
    EXPECT_EQ(bars.shown.size(), 1);

    // Cancelling logs nothing; a zero-cost use says only "logged".
    use = sheet(panel);
    use->findChild<QPushButton *>(u"cancelUse"_qs)->click();
    settle();
    EXPECT_EQ(game->uses.size(), 2u);
    // With a cost of 0 the message drops the spent-CP clause.
    EXPECT_EQ(RosterPanel::stratagemUsedMessage(u"Insane Bravery"_qs, 0), u"Insane Bravery logged");
}

// For a system other than the one whose tiles use profile tables (here "horus-heresy"), an
// expanded tile lists each profile by name and gives its characteristics as a grid, with no
// profileRow widgets.
TEST(RosterPanelSections, OtherGamesListTheirProfilesInsteadOfATable)
{
    ViewerData data;
    ArmyList::Fields fields;
    fields.id = u"hh"_qs;
    fields.gameSystemId = u"horus-heresy"_qs;
    const auto list = std::make_shared<ArmyList>(std::move(fields));
    const SelectionPtr unit = test::selection(
        u"u1"_qs, u"Tactical Squad"_qs, u"unit"_qs, 1,
        {test::profile(u"Tactical Squad"_qs, u"Unit"_qs, {{u"M"_qs, u"7"_qs}, {u"WS"_qs, u"4"_qs}}),
         test::weapon(u"Bolter"_qs, u"24\""_qs, u"1"_qs, u"Rapid Fire, Bolt"_qs)});
    // The unit is expanded before the tile is built, so the tile is built open.
    data.expandedUnits.insert(unit->id, true);
    PanelContext context{data, list};
    UnitTile tile(context, unit);
    EXPECT_TRUE(tile.findChildren<QWidget *>(u"profileRow"_qs).isEmpty());
    QStringList names;
    for (QLabel *name : tile.findChildren<QLabel *>(u"profileName"_qs))
        names.append(name->text());
    EXPECT_TRUE(names.contains(u"Bolter"_qs)) << names.join(u", "_qs).toStdString();
    EXPECT_FALSE(tile.findChildren<QWidget *>(u"characteristicGrid"_qs).isEmpty());
}

// Two dispositions and the mission each side plays against the other.
class MissionProvider final : public EmptyReferenceProvider
{
public:
    // Going by the expectations below, each matchup gives a side's own disposition, then the other
    // side's, then the mission: Strike against Horde plays m1, and Horde against Strike plays m2.
    QCoro::Task<PrimaryMissionData> getPrimaryMissionData() override
    {
        PrimaryMissionData data;
        data.forceDispositions = {{u"d1"_qs, u"Strike"_qs}, {u"d2"_qs, u"Horde"_qs}};
        data.matchups = {{u"d1"_qs, u"d2"_qs, u"m1"_qs}, {u"d2"_qs, u"d1"_qs, u"m2"_qs}};
        PrimaryMission take{u"m1"_qs, u"Take and Hold"_qs, std::nullopt, {}, {}};
        PrimaryMission burn{u"m2"_qs, u"Scorched Earth"_qs, std::nullopt, {}, {}};
        data.missions = {{u"m1"_qs, take}, {u"m2"_qs, burn}};
        co_return data;
    }
};

class MissionProviders final : public ReferenceProviders
{
public:
    // The provider is returned only for the "wh40k-11e" edition; any other edition gets nullptr.
    std::shared_ptr<ReferenceDataProvider> providerFor(const QString &edition) override
    {
        return edition == u"wh40k-11e" ? provider : nullptr;
    }
    std::shared_ptr<ReferenceDataProvider> provider = std::make_shared<MissionProvider>();
};

// The player is Strike through the hook, and the opponent's disposition comes from ViewerData.
// Each call to missionOf builds a fresh panel, so each change to data is read anew. A disposition
// that is not among the provider's dispositions gives no card.
TEST(RosterPanelSections, PrimaryMissionOfEachSideForTheTwoDispositions)
{
    ScopedServices services;
    Services::add<ReferenceProviders>(std::make_shared<MissionProviders>());
    ViewerData data;
    RosterPanel::Hooks hooks;
    hooks.playerDisposition = u"Strike"_qs;
    // Absence is checked after a short pump: the read answers at once.
    const auto missionOf = [&](bool opponent, std::chrono::milliseconds guard = std::chrono::seconds(10)) {
        RosterPanel panel(data, nullptr, opponent, nullptr, hooks);
        // Waits until the mission card's label exists or the guard runs out; when it times out,
        // missionOf returns an empty string.
        test::pumpUntil([&] { return panel.findChild<QLabel *>(u"primaryMissionName"_qs) != nullptr; }, guard);
        const QLabel *name = panel.findChild<QLabel *>(u"primaryMissionName"_qs);
        return name ? name->text() : QString();
    };
    // Without the opponent's disposition there is no card.
    EXPECT_EQ(missionOf(false, std::chrono::milliseconds(300)), QString());
    data.opponent.disposition = u"Horde"_qs;
    EXPECT_EQ(missionOf(false), u"Take and Hold");
    EXPECT_EQ(missionOf(true), u"Scorched Earth");
    data.opponent.disposition = u"Unknown"_qs;
    EXPECT_EQ(missionOf(false, std::chrono::milliseconds(300)), QString());
}

// Art for one system only; its own tiles are never asked for here.
class PortraitLook final : public QvRosterLook
{
public:
    // Returns nullptr for any system other than "with-art". For "with-art" it returns a
    // size-by-size label holding the first letter of the unit's name.
    bool qvStyled(const QString &) const override { return false; }
    QWidget *unitPortrait(const Selection &selection, const QString &system, int size) const override
    {
        if (system != u"with-art")
            return nullptr;
        auto *portrait = new QLabel(selection.name.left(1));
        portrait->setObjectName(u"portrait"_qs);
        portrait->setFixedSize(size, size);
        return portrait;
    }
    QWidget *unitTile(const QvTileInputs &) const override { return nullptr; }
};

// The same unit goes on a list of each system; only the list whose system has art gets the
// "portrait" label.
TEST(RosterPanelSections, TilesShowAPortraitOnlyWhereTheLookHasArt)
{
    ScopedServices services;
    Services::add<QvRosterLook>(std::make_shared<PortraitLook>());
    ViewerData data;
    const SelectionPtr unit = test::selection(u"u1"_qs, u"Warden"_qs, u"unit"_qs, 1);
    for (const auto &[system, expected] : {std::pair(u"with-art"_qs, true), std::pair(u"wh40k-10e"_qs, false)}) {
        ArmyList::Fields fields;
        fields.id = u"l"_qs;
        fields.gameSystemId = system;
        PanelContext context{data, std::make_shared<ArmyList>(std::move(fields))};
        UnitTile tile(context, unit);
        EXPECT_EQ(tile.findChild<QLabel *>(u"portrait"_qs) != nullptr, expected) << system.toStdString();
    }
}

} // namespace
} // namespace kestrine
