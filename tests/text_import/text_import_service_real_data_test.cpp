/*
 * Drives the text import service against the installed real game data and checks the army lists it
 * builds from each supported text format: header fields, catalogue, detachment, leader attachment,
 * enhancements, warlord and the points warnings. It also checks which catalogue an import lands in
 * when the header names no faction, or names one that does not field the detachment. It checks
 * that imports which cannot build a list throw and leave the host's list and selection untouched.
 * It checks that a background data update held by DataUpdateGate applies only after a running
 * import has ended. For that last test, a flag-setting apply step is wrapped in small coroutine
 * functors, so the test can see exactly when the update's apply phase runs.
 */
#include "import_fixture.h"

#include "data_updates/data_update_gate.h"

#include "foundation/clock.h"
#include "foundation/errors.h"

#include "support/manual_clock.h"
#include "support/started_task.h"

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

using TextImportRealData = ImportFixture;

// Coroutine that only records that it ran; it is the apply step whose timing the background update
// test watches.
QCoro::Task<> applyOnce(bool *applied)
{
    *applied = true;
    co_return;
}

// Wraps the apply step as a copyable callable so it can sit in a std::function; it holds only the
// flag pointer, which must outlive the task.
struct ApplyOnce
{
    bool *applied;
    QCoro::Task<> operator()() const { return applyOnce(applied); }
};

// Sweep body for runBackground: it awaits applyPhase with the wrapped apply step, so the flag
// turns true only once the gate lets the apply phase run.
QCoro::Task<> sweepWithApply(bool *applied, SweepContext context)
{
    std::function<QCoro::Task<>()> apply = ApplyOnce{applied};
    co_await DataUpdateGate::applyPhase<void>(std::move(apply), context);
}

struct SweepWithApply
{
    bool *applied;
    QCoro::Task<> operator()(SweepContext context) const { return sweepWithApply(applied, context); }
};

// Expected only when the catalogue is inferred from the detachment; the formats in the first test
// state a faction, so they must not produce it.
const QString kDetachmentOnly =
    u"The text does not state a faction; imported as Necrons because it fields the detachment \"Awakened Dynasty\""_s;

TEST_F(TextImportRealData, EachFormatBuildsItsNecronListWithHeaderLeaderAndWarlord)
{
    ASSERT_TRUE(installed);
    // Each case pairs a fixture text with the list name it carries and the unit its Royal Warden
    // must join, since the bodyguard differs between formats.
    const struct
    {
        QString file;
        QString name;
        QString bodyguard;
    } cases[] = {
        {u"gw_english.txt"_s, u"Szarekh's Chosen"_s, u"Immortals"_s},
        {u"gw_french.txt"_s, u"Les \u00c9lus de Szarekh"_s, u"Immortals"_s},
        {u"ks_detailed.txt"_s, u"Szarekh's Chosen"_s, u"Immortals"_s},
        {u"ks_wtc.txt"_s, u"Szarekh's Chosen"_s, u"Necron Warriors"_s},
        {u"nr_tournament.txt"_s, u"Necrons Import"_s, u"Necron Warriors"_s},
    };
    for (const auto &c : cases) {
        // Tags each failure with the fixture file, so a broken format is identifiable inside the
        // loop.
        SCOPED_TRACE(c.file.toStdString());
        const ImportResult result = import(listText(c.file));
        const ArmyList &list = *result.list;
        EXPECT_EQ(list.gameSystemId, u"wh40k-11e_main"_s);
        EXPECT_EQ(list.catalogue, u"Necrons"_s);
        EXPECT_EQ(list.name, c.name);
        // ASSERT, because the holds checks below dereference these pointers.
        ASSERT_TRUE(unitNamed(list, u"Battle Size"_s) && unitNamed(list, u"Detachment"_s));
        EXPECT_TRUE(holds(*unitNamed(list, u"Battle Size"_s), u"2. Strike Force (2000 Point limit)"_s));
        EXPECT_TRUE(holds(*unitNamed(list, u"Detachment"_s), u"Awakened Dynasty"_s));
        const SelectionPtr overlord = unitNamed(list, u"Overlord"_s);
        ASSERT_TRUE(overlord);
        EXPECT_TRUE(holds(*overlord, u"Warlord"_s));
        EXPECT_TRUE(holds(*overlord, u"Veil of Darkness"_s));
        const SelectionPtr warden = unitNamed(list, u"Royal Warden"_s);
        const SelectionPtr bodyguard = unitNamed(list, c.bodyguard);
        ASSERT_TRUE(warden && bodyguard);
        // The warden's attached field must hold the bodyguard's id, which shows the leader was
        // joined to the unit this format names.
        EXPECT_EQ(warden->attached, bodyguard->id);
        EXPECT_GT(list.points, 0);
        EXPECT_FALSE(warningTexts(result).contains(kDetachmentOnly));
        // The list total is checked against the text, and the violations close the warnings.
        EXPECT_TRUE(warningTexts(result).join(u'\n').contains(u"the text claims 1995 pts"_s));
        // The finalize stage adds its warnings last, so the final warning must come from it.
        EXPECT_EQ(result.warnings.back().stage, ImportStage::finalize);
    }
}

TEST_F(TextImportRealData, ATextWithoutFactionImportsUnderTheCatalogueThatFieldsItsDetachment)
{
    ASSERT_TRUE(installed);
    // This text has no faction line, so the catalogue can only follow from the detachment, and the
    // explanatory warning must appear.
    const ImportResult result = import(listText(u"import/gw_no_faction.txt"_s));
    EXPECT_EQ(result.list->catalogue, u"Necrons"_s);
    EXPECT_TRUE(warningTexts(result).contains(kDetachmentOnly));
    EXPECT_TRUE(holds(*unitNamed(*result.list, u"Detachment"_s), u"Awakened Dynasty"_s));
}

TEST_F(TextImportRealData, ADetachmentOfAnotherCatalogueMovesTheImportThere)
{
    ASSERT_TRUE(installed);
    // Adds an empty catalogue to the installed game system folder, so the header's faction now has
    // a match; the detachment still belongs only to the other catalogue, which must win.
    writeFileBytes(data.filePath(u"BSData/wh40k-11e_main/Test Faction.cat"_s),
                   "<catalogue xmlns=\"http://www.battlescribe.net/schema/catalogueSchema\" id=\"test-faction\" "
                   "name=\"Test Faction\" revision=\"1\" battleScribeVersion=\"2.03\" library=\"false\" "
                   "gameSystemId=\"sys-352e-adc2-7639-d610\" gameSystemRevision=\"6\" type=\"catalogue\"/>");
    const ImportResult result = import(listText(u"import/gw_other_faction.txt"_s));
    EXPECT_EQ(result.list->catalogue, u"Necrons"_s);
    EXPECT_TRUE(warningTexts(result).contains(
        u"Imported as Necrons: the list header suggested Test Faction, but the detachment \"Awakened Dynasty\" belongs "
        "to Necrons"_s))
        << warningTexts(result).join(u'\n').toStdString();
    EXPECT_TRUE(unitNamed(*result.list, u"Overlord"_s));
}

TEST_F(TextImportRealData, EnhancementsMoveWithinTheirGroupAndOptionalLeadersStayAlone)
{
    ASSERT_TRUE(installed);
    {
        const ImportResult result = import(listText(u"import/gw_deferred_enhancement.txt"_s));
        const ArmyList &list = *result.list;
        ASSERT_TRUE(unitNamed(list, u"Royal Warden"_s) && unitNamed(list, u"Immortals"_s));
        // The enhancement listed among a group moves to the Royal Warden, the unit in that group
        // that can take it, and leaves the Immortals without it.
        EXPECT_TRUE(holds(*unitNamed(list, u"Royal Warden"_s), u"Nether-realm Casket"_s));
        EXPECT_FALSE(holds(*unitNamed(list, u"Immortals"_s), u"Nether-realm Casket"_s));
        // A unit outside any group is told at once.
        EXPECT_TRUE(warningTexts(result).contains(u"Lychguard: Enhancement \"Nether-realm Casket\" not found"_s))
            << warningTexts(result).join(u'\n').toStdString();
        // Since the move inside the group succeeded, no not-found warning may name the Immortals.
        EXPECT_FALSE(warningTexts(result).join(u'\n').contains(u"Immortals: Enhancement"_s));
    }
    {
        const ImportResult result = import(listText(u"import/gw_sole_host.txt"_s));
        const SelectionPtr overlord = unitNamed(*result.list, u"Overlord"_s);
        const SelectionPtr lychguard = unitNamed(*result.list, u"Lychguard"_s);
        ASSERT_TRUE(overlord && lychguard);
        // The Overlord may lead but need not: it stays where the text left it.
        EXPECT_FALSE(overlord->attached.has_value());
        EXPECT_FALSE(warningTexts(result).join(u'\n').contains(u"its only eligible unit"_s));
    }
}

TEST_F(TextImportRealData, ImportsThatCannotBuildAListFailWithTheirMessageAndLeaveTheHostAsItWas)
{
    ASSERT_TRUE(installed);
    // A sentinel list and selection are placed in the host before any failing import; each case
    // then checks, by pointer equality, that neither was replaced.
    const auto sentinel = std::make_shared<ArmyList>(ArmyList::Fields{u"open"_s, u"Open"_s, u"wh40k-10e_main"_s});
    auto selected = std::make_shared<Selection>(u"s"_s, u"S"_s, u"s"_s, 1);
    host.armyList().setValue(sentinel);
    host.selectedSelection().setValue(selected);

    // One recipe names a faction no catalogue matches, the other names only a detachment no
    // catalogue fields; both must throw "No catalogue matches" with the installed catalogue names
    // listed.
    ImportRecipe orks;
    orks.factions = QStringList{u"Orks"_s};
    ImportRecipe ghostDetachment;
    ghostDetachment.detachment = u"Waaagh Tribe"_s;
    const struct
    {
        std::function<QCoro::Task<ImportResult>()> run;
        QString message;
    } cases[] = {
        {[&] { return service.importText(u"Just a shopping list"_s); }, u"Unrecognized list text format"_s},
        {[&] { return service.importRecipe(orks); },
         u"No catalogue matches \"Orks\". Available: Necrons, Unaligned Forces"_s},
        {[&] { return service.importRecipe(ghostDetachment); },
         u"No catalogue matches \"Waaagh Tribe\". Available: Necrons, Unaligned Forces"_s},
    };
    for (const auto &c : cases) {
        try {
            // runTask rethrows the task's error, so reaching ADD_FAILURE means the import
            // succeeded when it should have failed.
            runTask(c.run());
            ADD_FAILURE() << c.message.toStdString();
        } catch (const KestrineError &error) {
            EXPECT_EQ(error.message(), c.message);
        }
        EXPECT_EQ(host.armyList().value(), sentinel);
        EXPECT_EQ(host.selectedSelection().value(), selected);
    }
    // Removing the game system folder makes the next import throw a StateError before any list is
    // built.
    QDir(data.filePath(u"BSData/wh40k-11e_main"_s)).removeRecursively();
    try {
        runTask(service.importText(listText(u"gw_english.txt"_s)));
        ADD_FAILURE() << "imported without the game system";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), u"Game system wh40k-11e_main is not available"_s);
    }
    EXPECT_EQ(host.armyList().value(), sentinel);
}

TEST_F(TextImportRealData, ABackgroundUpdateAppliesOnlyOnceTheImportHasEnded)
{
    using namespace std::chrono_literals;
    ASSERT_TRUE(installed);
    // The manual clock replaces the real one, so the gate's polling moves forward only when the
    // test advances time.
    ManualClock manual;
    ScopedClockOverride clock(manual);
    // The failing text swaps the faction and detachment for ones no catalogue has, so that import
    // throws after it has started; both outcomes must release the gate.
    const QString failing = listText(u"gw_english.txt"_s)
                                .replace(u"\nNecrons\n"_s, u"\nOrks\n"_s)
                                .replace(u"Awakened Dynasty"_s, u"Waaagh Tribe"_s);
    for (const QString &text : {listText(u"gw_english.txt"_s), failing}) {
        StartedTask<ImportResult> importing(service.importText(text));
        // The import has suspended and registered as the gate's one consumer, which is what must
        // hold the update back.
        ASSERT_FALSE(importing.done());
        EXPECT_EQ(DataUpdateGate::consumerCount(), 1);
        bool applied = false;
        std::function<QCoro::Task<>(SweepContext)> sweep = SweepWithApply{&applied};
        StartedTask<void> sweeping(DataUpdateGate::runBackground<void>(std::move(sweep), [] { return std::optional<bool>(true); }));
        // Ten poll intervals would be enough for the sweep to apply if the gate were free; the
        // running import must keep it from applying.
        for (int poll = 0; poll < 10; ++poll)
            manual.advance(DataUpdateGate::pollInterval);
        EXPECT_FALSE(applied);
        EXPECT_FALSE(DataUpdateGate::isApplying());
        ASSERT_TRUE(importing.finish(60s));
        EXPECT_EQ(importing.failed(), text == failing);
        // Whether the import succeeded or threw, it must have deregistered from the gate.
        EXPECT_EQ(DataUpdateGate::consumerCount(), 0);
        // With the gate free, advancing time and processing events lets the sweep reach its apply
        // phase; the loop stops early once the sweep is done.
        for (int poll = 0; poll < 10 && !sweeping.done(); ++poll) {
            manual.advance(DataUpdateGate::pollInterval);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(sweeping.finish());
        EXPECT_TRUE(applied);
    }
}

} // namespace
} // namespace kestrine::test
