// The overlay state a viewer over the 2,000-point Space Marines roster publishes, against a golden
// file; and the served state once the viewer has closed.
#include "app/app_fixture.h"

#include "viewer/ui/view_roster_screen.h"
#include "viewer/overlay/overlay_service.h"
#include "viewer/overlay/overlay_state_source.h"

#include "foundation/plain_store.h"
#include "foundation/preference_store.h"
#include "foundation/prefs.h"
#include "gamedata/roster_xml.h"
#include "games/in_game_usage_store.h"

#include <QApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// The golden path is fixed at build time through KESTRINE_TEST_DATA_DIR.
const QString kGolden = QStringLiteral(KESTRINE_TEST_DATA_DIR "/viewer/overlay_state_space_marines.json");

class OverlayStateTest : public AppFixture
{
protected:
    void SetUp() override
    {
        // The plain store is loaded and registered before the overlay preference is written.
        runTask(plain->load());
        Services::add<PlainStore>(plain);
        runTask(PreferenceStore::to().set(Prefs::overlayEnabled, true));
        // The test cannot go on without a running server.
        ASSERT_TRUE(runTask(OverlayService::shared().startServer(0)));
    }

    void TearDown() override
    {
        // The list is taken before the screen is destroyed, then pending saves for it are awaited
        // after the server stops, so no save outlives the test.
        const ArmyListPtr list = screen ? screen->data()->viewedList : nullptr;
        screen.reset();
        runTask(OverlayService::shared().stopServer());
        if (list)
            waitForSaves(list->id);
    }

    ViewRosterScreen &open()
    {
        AppController &app = makeLoadedController();
        const ArmyListPtr list = saveSpaceMarines2000(app, u"Overlay"_qs);
        ArmyListUpdateOptions recalculate;
        recalculate.recalculate = true;
        app.updateArmyList(list, recalculate);
        // The screen receives the list wrapped in a QVariant.
        screen = std::make_unique<ViewRosterScreen>(app, QVariant::fromValue(list));
        screen->resize(900, 900);
        screen->show();
        // Starting the screen on the full roster is given up to two minutes.
        runTask(screen->start(), std::chrono::minutes(2));
        // A few event-loop passes let queued work from showing and starting the screen run.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return *screen;
    }

    // Every unit, stratagem and rule open; the first non-character unit killed; the first one-shot
    // weapon and once-per-battle ability found spent.
    static void playSomeTurns(ViewerData &data)
    {
        bool killed = false;
        for (const ForcePtr &force : data.viewedList->forces()) {
            for (const SelectionPtr &unit : force->selections) {
                data.expandedUnits.insert(unit->id, true);
                // Only the first unattached unit whose name contains "Squad" is killed; the killed
                // flag stops the rest.
                if (!killed && unit->attached.value_or(QString()).isEmpty() && unit->name.contains(u"Squad"_qs)) {
                    data.player.killedIds.insert(unit->id);
                    killed = true;
                }
                // Each top-level unit is its own key unit, so uses found in children are stored
                // under it.
                spendFirstUses(data.player.usage, *unit, *unit);
            }
        }
        // No reference source runs in tests: the side's rules and stratagems as one would give them.
        RosterReferenceData &reference = data.player.reference;
        Stratagem secondary{u"s2"_qs, u"Fire Discipline"_qs, 1, u"Your Shooting phase."_qs, QString(), u"Re-roll hits."_qs};
        secondary.secondaryEffect = u"Also wounds."_qs;
        secondary.secondaryEffectAdditionalCpCost = 1;
        // Only the second stratagem has a secondary effect, so stratagems[0] checks the absent
        // case.
        reference.stratagems = QList<Stratagem>{{u"s1"_qs, u"Armour of Contempt"_qs, 1}, secondary};
        reference.genericStratagems = QList<Stratagem>{{u"g1"_qs, u"Command Re-roll"_qs, 1}};
        reference.armyRules = QList<ArmyRule>{{u"a1"_qs, u"Oath of Moment"_qs, u"Pick a target."_qs}};
        reference.bundles = QList<DetachmentBundle>{
            {u"Gladius Task Force"_qs, {{u"d1"_qs, u"Combat Doctrines"_qs, u"Pick a doctrine."_qs}}, {}},
            {u"Ironstorm Spearhead"_qs,
             {{u"d2"_qs, u"Armoured Wrath"_qs, u"Re-roll damage."_qs}, {u"d3"_qs, u"Hidden"_qs, u"Closed."_qs}},
             {}}};
        for (const auto *list : {&reference.stratagems, &reference.genericStratagems})
            for (const Stratagem &stratagem : list->value_or(QList<Stratagem>{}))
                data.expandedStratagems.insert(stratagem.id, true);
        for (const ArmyRule &rule : reference.armyRules.value_or(QList<ArmyRule>{}))
            data.expandedArmyRules.insert(rule.id, true);
        for (const DetachmentBundle &bundle : reference.bundles.value_or(QList<DetachmentBundle>{}))
            for (const DetachmentRule &rule : bundle.rules)
                data.expandedDetachmentRules.insert(rule.id, rule.id != u"d3");
    }

    static void spendFirstUses(InGameUsageStore &usage, const Selection &holder, const Selection &unit)
    {
        for (const ProfilePtr &profile : holder.profiles.value_or(ProfileList{})) {
            // Only the first One Shot weapon and the first once-per-battle ability found in the
            // roster are spent, because each insert runs only while its map is still empty.
            if (usage.usedWeaponCounts.isEmpty() && InGameUsageStore::hasOneShotKeyword(*profile))
                usage.usedWeaponCounts.insert(InGameUsageStore::weaponId(holder, *profile, unit), 1);
            if (usage.usedAbilityCounts.isEmpty() && InGameUsageStore::hasOncePerBattleDescription(*profile))
                usage.usedAbilityCounts.insert(InGameUsageStore::abilityId(holder, *profile, unit), 1);
        }
        // Recurses into children, keeping the same top-level unit for the keys.
        for (const SelectionPtr &child : holder.selections.value_or(SelectionList{}))
            spendFirstUses(usage, *child, unit);
    }

    // Registered with Services in SetUp.
    std::shared_ptr<PlainStore> plain = std::make_shared<PlainStore>();
    std::unique_ptr<ViewRosterScreen> screen;
};

TEST_F(OverlayStateTest, servedStateOfThePlayedRosterMatchesTheGoldenFileAndOutlivesTheViewer)
{
    ViewRosterScreen &view = open();
    OverlayService &service = OverlayService::shared();
    ASSERT_TRUE(service.stateProvider());
    playSomeTurns(*view.data());
    ASSERT_TRUE(view.onStateChanged);
    // Calling the change handler directly publishes the played state, so lastState must equal what
    // the provider returns now.
    view.onStateChanged();

    const Json state = service.stateProvider()->overlayState();
    ASSERT_TRUE(service.lastState());
    EXPECT_EQ(*service.lastState(), state);
    // A trailing newline is added so the text matches the golden file's last line.
    const QByteArray text = dumpIndentedUtf8(state) + '\n';
    // With KESTRINE_WRITE_GOLDEN set, the golden file is rewritten first, so the comparison that
    // follows passes.
    if (qEnvironmentVariableIsSet("KESTRINE_WRITE_GOLDEN")) {
        QFile out(kGolden);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    EXPECT_EQ(QString::fromUtf8(text), QString::fromUtf8(readFileBytes(kGolden)));

    // The played state is in it: one killed unit, spent uses, open rules.
    const Json &player = state["playerList"];
    EXPECT_EQ(player["killedUnits"].size(), 1u);
    // Only the player's list was opened, so no opponent list is served.
    EXPECT_TRUE(state["opponentList"].is_null());
    EXPECT_TRUE(player["armyRulesExpanded"].get<bool>());
    EXPECT_TRUE(player["detachmentRulesExpanded"].get<bool>());
    EXPECT_EQ(player["detachments"].size(), 2u);
    EXPECT_EQ(player["detachmentRules"].size(), 2u);
    EXPECT_TRUE(player["stratagems"][0]["secondaryEffect"].is_null());
    EXPECT_EQ(player["stratagems"][0]["secondaryEffectAdditionalCpCost"], 0);
    EXPECT_TRUE(player["stratagems"][1]["targetRules"].is_null());

    // After the viewer is destroyed, the provider must still serve the same state and lastState
    // must be kept.
    screen.reset();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(service.stateProvider());
    EXPECT_EQ(service.stateProvider()->overlayState(), state);
    EXPECT_EQ(*service.lastState(), state);
}

} // namespace
} // namespace kestrine::test
