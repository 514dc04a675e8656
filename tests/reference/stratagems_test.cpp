/*
 * Checks how the stratagem services turn table rows into Stratagem records and answer the
 * stratagem queries. StratagemService reads the 10th-edition fixture tables and
 * Dump40kReferenceService reads the 11th-edition ones, both installed directly as cached data. The
 * tests cover detachment lookup, generic stratagems, the search index, the phase index and the
 * StratagemPhase bucketing helpers.
 */
#include "reference/dump40k_reference_service.h"
#include "reference/stratagem_phase.h"

#include "reference_fixture.h"

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// Stratagem ids in list order, so the expectations also check order.
QStringList ids(const QList<Stratagem> &stratagems)
{
    QStringList result;
    for (const Stratagem &stratagem : stratagems)
        result.append(stratagem.id);
    return result;
}

class StratagemsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tables are installed directly, so no test here reads a cache file from disk.
        tenth.setCachedData(std::make_shared<const Json>(referenceFixtureJson(u"ostreldata/processed_data.json"_s)));
        eleventh.setCachedData(std::make_shared<const Json>(referenceFixtureJson(u"dump40kdata/processed_data.json"_s)));
    }

    ReferenceDataDir data;
    StratagemService tenth;
    Dump40kReferenceService eleventh;
};

TEST_F(StratagemsTest, RowsBecomeRecords)
{
    struct Case
    {
        Json row;
        int cpCost;
        QString key;
        QString when;
    };
    // Only an integer or integer text gives a cost. "2" and 2 give 2, while "1.0", 1.0, "1CP", ""
    // and a missing key all give 0. The key keeps its markup as written, but the tags are stripped
    // from whenRules.
    const QList<Case> cases{
        {Json{{"cpCost", 2}}, 2, u""_s, u""_s},
        {Json{{"cpCost", "2"}, {"key", "<b>raw</b>"}}, 2, u"<b>raw</b>"_s, u""_s},
        {Json{{"cpCost", "1.0"}, {"whenRules", "<p>Your <b>Command</b> phase</p>"}}, 0, u""_s, u"Your Command phase"_s},
        {Json{{"cpCost", 1.0}}, 0, u""_s, u""_s},
        {Json{{"cpCost", "1CP"}}, 0, u""_s, u""_s},
        {Json{{"cpCost", ""}}, 0, u""_s, u""_s},
        {Json::object(), 0, u""_s, u""_s},
    };
    for (const Case &c : cases) {
        const Stratagem stratagem = tenth.stratagemFromRaw(c.row);
        EXPECT_EQ(stratagem.cpCost, c.cpCost) << c.row.dump();
        EXPECT_EQ(stratagem.key, c.key) << c.row.dump();
        EXPECT_EQ(stratagem.whenRules, c.when) << c.row.dump();
    }
    // Reads the third stratagem row of the 10th-edition fixture and checks its secondary effect,
    // extra cost and phases.
    const Stratagem honour = tenth.stratagemFromRaw(ReferenceTables::rows(tenth.cachedData(), "stratagem").at(2));
    EXPECT_EQ(honour.secondaryEffectAdditionalCpCost, 1);
    EXPECT_EQ(honour.secondaryEffect, u"If it is an Ultramarines unit, it also gains Lethal Hits."_s);
    EXPECT_EQ(honour.phases, QStringList{u"fightPhase"_s});
}

TEST_F(StratagemsTest, ByDetachmentComparesIdsAsStored)
{
    LogCapture log;
    // The lowercase name still finds the "Gladius Task Force" stratagems, so detachment names
    // match without regard to case.
    EXPECT_EQ(ids(runTask(tenth.getStratagemsByDetachment(u"gladius task force"_s))),
              (QStringList{u"st-aoc"_s, u"st-oid"_s, u"st-htc"_s}));
    // The detachment's id is stored as the number 12 and its stratagems name it as the text "12".
    // Compared as stored, they do not match.
    EXPECT_EQ(ids(runTask(tenth.getStratagemsByDetachment(u"Stored Number Detachment"_s))), QStringList{})
        << "the number 12 is not the text \"12\"";
    EXPECT_EQ(ids(runTask(tenth.getStratagemsByDetachment(u"No Such Host"_s))), QStringList{});
    // An unknown detachment logs exactly one error and yields an empty list.
    EXPECT_EQ(linesContaining(log, u"[StratagemService] ERROR: Detachment \"No Such Host\" not found"_s).size(), 1);
}

TEST_F(StratagemsTest, GenericStratagemsOfEachEdition)
{
    // Generic stratagems are those of the "Core Rules" detachment.
    EXPECT_EQ(ids(runTask(tenth.getGenericStratagems())), (QStringList{u"st-reroll"_s, u"st-overwatch"_s}));
    // In the 11th-edition tables, a stratagem with an empty detachment id is still not generic.
    EXPECT_EQ(ids(runTask(eleventh.getGenericStratagems())), (QStringList{u"s-reroll"_s, u"s-null"_s}))
        << "an empty detachment id is not generic";

    StratagemService withoutCore;
    // The tables have no "Core Rules" detachment, so the query yields nothing and logs that the
    // detachment was not found.
    withoutCore.setCachedData(std::make_shared<const Json>(Json{{"stratagem", Json::array()}, {"detachment", Json::array()}}));
    LogCapture log;
    EXPECT_TRUE(runTask(withoutCore.getGenericStratagems()).isEmpty());
    EXPECT_EQ(linesContaining(log, u"Detachment \"Core Rules\" not found"_s).size(), 1);
}

TEST_F(StratagemsTest, SearchIndexNamesEveryStratagemsDetachment)
{
    QStringList entries;
    // The index pairs each stratagem with a detachment name. Phases and secondary effects are not
    // filled in here.
    for (const auto &[stratagem, detachment] : runTask(tenth.getAllStratagemsWithDetachments())) {
        entries.append(stratagem.id + u'=' + detachment);
        EXPECT_TRUE(stratagem.phases.isEmpty());
        EXPECT_TRUE(stratagem.secondaryEffect.isEmpty());
    }
    // Here ids are compared as text, so st-number does find its numeric-id detachment. st-gone
    // gets an empty detachment name rather than being dropped.
    EXPECT_EQ(entries, (QStringList{u"st-aoc=Gladius Task Force"_s, u"st-oid=Gladius Task Force"_s,
                                    u"st-htc=Gladius Task Force"_s, u"st-reroll=Core Rules"_s,
                                    u"st-overwatch=Core Rules"_s, u"st-number=Stored Number Detachment"_s,
                                    u"st-orphan=Core Rules"_s, u"st-gone="_s}))
        << "Combat Patrol left out; ids compared as text here";
}

TEST_F(StratagemsTest, PhaseIndexFollowsTheInstalledTables)
{
    EXPECT_EQ(tenth.phasesForStratagem(u"st-oid"_s), QStringList{u"fightPhase"_s});
    // Replacing the tables rebuilds the phase index, so the stratagem's old fightPhase entry is
    // gone.
    tenth.setCachedData(std::make_shared<const Json>(
        Json{{"stratagem_phase", Json::array({Json{{"stratagemId", "st-oid"}, {"phase", "chargePhase"}}})}}));
    EXPECT_EQ(tenth.phasesForStratagem(u"st-oid"_s), QStringList{u"chargePhase"_s});
}

TEST(StratagemPhase, BucketsFiltersAndPresentPhases)
{
    // Builds a bare Stratagem from a phase list and a when text.
    const auto make = [](QStringList phases, QString when) {
        Stratagem stratagem;
        stratagem.phases = std::move(phases);
        stratagem.whenRules = std::move(when);
        return stratagem;
    };
    // Stratagems listing all five phases fall into anyPhase alone. A phase not in the known set,
    // such as "deployment", is ignored and the when text decides the buckets. A text that names no
    // phase also gives anyPhase.
    const QList<std::pair<Stratagem, QSet<QString>>> cases{
        {make({u"commandPhase"_s, u"fightPhase"_s}, {}), {u"commandPhase"_s, u"fightPhase"_s}},
        {make({u"commandPhase"_s, u"movementPhase"_s, u"shootingPhase"_s, u"chargePhase"_s, u"fightPhase"_s}, {}),
         {u"anyPhase"_s}},
        {make({u"deployment"_s}, u"Your Shooting phase or the Fight phase."_s), {u"shootingPhase"_s, u"fightPhase"_s}},
        {make({}, u"End of your turn."_s), {u"anyPhase"_s}},
    };
    for (const auto &[stratagem, buckets] : cases)
        EXPECT_EQ(StratagemPhase::bucketsFor(stratagem), buckets) << stratagem.whenRules.toStdString();

    const QList<Stratagem> list{make({u"fightPhase"_s}, {}), make({u"commandPhase"_s}, {}), make({}, u"Any time."_s),
                                make({u"chargePhase"_s}, {})};
    // With no filter the input list itself comes back, sharing its data rather than copying it.
    EXPECT_EQ(StratagemPhase::filter(list, {}).constData(), list.constData()) << "the same list, not a copy";
    // Two stratagems pass: the chargePhase one and the "Any time." one, whose text puts it in
    // anyPhase.
    EXPECT_EQ(StratagemPhase::filter(list, {u"chargePhase"_s}).size(), 2);
    // The list is given as fight then command, but the buckets come back command then fight.
    EXPECT_EQ(StratagemPhase::bucketsPresent(list.mid(0, 2)), (QStringList{u"commandPhase"_s, u"fightPhase"_s}));
    // A stratagem with no phases and no when text yields no present buckets.
    EXPECT_TRUE(StratagemPhase::bucketsPresent({make({}, {})}).isEmpty());
}

} // namespace
} // namespace kestrine::test
