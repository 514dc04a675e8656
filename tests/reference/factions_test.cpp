/*
 * Checks the faction and detachment name queries of the reference services on the tenth and
 * eleventh fixture data. It covers how Combat Patrol links, repeated names and text-typed flags
 * are treated. The failure cases use a service without tables, or a detachment row that is not an
 * object. Each failure must return an empty result and log one line.
 */
#include "rules_fixture.h"

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

using FactionsTest = ReferenceRulesTest;

// The expected list is in code-unit order, so the lowercase aeldari sorts after every capitalised
// name.
TEST_F(FactionsTest, FactionsWithDetachmentsByShownName)
{
    EXPECT_EQ(runTask(tenth.getAllFactions()),
              (QStringList{u"Astartes Allies"_s, u"Black Templars"_s, u"Broken Host"_s, u"Deathwatch"_s,
                           u"Numbered Host"_s, u"Orks"_s, u"Space Marines"_s, u"aeldari"_s}))
        << "common name over name, one entry per label, a Combat Patrol link counts, an unlinked keyword is left "
           "out, code-unit order";
    EXPECT_EQ(runTask(eleventh.getAllFactions()), (QStringList{u"Necrons"_s, u"Szarekhan Dynasty"_s}));
}

// The per-faction list keeps repeats, such as Firestorm Assault Force twice. The all-detachments
// list has each name once, also in code-unit order, with aeldari Host last.
TEST_F(FactionsTest, DetachmentsOfAFactionAndOfAll)
{
    EXPECT_EQ(runTask(tenth.getDetachmentsByFaction(u"Space Marines"_s)),
              (QStringList{u"Companions of Vehemence"_s, u"Firestorm Assault Force"_s, u"Firestorm Assault Force"_s,
                           u"Gladius Task Force"_s, u"Text Flag Detachment"_s}))
        << "repeats stay; an isCombatPatrol of the text true is no Combat Patrol";
    // Deathwatch has only Combat Patrol detachments, which are left out, so its list is empty.
    EXPECT_EQ(runTask(tenth.getDetachmentsByFaction(u"Deathwatch"_s)), QStringList{}) << "Combat Patrol only";
    EXPECT_EQ(runTask(tenth.getAllDetachments()),
              (QStringList{u"Allied Strike"_s, u"Broken Doctrine"_s, u"Companions of Vehemence"_s,
                           u"Firestorm Assault Force"_s, u"Gladius Task Force"_s, u"Text Flag Detachment"_s,
                           u"War Horde"_s, u"Zealous Host"_s, u"aeldari Host"_s}));
    EXPECT_EQ(runTask(eleventh.getDetachmentsByFaction(u"Szarekhan Dynasty"_s)), QStringList{u"Hypercrypt Legion"_s});

    LogCapture log;
    EXPECT_EQ(runTask(tenth.getDetachmentsByFaction(u"Nobody"_s)), QStringList{});
    EXPECT_EQ(linesContaining(log, u"[StratagemService] Faction \"Nobody\" not found in faction_keyword"_s).size(), 1);
}

// Maps each detachment to the shown name of one faction. For Companions of Vehemence, the faction
// earlier in the keyword table wins over the first link.
TEST_F(FactionsTest, FactionOfEveryDetachment)
{
    const QHash<QString, QString> expected{
        {u"Gladius Task Force"_s, u"Space Marines"_s},
        {u"Firestorm Assault Force"_s, u"Space Marines"_s},
        // Linked to the sub-faction first, but the parent comes first in the keyword table.
        {u"Companions of Vehemence"_s, u"Space Marines"_s},
        {u"Allied Strike"_s, u"Astartes Allies"_s},
        {u"Text Flag Detachment"_s, u"Space Marines"_s},
        {u"Broken Doctrine"_s, u"Broken Host"_s},
        {u"War Horde"_s, u"Orks"_s},
        {u"aeldari Host"_s, u"aeldari"_s},
        {u"Zealous Host"_s, u"Space Marines"_s},
    };
    EXPECT_EQ(runTask(tenth.getDetachmentsWithFactions()), expected);
    EXPECT_EQ(runTask(eleventh.getDetachmentsWithFactions()),
              (QHash<QString, QString>{{u"Awakened Dynasty"_s, u"Necrons"_s}, {u"Hypercrypt Legion"_s, u"Necrons"_s}}));
}

// Keywords come in link order, and links to a missing or empty keyword are skipped; an unknown
// detachment gives an empty list.
TEST_F(FactionsTest, UniqueKeywordsInLinkOrderCleaned)
{
    EXPECT_EQ(runTask(tenth.getDetachmentUniqueKeywords(u"Gladius Task Force"_s)),
              (QStringList{u"BLADEGUARD"_s, u"GRAVIS"_s}))
        << "links to a missing or empty keyword are skipped";
    EXPECT_EQ(runTask(tenth.getDetachmentUniqueKeywords(u"No Such Detachment"_s)), QStringList{});
}

// With no tables, each query returns empty and logs its own message once; the unique-keyword
// message is matched without the service prefix.
TEST_F(FactionsTest, EveryQueryAnswersEmptyWithoutTables)
{
    StratagemService none;
    LogCapture log;
    EXPECT_TRUE(runTask(none.getAllFactions()).isEmpty());
    EXPECT_TRUE(runTask(none.getDetachmentsByFaction(u"Space Marines"_s)).isEmpty());
    EXPECT_TRUE(runTask(none.getAllDetachments()).isEmpty());
    EXPECT_TRUE(runTask(none.getDetachmentsWithFactions()).isEmpty());
    EXPECT_TRUE(runTask(none.getDetachmentUniqueKeywords(u"Gladius Task Force"_s)).isEmpty());
    for (const QString &message :
         {u"[StratagemService] Error loading factions: "_s, u"[StratagemService] Error loading detachments for faction: "_s,
          u"[StratagemService] Error loading all detachments: "_s,
          u"[StratagemService] Error loading detachments with factions: "_s,
          u"Error loading detachment unique keywords: "_s})
        EXPECT_EQ(linesContaining(log, message).size(), 1) << message.toStdString();
}

// One non-object row among the detachments is enough to fail the whole query, rather than being
// skipped.
TEST_F(FactionsTest, ADetachmentRowThatIsNoRecordFailsTheQuery)
{
    changeTenth([](Json &tables) { tables["detachment"].push_back("not a record"); });
    LogCapture log;
    EXPECT_TRUE(runTask(tenth.getAllDetachments()).isEmpty());
    EXPECT_EQ(linesContaining(log, u"[StratagemService] Error loading all detachments: "_s).size(), 1);
}

} // namespace
} // namespace kestrine::test
