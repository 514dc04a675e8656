/*
 * Checks the unit queries over the 10th- and 11th-edition fixture tables: units by faction with
 * their per-faction cache, all units, units with their factions, the keyword index and the weapon
 * abilities. It also tests the ReferenceUnitLists helpers and the two id comparison modes of
 * ReferenceIds.
 */
#include "reference/reference_ids.h"
#include "reference/reference_unit_lists.h"

#include "reference_units_fixture.h"

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// Unit ids in list order.
QStringList idsOf(const QList<Unit> &units)
{
    QStringList ids;
    for (const Unit &unit : units)
        ids.append(unit.id);
    return ids;
}

using UnitListsTest = UnitTablesTest;

TEST_F(UnitListsTest, FactionUnitsFollowThePrimaryLinkAndThePublication)
{
    // A unit belongs to a faction through its primary faction link and its publication. Box-set
    // entries and excluded books are dropped, and so is a unit whose link to this faction is not
    // its primary one.
    EXPECT_EQ(idsOf(runTask(tenth.getUnitsByFaction(u"Space Marines"_s))),
              (QStringList{u"ds-apo"_s, u"ds-assault"_s, u"ds-cap"_s, u"ds-chap"_s, u"ds-int"_s, u"ds-lt"_s,
                           u"ds-rhino"_s}))
        << "Combat Patrol flag ignored here; box sets, excluded books and the Mek's higher link left out";
    // The faction name is matched without regard to case. Passing true adds legends units, such as
    // ds-tac, but the legends Captain still does not appear next to the current one.
    EXPECT_EQ(idsOf(runTask(tenth.getUnitsByFaction(u"space marines"_s, true))),
              (QStringList{u"ds-apo"_s, u"ds-assault"_s, u"ds-cap"_s, u"ds-chap"_s, u"ds-int"_s, u"ds-lt"_s,
                           u"ds-rhino"_s, u"ds-tac"_s}))
        << "the legends Captain hides behind the current one";
    // Both spellings of the name share one cache entry, so the cache key ignores case.
    EXPECT_EQ(tenth.cachedUnitFactionCount(), 1) << "both spellings share one entry";
    // The name contains a right single quotation mark, U+2019. The faction is found through its
    // own book even though no keyword links the unit to it.
    EXPECT_EQ(idsOf(runTask(tenth.getUnitsByFaction(u"Emperor\u2019s Champions"_s))), QStringList{u"ds-champion"_s})
        << "a keyword left out of the army builder counts through the faction's own book";
    // The expected order is ds-mek before ds-boss.
    EXPECT_EQ(idsOf(runTask(tenth.getUnitsByFaction(u"Orks"_s))), (QStringList{u"ds-mek"_s, u"ds-boss"_s}));
    // When every unit of a faction is a legends unit, the faction is empty unless legends are
    // asked for.
    EXPECT_TRUE(runTask(tenth.getUnitsByFaction(u"Grey Knights"_s)).isEmpty()) << "only legends units";
    EXPECT_EQ(idsOf(runTask(tenth.getUnitsByFaction(u"Grey Knights"_s, true))), QStringList{u"ds-gk"_s});
    // 11th-edition unit ids are numeric texts.
    EXPECT_EQ(idsOf(runTask(eleventh.getUnitsByFaction(u"Space Marines"_s))), (QStringList{u"102"_s, u"101"_s}));

    LogCapture log;
    const qsizetype cached = tenth.cachedUnitFactionCount();
    // An unknown faction returns empty without logging and without adding a cache entry.
    EXPECT_TRUE(runTask(tenth.getUnitsByFaction(u"Necrons"_s)).isEmpty());
    EXPECT_TRUE(log.records().empty());
    EXPECT_EQ(tenth.cachedUnitFactionCount(), cached) << "an unknown faction is not cached";
}

TEST_F(UnitListsTest, TheFactionCacheFollowsTheInstalledTables)
{
    EXPECT_EQ(runTask(tenth.getUnitsByFaction(u"Orks"_s)).size(), 2);
    Json changed = *tenth.cachedData();
    // Adds a unit and its link to Orks to a copy of the installed tables.
    changed["datasheet"].push_back(Json{{"id", "ds-nob"}, {"name", "Nob"}});
    changed["datasheet_faction_keyword"].push_back(Json{{"datasheetId", "ds-nob"}, {"factionKeywordId", "fk-orks"}});
    tenth.setCachedData(inlineTables(std::move(changed)));
    // Installing tables does not clear the cached faction lists at once.
    EXPECT_EQ(tenth.cachedUnitFactionCount(), 1) << "the cache is kept until the next call";
    // On the next query the stale entry is dropped and rebuilt, so the new unit shows up and the
    // entry count stays at 1.
    EXPECT_EQ(idsOf(runTask(tenth.getUnitsByFaction(u"Orks"_s))), (QStringList{u"ds-mek"_s, u"ds-nob"_s, u"ds-boss"_s}));
    EXPECT_EQ(tenth.cachedUnitFactionCount(), 1);
}

TEST_F(UnitListsTest, ATextDisplayOrderEndsTheQuery)
{
    Json changed = *tenth.cachedData();
    // A displayOrder given as the text "3" instead of a number.
    changed["datasheet_faction_keyword"].push_back(
        Json{{"datasheetId", "ds-boss"}, {"factionKeywordId", "fk-orks"}, {"displayOrder", "3"}});
    tenth.setCachedData(inlineTables(std::move(changed)));
    LogCapture log;
    // The query fails inside, and it returns an empty list instead of throwing.
    EXPECT_TRUE(runTask(tenth.getUnitsByFaction(u"Orks"_s)).isEmpty());
    const QStringList errors = log.messages(LogLevel::Severe);
    // The failure logs two severe lines, the error and a stack trace.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].startsWith(u"[StratagemService] Error loading units by faction: "_s));
    EXPECT_TRUE(errors[1].startsWith(u"[StratagemService] Stack trace: "_s));
    // The failed query also leaves the faction cache empty.
    EXPECT_EQ(tenth.cachedUnitFactionCount(), 0);
}

TEST_F(UnitListsTest, AllUnitsAndUnitsWithFactions)
{
    // Every datasheet is listed, including legends units and the unit with an empty name.
    EXPECT_EQ(idsOf(runTask(tenth.getAllUnits())),
              (QStringList{u"ds-apo"_s, u"ds-assault"_s, u"ds-gk"_s, u"ds-cap"_s, u"ds-champion"_s, u"ds-chap"_s,
                           u"ds-int"_s, u"ds-lt"_s, u"ds-mek"_s, u"ds-blank"_s, u"ds-tac"_s, u"ds-boss"_s}));
    QStringList pairs;
    for (const auto &[unit, factions] : runTask(tenth.getUnitsWithFactions()))
        pairs.append(unit.id + u'=' + factions.join(u'|'));
    // A unit's commonName is used over its name. Legends units and repeated names are kept.
    // ds-blank appears neither here nor in the keyword index.
    EXPECT_EQ(pairs, (QStringList{u"ds-int=Space Marines"_s, u"ds-cap=Space Marines"_s, u"ds-chap=Space Marines"_s,
                                  u"ds-lt=Space Marines"_s, u"ds-apo=Space Marines"_s, u"ds-assault=Space Marines"_s,
                                  u"ds-tac=Space Marines"_s, u"ds-cap-old=Space Marines"_s, u"ds-champion=Chapter"_s,
                                  u"ds-mek=Orks"_s, u"ds-boss=Orks"_s, u"ds-gk=Grey Knights"_s}))
        << "commonName over name; legends and repeated names stay; a faction without names leaves its unit out";

    StratagemService empty;
    // A datasheet value that is not a list counts as no data.
    empty.setCachedData(inlineTables(Json{{"datasheet", "broken"}, {"publication", Json::array()}}));
    LogCapture log;
    EXPECT_TRUE(runTask(empty.getAllUnits()).isEmpty());
    // The warning lists the keys that the tables do have.
    EXPECT_EQ(log.messages(LogLevel::Warning),
              QStringList{u"[StratagemService] No datasheet data found. Available keys: [datasheet, publication]"_s});
    EXPECT_TRUE(runTask(empty.getUnitsWithFactions()).isEmpty());
}

TEST_F(UnitListsTest, KeywordIndexAndWeaponAbilities)
{
    const QHash<QString, QStringList> index = runTask(tenth.getUnitKeywordsIndex());
    // Keywords keep their table order.
    EXPECT_EQ(index.value(u"ds-int"_s), (QStringList{u"Infantry"_s, u"Battleline"_s, u"Grenades"_s, u"Imperium"_s,
                                                     u"Adeptus Astartes"_s, u"Ultramarines"_s}));
    EXPECT_EQ(index.value(u"ds-tac"_s), (QStringList{u"Adeptus Astartes"_s, u"Legends"_s}));
    EXPECT_FALSE(index.contains(u"ds-blank"_s)) << "empty names are skipped, leaving no keywords";
    EXPECT_EQ(runTask(eleventh.getUnitKeywordsIndex()).value(u"101"_s), (QStringList{u"Infantry"_s, u"Adeptus Astartes"_s}));

    const QHash<QString, QString> abilities = runTask(tenth.getWeaponAbilities());
    EXPECT_EQ(abilities.value(u"Rapid Fire 1"_s), u"Extra attack at half range."_s);
    // Assault is present with empty text; if the key were missing, "absent" would be returned.
    EXPECT_EQ(abilities.value(u"Assault"_s, u"absent"_s), u""_s);
    // Heavy's components are not linked through a ruleContainerId, so it gets no text.
    EXPECT_EQ(abilities.value(u"Heavy"_s), u""_s) << "only components linked by ruleContainerId count";

    StratagemService joined;
    joined.setCachedData(inlineTables(Json{
        {"wargear_ability", Json::array({Json{{"id", 4}, {"name", "Blast"}}, Json{{"id", 5}, {"name", "Blast"}, {"rules", "Later"}}})},
        {"rule_container", Json::array({Json{{"id", "c"}, {"wargearAbilityId", "4"}}})},
        {"rule_container_component", Json::array({Json{{"ruleContainerId", "c"}, {"textContent", "One"}},
                                                  Json{{"ruleContainerId", "c"}, {"textContent", "Two"}}})}}));
    // The later ability with its own rules text takes the name, so "Later" wins over the joined
    // components.
    EXPECT_EQ(runTask(joined.getWeaponAbilities()).value(u"Blast"_s), u"Later"_s);
    joined.setCachedData(inlineTables(Json{{"wargear_ability", Json::array({Json{{"id", 4}, {"name", "Blast"}}})},
                                           {"rule_container", Json::array({Json{{"id", "c"}, {"wargearAbilityId", "4"}}})},
                                           {"rule_container_component",
                                            Json::array({Json{{"ruleContainerId", "c"}, {"textContent", "One"}},
                                                         Json{{"ruleContainerId", "c"}, {"textContent", "Two"}}})}}));
    // Without a rules field, the linked component texts are joined with one space in table order.
    EXPECT_EQ(runTask(joined.getWeaponAbilities()).value(u"Blast"_s), u"One Two"_s);
}

TEST(UnitListHelpers, PrefixesConditionsAndOrder)
{
    using namespace ReferenceUnitLists;
    // The prefix is matched without regard to case and may have spaces around its colon. The
    // result is trimmed. A name that only contains "Index" after another word keeps its full text.
    const QList<std::pair<QString, QString>> prefixes{{u"Codex: Orks"_s, u"Orks"_s},
                                                      {u"CODEX SUPPLEMENT  :  Blood Angels "_s, u"Blood Angels"_s},
                                                      {u"Index:Votann"_s, u"Votann"_s},
                                                      {u"Imperial Armour: Index"_s, u"Imperial Armour: Index"_s}};
    for (const auto &[name, stripped] : prefixes)
        EXPECT_EQ(stripPublicationPrefix(name), stripped) << name.toStdString();

    // A null or empty required field leaves the keyword ungated.
    EXPECT_TRUE(isUngatedConditionalKeyword(Json{{"keywordId", "k"}, {"requiredA", nullptr}, {"requiredB", ""}}));
    // The number 0 counts as a gate.
    EXPECT_FALSE(isUngatedConditionalKeyword(Json{{"keywordId", "k"}, {"requiredA", 0}}));
    // "RequiredA" is not read as a required field, so this keyword counts as ungated.
    EXPECT_TRUE(isUngatedConditionalKeyword(Json{{"keywordId", "k"}, {"RequiredA", "x"}})) << "the prefix is case-sensitive";

    QList<Unit> units;
    for (const auto &[id, legends] : {std::pair{"a", true}, std::pair{"b", false}, std::pair{"c", true}, std::pair{"d", false}})
        units.append(*Unit::fromJson(Json{{"id", id}, {"isLegends", legends}}));
    // Current units come before legends units, and each group keeps its input order.
    EXPECT_EQ(idsOf(currentBeforeLegends(units)), (QStringList{u"b"_s, u"d"_s, u"a"_s, u"c"_s}));
}

TEST(ReferenceIdModes, AsTextAndAsStoredStayApart)
{
    struct Case
    {
        Json value;
        Json id;
        bool asText;
        bool asStored;
    };
    // Compared as text, the number 7 equals "7", and comparing as stored also requires the same
    // JSON type. Null has no text, so textOf gives "absent" and null never matches. An empty
    // string matches itself both ways.
    const QList<Case> cases{
        {7, "7", true, false},
        {"7", "7", true, true},
        {7, 7, true, true},
        {nullptr, nullptr, false, false},
        {"", "", true, true},
    };
    for (const Case &c : cases) {
        const QString idText = ReferenceTables::textOf(c.id).value_or(u"absent"_s);
        EXPECT_EQ(ReferenceIds::sameAsText(c.value, idText), c.asText) << c.value.dump() << " " << c.id.dump();
        EXPECT_EQ(ReferenceIds::sameAsStored(c.value, c.id), c.asStored) << c.value.dump() << " " << c.id.dump();
        // idIn takes the value at the given key and compares it as text against the listed ids.
        EXPECT_EQ(ReferenceIds::idIn(Json{{"id", c.value}}, "id", {ReferenceIds::idText(c.id).value_or("absent")}), c.asText);
    }
}

} // namespace
} // namespace kestrine::test
