/*
 * Checks name-based lookups in the two reference services against fixture data: a tenth-edition
 * StratagemService holding the ostreldata tables and an eleventh-edition Dump40kReferenceService
 * holding the dump40kdata tables. SetUp hands each service its parsed fixture through
 * setCachedData, so every test starts from known tables. The tests cover detachment and faction
 * keyword matching, scoping of faction keyword ids, dispositions, detachment points and labels,
 * and faction families. They also check what a service with no data returns.
 */
#include "reference/dump40k_reference_service.h"

#include "reference_fixture.h"

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

class DetachmentLookupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both services get tables injected here rather than loaded, so each test sees exactly the
        // fixture contents.
        tenth.setCachedData(std::make_shared<const Json>(referenceFixtureJson(u"ostreldata/processed_data.json"_s)));
        eleventh.setCachedData(std::make_shared<const Json>(referenceFixtureJson(u"dump40kdata/processed_data.json"_s)));
    }

    // Turns a lookup result into comparable text: the row's "id" as text, "(no id)" when the row
    // has none, and "(none)" for a null pointer. The "Stored Number Detachment" case shows a
    // numeric id comes back as the text "12".
    static QString idOf(const Json *row)
    {
        return row ? ReferenceTables::textOf(*row, "id").value_or(u"(no id)"_s) : u"(none)"_s;
    }

    ReferenceDataDir data;
    StratagemService tenth;
    Dump40kReferenceService eleventh;
};

TEST_F(DetachmentLookupTest, DetachmentByName)
{
    // These expectations show that name matching tolerates case, an en dash, hyphenation, a
    // trailing plural, an accented letter, a comma and a different word order. A name with no
    // match yields null, which idOf turns into "(none)".
    const QList<std::pair<QString, QString>> cases{
        {u"Gladius Task Force"_s, u"det-gladius"_s},
        {u"gladius task-forces"_s, u"det-gladius"_s},
        {u"GLADIUS \u2013 TASK FORCE"_s, u"det-gladius"_s},
        {u"Gl\u00e4dius Task Force"_s, u"det-gladius"_s},
        {u"Alpha, Zeta"_s, u"det-zeta"_s},
        {u"Zeta Alpha"_s, u"det-zeta"_s},
        {u"Stored Number Detachment"_s, u"12"_s},
        {u"Unknown Host"_s, u"(none)"_s},
    };
    // Each expectation is tagged with its input name so a failure shows which spelling broke.
    for (const auto &[name, id] : cases)
        EXPECT_EQ(idOf(tenth.findDetachmentByName(name)).toStdString(), id.toStdString()) << name.toStdString();

    // A service that never received data returns null from both lookups. With nothing selected,
    // scopeFactionKeywordIds hands back the given ids unchanged.
    StratagemService unloaded;
    EXPECT_EQ(unloaded.findDetachmentByName(u"Gladius Task Force"_s), nullptr);
    EXPECT_EQ(unloaded.factionKeywordByName(u"Space Marines"_s), nullptr);
    EXPECT_EQ(unloaded.scopeFactionKeywordIds({u"fk-sm"_s, u"fk-ultra"_s}, {}, {}),
              (QStringList{u"fk-sm"_s, u"fk-ultra"_s}));
}

TEST_F(DetachmentLookupTest, FactionKeywordByName)
{
    EXPECT_EQ(tenth.factionKeywordIdByName(u"Space Marines"_s), u"fk-sm"_s) << "common name";
    // The input uses a curly apostrophe and a lower-case word. It only matches after folding,
    // which the first lookup does not need.
    EXPECT_EQ(tenth.factionKeywordIdByName(u"T\u2019au empire"_s), u"fk-tau"_s) << "folded pass";
    EXPECT_EQ(tenth.factionKeywordIdByName(u"Orks"_s), std::nullopt);

    // The first row matches only after folding, because its name has a straight apostrophe. The
    // second matches exactly through commonName. The expected result is "exact", so an exact match
    // beats an earlier folded one.
    StratagemService exactWins;
    exactWins.setCachedData(std::make_shared<const Json>(Json{
        {"faction_keyword", Json::array({Json{{"id", "folded"}, {"name", "Emperor's Blades"}},
                                         Json{{"id", "exact"}, {"name", "Other"}, {"commonName", "Emperor\u2019s Blades"}}})}}));
    EXPECT_EQ(exactWins.factionKeywordIdByName(u"Emperor\u2019s Blades"_s), u"exact"_s);
}

TEST_F(DetachmentLookupTest, ScopingKeepsSubFactionsInPlay)
{
    // Selecting the parent faction together with a detachment narrows the ids to fk-sm alone.
    // Selecting the child faction name, in any case, or a detachment tied only to the child, keeps
    // both ids.
    const QStringList ids{u"fk-sm"_s, u"fk-bt"_s};
    EXPECT_EQ(tenth.scopeFactionKeywordIds(ids, {u"Space Marines"_s}, {u"Gladius Task Force"_s}), QStringList{u"fk-sm"_s});
    EXPECT_EQ(tenth.scopeFactionKeywordIds(ids, {u"black templars"_s}, {}), ids) << "faction name in any case";
    EXPECT_EQ(tenth.scopeFactionKeywordIds(ids, {}, {u"Companions of Vehemence"_s}), ids)
        << "a selected detachment linked to the child but not the parent";
    EXPECT_EQ(tenth.scopeFactionKeywordIds({u"fk-sm"_s, u"fk-tau"_s}, {}, {}), (QStringList{u"fk-sm"_s, u"fk-tau"_s}));
}

TEST_F(DetachmentLookupTest, Dispositions)
{
    // Dispositions come back in table order. A detachment without any yields an empty list, and so
    // does the tenth-edition data, which has no disposition tables.
    EXPECT_EQ(runTask(eleventh.getDispositionsForDetachmentName(u"Awakened Dynasty"_s)),
              (QStringList{u"Take and Hold"_s, u"Purge the Foe"_s}));
    EXPECT_EQ(runTask(eleventh.getDispositionsForDetachmentName(u"Canoptek Court"_s)), QStringList{});
    EXPECT_EQ(runTask(tenth.getDispositionsForDetachmentName(u"Gladius Task Force"_s)), QStringList{})
        << "no disposition tables";
    StratagemService unloaded;
    LogCapture log;
    // An empty name returns at once; the empty log shows the unloaded service did not try to load
    // anything.
    EXPECT_EQ(runTask(unloaded.getDispositionsForDetachmentName(u""_s)), QStringList{});
    EXPECT_TRUE(log.records().empty()) << "an empty name loads nothing";
}

TEST_F(DetachmentLookupTest, DetachmentPointsAndLabelsOfTheEleventhEdition)
{
    EXPECT_TRUE(runTask(tenth.getDetachmentPoints(u"Necrons"_s)).isEmpty());
    EXPECT_TRUE(runTask(tenth.getDetachmentDispositionLabels()).isEmpty());

    // An empty faction name gives each detachment's base points. Naming Szarekhan Dynasty changes
    // Hypercrypt Legion from 1 to 3, so a faction-specific value replaces the base one.
    const QHash<QString, int> plain = runTask(eleventh.getDetachmentPoints(u""_s));
    EXPECT_EQ(plain, (QHash<QString, int>{{u"Awakened Dynasty"_s, 2}, {u"Hypercrypt Legion"_s, 1},
                                          {u"Gladius Task Force"_s, 2}, {u"Contested Detachment"_s, 1}}));
    EXPECT_EQ(runTask(eleventh.getDetachmentPoints(u"Szarekhan Dynasty"_s)).value(u"Hypercrypt Legion"_s), 3);

    // Labels are keyed by detachment name, and detachments without dispositions are left out of
    // the map.
    const QHash<QString, QStringList> labels = runTask(eleventh.getDetachmentDispositionLabels());
    EXPECT_EQ(labels.value(u"Awakened Dynasty"_s), (QStringList{u"Take and Hold"_s, u"Purge the Foe"_s}));
    EXPECT_EQ(labels.value(u"Hypercrypt Legion"_s), QStringList{u"Vanguard Strike"_s});
    EXPECT_FALSE(labels.contains(u"Canoptek Court"_s));
}

TEST_F(DetachmentLookupTest, FactionFamilies)
{
    // Both faction names and detachment names map to a family. A detachment listed twice under the
    // same family still resolves, while Contested Detachment gets no family entry.
    const FactionFamilies families = runTask(eleventh.factionFamilies());
    EXPECT_EQ(families.factions.value(u"Szarekhan Dynasty"_s), u"Necrons"_s);
    EXPECT_EQ(families.factions.value(u"Adeptus Astartes"_s), u"Space Marines"_s);
    EXPECT_EQ(families.detachments.value(u"Hypercrypt Legion"_s), u"Necrons"_s) << "twice the same family";
    EXPECT_EQ(families.detachments.value(u"Gladius Task Force"_s), u"Space Marines"_s);
    EXPECT_FALSE(families.detachments.contains(u"Contested Detachment"_s));
}

} // namespace
} // namespace kestrine::test
