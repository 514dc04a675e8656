/*
 * Exercises the enhancement queries of the reference services against the fixture tables. The
 * per-detachment lookup builds each enhancement's description, points, weapons and attach groups.
 * The search index pairs enhancements with detachment names. Results come through runTask, and log
 * output is read back with LogCapture and linesContaining. The last test edits the tables with
 * changeTenth, or uses services with missing data, to check that each failure ends in an empty
 * result plus one logged line.
 */
#include "rules_fixture.h"

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

using EnhancementsTest = ReferenceRulesTest;

// Joins the names with '|', so an enhancement with an empty name shows as an empty segment: the
// nameless row makes the expected string start with '|'.
QString names(const QList<Enhancement> &enhancements)
{
    QStringList all;
    for (const Enhancement &enhancement : enhancements)
        all.append(enhancement.name);
    return all.join(u'|');
}

// Copies the list into one Json array so it can be compared whole against a parsed JSON literal.
Json listOf(const QList<Json> &items)
{
    Json list = Json::array();
    for (const Json &item : items)
        list.push_back(item);
    return list;
}

TEST_F(EnhancementsTest, DescriptionCascadeAndPoints)
{
    LogCapture log;
    const QList<Enhancement> found = runTask(tenth.getEnhancementsByDetachment(u"Gladius Task Force"_s));
    EXPECT_EQ(names(found), u"|Accordion Only|Artificer Armour|Bolter Discipline|Fervour|Ghost|Hollow"_s)
        << "by name, a nameless row first, the Combat Patrol one left out";
    // One row per enhancement, in the by-name order checked just above; std::nullopt means the
    // field must be absent, not empty.
    const struct
    {
        std::optional<QString> description;
        std::optional<int> points;
    } expected[] = {
        {u"Nameless."_s, 5},
        {u"_Only a subtitle_"_s, std::nullopt},
        // Rule components win over bullets, rules and description; bullets and boxes are not used.
        {u"**Artificer Armour**\nBearer has a 2+ Save.\n\nAnd a 5+ Feel No Pain."_s, 10},
        {u"First line.\nSecond line."_s, 20},
        {u"Rules text"_s, std::nullopt},
        {u"Desc only."_s, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    // Stops the test before the loop could index expected past its seven rows.
    ASSERT_EQ(found.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].description, expected[i].description) << found[i].name.toStdString();
        EXPECT_EQ(found[i].basePointsCost, expected[i].points) << found[i].name.toStdString();
        EXPECT_EQ(found[i].detachmentId, u"det-gladius"_s);
    }
    // The seventh enhancement, Hollow, carries its source row unchanged as data: here the fifth
    // row (index 4) of the fixture's enhancement table.
    EXPECT_EQ(found[6].data, ReferenceTables::rows(tenth.cachedData(), "enhancement")[4]);
    EXPECT_EQ(linesContaining(log, u"No description found for enhancement"_s),
              QStringList{u"[StratagemService] No description found for enhancement Hollow (ID: en-hollow)"_s});
}

// Checks the bearer data of an enhancement: the attach groups of units it may join, and the
// weapons it grants with their profiles and abilities.
TEST_F(EnhancementsTest, WeaponsAndAttachGroupsOfTheBearer)
{
    const QList<Enhancement> found = runTask(tenth.getEnhancementsByDetachment(u"Gladius Task Force"_s));
    ASSERT_GE(found.size(), 3);
    // Index 2 is Artificer Armour in the by-name order checked in the first test.
    const Enhancement &armour = found[2];
    // Kinds merge without repeats; a group without a kind leads; names that resolve to nothing make
    // no entry.
    EXPECT_EQ(listOf(armour.attachGroups), parseJson(QByteArray(R"json([
        {"type": "leader", "names": ["Intercessor Squad", "Tactical Squad", "GRAVIS"]},
        {"type": "", "names": ["Tactical Squad"]}])json")));
    // Items in item table order with only the granted profiles; unknown abilities skipped;
    // "ruleText" only where stored, as stored; "wargearType" always.
    EXPECT_EQ(listOf(armour.weapons), parseJson(QByteArray(R"json([
        {"id": "wi-pistol", "name": "Master-crafted pistol", "wargearType": null, "profiles": [
            {"id": "wp-pistol", "name": "Master-crafted pistol", "type": "Ranged", "range": "12\"", "attacks": "4",
             "ballisticSkill": "2+", "weaponSkill": "", "strength": "5", "armourPenetration": "-2", "damage": "2",
             "abilities": [{"id": "wa-pistol", "name": "Pistol", "description": "Shoot in Engagement Range."}]}]},
        {"id": "wi-blade", "name": "Relic blade", "wargearType": "melee", "profiles": [
            {"id": "wp-strike", "name": "Relic blade (strike)", "type": "Melee", "range": "Melee", "attacks": "4",
             "ballisticSkill": "", "weaponSkill": "2+", "strength": "5", "armourPenetration": "-2", "damage": "2",
             "abilities": [{"id": "wa-lethal", "name": "Lethal Hits", "description": "Critical Hits wound."}]},
            {"id": "wp-sweep", "name": "Relic blade (sweep)", "type": "Melee", "range": "Melee", "attacks": "8",
             "ballisticSkill": "", "weaponSkill": "2+", "strength": "5", "armourPenetration": "-2", "damage": "1",
             "abilities": []}],
         "ruleText": {"raw": "<b>kept</b>"}}])json")));
    // Bolter Discipline grants no weapons and joins no groups, so both lists stay empty.
    EXPECT_TRUE(found[3].weapons.isEmpty());
    EXPECT_TRUE(found[3].attachGroups.isEmpty());
}

// Eleventh-edition tables use numeric ids, which come back as text: 600 for the enhancement, and
// 1100, 1000 and 1200 for item, profile and ability.
TEST_F(EnhancementsTest, EleventhEditionNumberIds)
{
    const QList<Enhancement> found = runTask(eleventh.getEnhancementsByDetachment(u"Awakened Dynasty"_s));
    EXPECT_EQ(names(found), u"Arisen Tyrant|Veil of Darkness"_s);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].description, u"Re-roll."_s);
    EXPECT_EQ(found[0].basePointsCost, 15);
    EXPECT_EQ(found[1].id, u"600"_s);
    EXPECT_EQ(found[1].description, u"Teleport."_s);
    EXPECT_EQ(listOf(found[1].attachGroups), parseJson(QByteArray(R"json([{"type": "leader", "names": ["Immortals", "INFANTRY"]}])json")));
    EXPECT_EQ(listOf(found[1].weapons), parseJson(QByteArray(R"json([
        {"id": "1100", "name": "Staff of light", "wargearType": "ranged", "profiles": [
            {"id": "1000", "name": "Staff of light", "type": "Ranged", "range": "18\"", "attacks": "3",
             "ballisticSkill": "3+", "weaponSkill": "", "strength": "5", "armourPenetration": "-2", "damage": "1",
             "abilities": [{"id": "1200", "name": "Assault", "description": "Advance and shoot."}]}]}])json")));
}

// Each pair holds a stripped enhancement, with no description, weapons or attach groups, and the
// name of its detachment.
TEST_F(EnhancementsTest, SearchIndexOfRealDetachments)
{
    const RecordPairs<Enhancement> index = runTask(tenth.getAllEnhancementsWithDetachments());
    // The expected order is not the by-name order of the detachment query: en-accordion comes
    // after en-hollow.
    QStringList entries;
    for (const auto &[enhancement, detachment] : index) {
        entries.append(enhancement.id + u'=' + detachment);
        EXPECT_FALSE(enhancement.description.has_value());
        EXPECT_TRUE(enhancement.weapons.isEmpty());
        EXPECT_TRUE(enhancement.attachGroups.isEmpty());
    }
    // Left out: the nameless row, the Combat Patrol row, a missing detachment and a Combat Patrol
    // detachment.
    EXPECT_EQ(entries, (QStringList{u"en-artificer=Gladius Task Force"_s, u"en-bolter=Gladius Task Force"_s,
                                    u"en-fervour=Gladius Task Force"_s, u"en-ghost=Gladius Task Force"_s,
                                    u"en-hollow=Gladius Task Force"_s, u"en-accordion=Gladius Task Force"_s,
                                    u"en-fire=Firestorm Assault Force"_s}));
    // The last pair, en-fire, keeps its points cost of 25 although the other details are dropped.
    EXPECT_EQ(index.last().first.basePointsCost, 25);
}

TEST_F(EnhancementsTest, MissingDataAndFailures)
{
    LogCapture log;
    EXPECT_TRUE(runTask(tenth.getEnhancementsByDetachment(u"No Such Detachment"_s)).isEmpty());
    EXPECT_EQ(linesContaining(log, u"[StratagemService] Detachment \"No Such Detachment\" not found"_s).size(), 1);

    // A service whose cached data has no enhancement table; the expected message lists the
    // enhancement_rule and enhancement_wargear_item_profile keys but not detachment.
    Dump40kReferenceService withoutTable;
    withoutTable.setCachedData(std::make_shared<const Json>(
        Json{{"detachment", Json::array()}, {"enhancement_rule", Json::array()}, {"enhancement_wargear_item_profile", 1}}));
    EXPECT_TRUE(runTask(withoutTable.getEnhancementsByDetachment(u"Gladius Task Force"_s)).isEmpty());
    EXPECT_EQ(linesContaining(log, u"[StratagemService] No enhancement data found. Available keys: [enhancement_rule, "
                                   u"enhancement_wargear_item_profile]"_s)
                  .size(),
              1);

    // A bullet whose displayOrder is the text "3" rather than a number makes the whole detachment
    // query fail and come back empty, rather than only skipping that bullet.
    changeTenth([](Json &tables) {
        tables["detachment_detail_bullet_point"].push_back(
            Json{{"detachmentDetailId", "dd-bolter"}, {"text", "Late."}, {"displayOrder", "3"}});
    });
    EXPECT_TRUE(runTask(tenth.getEnhancementsByDetachment(u"Gladius Task Force"_s)).isEmpty())
        << "a bullet display order given as text";
    EXPECT_EQ(linesContaining(log, u"[StratagemService] Error loading enhancements by detachment: "_s).size(), 1);

    // A StratagemService given no data: building the search index fails, logs once and yields an
    // empty list.
    StratagemService none;
    EXPECT_TRUE(runTask(none.getAllEnhancementsWithDetachments()).isEmpty());
    EXPECT_EQ(linesContaining(log, u"[StratagemService] Error building enhancement search index: "_s).size(), 1);
}

} // namespace
} // namespace kestrine::test
