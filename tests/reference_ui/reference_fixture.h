/*
 * Supplies the shared scaffolding for the reference screen tests. It has builders for stratagems
 * and units, a fake provider that serves fixed faction tables from coroutine methods, a registry
 * that hands out that one provider for any game, and a gtest fixture that brings up the shell
 * window around them. ReferenceFixture::SetUp runs the shell setup first, then registers the
 * reference routes and the app theme, then installs the fake provider and the pane hosts as
 * services. Each test therefore starts from a window whose reference pages read the fake tables.
 * Tests change the provider's public fields before or during a run and read factionLoads to count
 * faction fetches. The waiting helpers pump events until a widget is found and shown.
 */
#pragma once

#include "reference/ui/reference_routes.h"
#include "reference/ui/reference_widgets.h"

#include "app/app_services.h"
#include "foundation/clock.h"
#include "foundation/services.h"
#include "rules/reference/empty_reference_provider.h"
#include "shell/shell_fixture.h"
#include "shell/main_tab_shell_controller.h"
#include "shell/navigation_service.h"
#include "shell/ui/main_tab_shell.h"
#include "shell/ui/navigator_view.h"
#include "shell/ui/pane_route_hosts.h"
#include "shell/ui/root_view.h"
#include "shell/ui/route_pages.h"
#include "support/manual_clock.h"
#include "support/screenshot.h"
#include "support/started_task.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"
#include "uikit/app_theme.h"
#include "uikit/layout_utils.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace kestrine::test {

// Fills only the fields the tests vary. Every stratagem built here costs 1 CP and shares one
// effect text whose ** and _ markers give it markup.
inline Stratagem stratagem(QString id, QString name, QString key, QStringList phases, QString when = {})
{
    Stratagem s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.key = std::move(key);
    s.phases = std::move(phases);
    // The when argument defaults to an empty string, so only stratagems given one carry a
    // when-rule.
    s.whenRules = std::move(when);
    s.cpCost = 1;
    s.effectRules = QStringLiteral("Improve the **hit** roll.");
    return s;
}

inline Unit unit(QString id, QString name, bool legends = false)
{
    // The data object starts empty. The isLegends key is written only for legends units, so other
    // units have no such key at all rather than a false value.
    Unit u{std::move(id), std::move(name), Json::object()};
    if (legends)
        u.data["isLegends"] = true;
    return u;
}

// A provider with two factions, one detachment and its stratagems; a switch makes the faction
// list fail.
class FactionTablesProvider final : public EmptyReferenceProvider
{
public:
    // Counts every call before checking failFactions, so a failing load still raises factionLoads.
    // The exception is thrown inside the coroutine and reaches whoever awaits the task, not the
    // caller that created it.
    QCoro::Task<QStringList> getAllFactions() override
    {
        ++factionLoads;
        if (failFactions)
            throw std::runtime_error("tables unreadable");
        // Copies the field at call time, so a test that edits factions afterwards does not change
        // a result already returned.
        QStringList copy = factions;
        co_return copy;
    }
    QCoro::Task<QList<ArmyRule>> getArmyRulesByFaction(QString) override
    {
        // The hold applies only while a test has set holdArmyRules. The faction argument is
        // ignored, and the same single rule comes back for any faction.
        if (holdArmyRules)
            co_await clock().sleep(std::chrono::milliseconds(100));
        co_return QList<ArmyRule>{{QStringLiteral("ar-oath"), QStringLiteral("Oath of Moment"),
                                   QStringLiteral("Select one **enemy** unit. _Re-roll_ hits.")}};
    }
    QCoro::Task<QStringList> getDetachmentsByFaction(QString) override
    {
        QStringList copy = detachments;
        co_return copy;
    }
    QCoro::Task<QHash<QString, int>> getDetachmentPoints(QString) override
    {
        // Any faction reports Gladius Task Force at 2 points and has no entry at all for Ironstorm
        // Spearhead.
        co_return QHash<QString, int>{{QStringLiteral("Gladius Task Force"), 2}};
    }
    QCoro::Task<QHash<QString, QStringList>> getDetachmentDispositionLabels() override
    {
        // Ironstorm Spearhead maps to an empty label list, which puts a detachment with no labels
        // beside one with two.
        co_return QHash<QString, QStringList>{
            {QStringLiteral("Gladius Task Force"), {QStringLiteral("Strike Force"), QStringLiteral("Vanguard")}},
            {QStringLiteral("Ironstorm Spearhead"), {}}};
    }
    QCoro::Task<QList<Unit>> getUnitsByFaction(QString, bool) override
    {
        // Both arguments are ignored, so every faction and either flag value get the same unit
        // list.
        QList<Unit> copy = units;
        co_return copy;
    }
    QCoro::Task<QList<DetachmentRule>> getDetachmentRules(QString) override
    {
        co_return QList<DetachmentRule>{{QStringLiteral("dr-1"), QStringLiteral("Combat Doctrines"),
                                         QStringLiteral("Pick a **doctrine** each round.")}};
    }
    QCoro::Task<QList<Enhancement>> getEnhancementsByDetachment(QString) override
    {
        QList<Enhancement> copy = enhancements;
        co_return copy;
    }
    QCoro::Task<QList<Stratagem>> getStratagemsByDetachment(QString) override
    {
        QList<Stratagem> copy = stratagems;
        co_return copy;
    }
    QCoro::Task<QStringList> getDetachmentUniqueKeywords(QString) override
    {
        co_return QStringList{QStringLiteral("Adeptus Astartes")};
    }
    QCoro::Task<QHash<QString, QString>> getDetachmentsWithFactions() override
    {
        QHash<QString, QString> map;
        // Every entry in detachments is mapped to Space Marines, including any that a test adds.
        for (const QString &detachment : detachments)
            map.insert(detachment, QStringLiteral("Space Marines"));
        co_return map;
    }
    QCoro::Task<RecordPairs<Unit, QStringList>> getUnitsWithFactions() override
    {
        RecordPairs<Unit, QStringList> pairs;
        // Each unit is paired with Space Marines alone, whatever its legends flag.
        for (const Unit &u : units)
            pairs.append({u, QStringList{QStringLiteral("Space Marines")}});
        co_return pairs;
    }
    QCoro::Task<RecordPairs<Stratagem>> getAllStratagemsWithDetachments() override
    {
        RecordPairs<Stratagem> pairs;
        // Pairs each stratagem with Gladius Task Force, whichever detachment list it came from.
        for (const Stratagem &s : stratagems)
            pairs.append({s, QStringLiteral("Gladius Task Force")});
        co_return pairs;
    }
    QCoro::Task<QHash<QString, QString>> getWeaponAbilities() override
    {
        co_return QHash<QString, QString>{{QStringLiteral("Assault"), QStringLiteral("Can shoot after advancing.")}};
    }
    bool hasCoreRules() const override { return true; }

    QStringList factions{QStringLiteral("Space Marines"), QStringLiteral("Orks")};
    QStringList detachments{QStringLiteral("Gladius Task Force"), QStringLiteral("Ironstorm Spearhead")};
    // Two entries share id u2, one name starts in lower case, and u4 is the only legends unit.
    QList<Unit> units{unit(QStringLiteral("u2"), QStringLiteral("Intercessor Squad")),
                      unit(QStringLiteral("u1"), QStringLiteral("captain")),
                      unit(QStringLiteral("u2"), QStringLiteral("Intercessor Squad (copy)")),
                      unit(QStringLiteral("u3"), QStringLiteral("Assault Squad")),
                      unit(QStringLiteral("u4"), QStringLiteral("Land Speeder Storm"), true)};
    // Empty by default, so detachments have no enhancements unless a test fills this.
    QList<Enhancement> enhancements;
    // The keys mix case and spelling, and s5 has an empty key. s4 is the only one with no phases
    // and with a when-rule.
    QList<Stratagem> stratagems{
        stratagem(QStringLiteral("s1"), QStringLiteral("Armour of Contempt"), QStringLiteral("opponentsturn"),
                  {QStringLiteral("shootingPhase")}),
        stratagem(QStringLiteral("s2"), QStringLiteral("Honour the Chapter"), QStringLiteral("YourTurn"),
                  {QStringLiteral("fightPhase")}),
        stratagem(QStringLiteral("s3"), QStringLiteral("Storm of Fire"), QStringLiteral("yourturn"),
                  {QStringLiteral("shootingPhase")}),
        stratagem(QStringLiteral("s4"), QStringLiteral("Adaptive Strategy"), QStringLiteral("eitherplayer"), {},
                  QStringLiteral("Any time.")),
        stratagem(QStringLiteral("s5"), QStringLiteral("Rapid Advance"), QString(), {QStringLiteral("movementPhase")})};
    bool failFactions = false;
    // Army rules answer only after 100 ms of the installed clock.
    bool holdArmyRules = false;
    // Tests compare this before and after an action to tell whether the faction list was fetched
    // again.
    int factionLoads = 0;
};

// Returns the same provider whatever game id is asked for, so switching games in a test still
// reads these fake tables.
class FakeReferenceProviders final : public ReferenceProviders
{
public:
    explicit FakeReferenceProviders(std::shared_ptr<FactionTablesProvider> provider)
        : _provider(std::move(provider))
    {}
    std::shared_ptr<ReferenceDataProvider> providerFor(const QString &) override { return _provider; }

private:
    std::shared_ptr<FactionTablesProvider> _provider;
};

// The shell's window with the reference pages and a fake provider.
class ReferenceFixture : public ShellFixture
{
protected:
    void SetUp() override
    {
        // The base setup runs first, and the services below are added on top of what it installs.
        ShellFixture::SetUp();
        registerReferenceRoutes();
        applyAppTheme();
        // Registers the provider member itself, so a test that edits provider after SetUp changes
        // what the screens load.
        Services::add<ReferenceProviders>(std::make_shared<FakeReferenceProviders>(provider));
        Services::add<PaneHostRegistry>(std::make_shared<PaneRouteHosts>());
    }

    void setWide(bool wide) { runTask(WideLayoutPreference::set(wide)); }

    // Index 1 is the tab the reference tests switch to with controller().setIndex(1).
    [[nodiscard]] QWidget *front(int index = 1) const { return tab(index).currentWidget(); }

    template <typename T> T *waitFor(QWidget *within, const QString &name = {})
    {
        T *found = nullptr;
        // Searches the whole subtree by type and optional object name on each pump, and counts a
        // match only once it is visible. A null within never matches.
        pumpUntil([&] {
            found = within ? within->findChild<T *>(name) : nullptr;
            return found && found->isVisible();
        });
        return found;
    }

    // The card or row titled text below the widget, once it is shown.
    TapRow *row(QWidget *within, const QString &text)
    {
        TapRow *found = nullptr;
        pumpUntil([&] {
            // A row matches when any QLabel inside it has exactly this text, compared
            // case-sensitively and as a whole string. Rows are tried in findChildren order, so
            // when several visible rows match, the first one found wins.
            for (TapRow *candidate : within->findChildren<TapRow *>()) {
                for (QLabel *label : candidate->findChildren<QLabel *>()) {
                    if (label->text() == text && candidate->isVisible()) {
                        found = candidate;
                        return true;
                    }
                }
            }
            return false;
        });
        return found;
    }

    // Unlike row, this checks once without pumping and ignores visibility, so hidden rows count
    // too.
    static bool hasRow(QWidget *within, const QString &text)
    {
        for (TapRow *candidate : within->findChildren<TapRow *>()) {
            for (QLabel *label : candidate->findChildren<QLabel *>()) {
                if (label->text() == text)
                    return true;
            }
        }
        return false;
    }

    void shot(const QString &name)
    {
        // Lets pending events run before the whole root window is captured.
        processEvents();
        saveScreenshot(*root, name);
    }

    // Gives each test its own data directory. ReferenceRoadTest writes cached tables into it
    // before the base SetUp runs.
    TempDataDir dataDir;
    std::shared_ptr<FactionTablesProvider> provider = std::make_shared<FactionTablesProvider>();
};

} // namespace kestrine::test
