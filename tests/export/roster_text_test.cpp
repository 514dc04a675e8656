/*
 * Tests RosterTextExporter's text styles. Exporter builds an exporter from stub sources: fixed
 * categories, a list passed through unchanged, a padded player name, an empty team name, and a
 * coroutine link source that counts its calls and yields the current link. text() runs
 * generateTextExport to completion with runTask. The eleventh-edition list is compared with golden
 * files, while other tests check undeployed units, the merging of equal units, enhancement owners,
 * the WTC link line and the generic text for a game without a profile of its own.
 */
#include "export_fixture.h"

#include "export/roster_text_exporter.h"

#include "support/task_runner.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

struct Exporter
{
    // Read through a lambda capturing this on every export, so a test can change the categories
    // between calls.
    QStringList categories = kNecronCategories;
    // Reset to nullopt to make the link source answer with no link.
    std::optional<QString> link = QStringLiteral("https://share.example/s/abc123");
    // Counts calls to listLinkFor; the tests show that only the wtc style asks, and only when the
    // link is not skipped.
    int linkRequests = 0;

    RosterTextExporter make()
    {
        RosterTextSources sources;
        // The lambdas capture this, so the Exporter must outlive the RosterTextExporter made from
        // it; text() keeps both within one call.
        sources.categoriesFor = [this](const ArmyList &) { return categories; };
        sources.prepareList = [](const ArmyListPtr &list) { return list; };
        sources.readPlayerName = [] { return QStringLiteral("  Ana "); };
        sources.readTeamName = [] { return QString(); };
        sources.listLinkFor = [this](ArmyListPtr) -> QCoro::Task<std::optional<QString>> {
            ++linkRequests;
            // The link is copied at the moment of the request, so a later reset does not affect an
            // answer already given.
            std::optional<QString> answer = link;
            co_return answer;
        };
        return RosterTextExporter(std::move(sources));
    }

    QString text(const ArmyListPtr &list, const QString &style, bool skipWebLink = false, bool includeUndeployed = false,
                 bool ignoreAttachments = false)
    {
        const RosterTextExporter exporter = make();
        // The flags are passed in a different order than text() takes them: ignoreAttachments,
        // includeUndeployed, then skipWebLink.
        return runTask(exporter.generateTextExport(list, style, ignoreAttachments, includeUndeployed, skipWebLink));
    }
};

TEST(RosterText, EveryStyleOfAnEleventhEditionListMatchesItsGoldenText)
{
    Exporter exporter;
    for (const char *style : {"simple", "short", "detailed", "wtc"}) {
        SCOPED_TRACE(style);
        EXPECT_EQ(exporter.text(necronsList(), QString::fromLatin1(style)),
                  golden(QStringLiteral("necrons_%1.txt").arg(QString::fromLatin1(style))));
    }
    // Of the four styles only wtc requests a link, hence exactly one request.
    EXPECT_EQ(exporter.linkRequests, 1);
}

TEST(RosterText, TheWtcLinkLineIsLeftOutWhenSkippedOrWhenNoLinkComes)
{
    Exporter exporter;
    const QString skipped = exporter.text(necronsList(), QStringLiteral("wtc"), true);
    EXPECT_EQ(exporter.linkRequests, 0);
    EXPECT_FALSE(skipped.contains(QStringLiteral("Interactive List Link: ")));
    exporter.link.reset();
    // With no link the text equals the skipped one, so the line is dropped rather than left empty.
    EXPECT_EQ(exporter.text(necronsList(), QStringLiteral("wtc")), skipped);
}

TEST(RosterText, WithAttachmentsIgnoredTheGroupMembersStandUnderTheirCategories)
{
    Exporter exporter;
    const QString text = exporter.text(necronsList(), QStringLiteral("detailed"), false, false, true);
    EXPECT_FALSE(text.contains(QStringLiteral("Attached Units:")));
    // 85 for the Overlord plus 20 for the Veil of Darkness gives 105; without attachments the
    // Overlord stands under its primary category, Character.
    EXPECT_TRUE(text.contains(QStringLiteral("\nCharacter:\nOverlord (105 pts)\n  • Voidscythe\n  • E: Veil of Darkness\n")));
}

// A 10th-edition Crusade list: no attached groups, undeployed units left out of the three styles
// but counted and listed by the tournament form.
TEST(RosterText, ACrusadeListShowsOnlyItsDeployedUnitsOutsideTheTournamentForm)
{
    ArmyList::Fields fields;
    fields.name = QStringLiteral("Crusaders");
    fields.gameSystemId = QStringLiteral("wh40k-10e_main");
    fields.catalogue = QStringLiteral("Imperium - Space Marines");
    const ArmyListPtr list = listOf(
        std::move(fields), QStringLiteral("cac3-71d1-ea4b-795d"),
        {Pick{QStringLiteral("Captain"), QStringLiteral("unit"), 1, QStringLiteral("80"), {QStringLiteral("Character")}, {},
              QStringLiteral("cap"), QStringLiteral("int"), true},
         Pick{QStringLiteral("Intercessors"), QStringLiteral("unit"), 1, QStringLiteral("80"), {QStringLiteral("Battleline")},
              {Pick{QStringLiteral("Intercessor"), QStringLiteral("model"), 5}}, QStringLiteral("int"), {}, true},
         Pick{QStringLiteral("Scouts"), QStringLiteral("unit"), 1, QStringLiteral("70"), {QStringLiteral("Infantry")}, {},
              QStringLiteral("sc"), {}, false},
         Pick{QStringLiteral("Loose Squad"), QStringLiteral("unit"), 1, QStringLiteral("10"), {}, {}, QStringLiteral("lo"),
              {}, true}});
    Exporter exporter;
    exporter.categories = {QStringLiteral("Character"), QStringLiteral("Battleline"), QStringLiteral("Infantry")};
    // Only deployed units count: Captain 80 + Intercessors 80 + Loose Squad 10 = 170, and Loose
    // Squad, which has no category, gets no line of its own.
    EXPECT_EQ(exporter.text(list, QStringLiteral("simple")),
              QStringLiteral("Crusaders - Space Marines -  (170 Points)\n\nCaptain (80 pts)\n5 Intercessors (80 pts)\n"));
    // With undeployed units included the total is 80 + 80 + 70 + 10 = 240 and Scouts appear under
    // Infantry; Loose Squad still gets no line.
    EXPECT_EQ(exporter.text(list, QStringLiteral("detailed"), false, true),
              QStringLiteral("Crusaders - Space Marines -  (240 Points)\n\n\nCharacter:\nCaptain (80 pts)\n\n"
                             "\nBattleline:\nIntercessors (80 pts)\n  • 5x Intercessor\n\n"
                             "\nInfantry:\nScouts (70 pts)\n\n"));
    const QString wtc = exporter.text(list, QStringLiteral("wtc"), true);
    // The tournament form counts all 240 points even though undeployed units were not requested.
    EXPECT_TRUE(wtc.contains(QStringLiteral("Army Points: 240\n")));
    EXPECT_TRUE(wtc.contains(QStringLiteral("\nOTHER DATASHEETS:\nLoose Squad (10 pts)\n\nScouts (70 pts)\n\n")));
    EXPECT_TRUE(wtc.contains(QStringLiteral("Army Enhancements (list on which model): None\n")));
}

TEST(RosterText, EqualUnitsCombineAndCharactersShowNoModelCount)
{
    ArmyList::Fields fields;
    fields.name = QStringLiteral("Squads");
    fields.gameSystemId = QStringLiteral("wh40k-10e_main");
    fields.catalogue = QStringLiteral("Imperium - Space Marines");
    const Pick squad{QStringLiteral("Tactical Squad"), QStringLiteral("unit"), 1, QStringLiteral("140"),
                     {QStringLiteral("Battleline")}, {Pick{QStringLiteral("Marine"), QStringLiteral("model"), 10}}};
    Pick second = squad;
    second.id = QStringLiteral("second");
    Pick third = squad;
    third.id = QStringLiteral("third");
    third.children = {Pick{QStringLiteral("Marine"), QStringLiteral("model"), 5}};
    const Pick hero{QStringLiteral("Hero"), QStringLiteral("unit"), 1, QStringLiteral("100"),
                    {QStringLiteral("Battleline"), QStringLiteral("Epic Hero")},
                    {Pick{QStringLiteral("Guard"), QStringLiteral("model"), 3}}};
    const ArmyListPtr list = listOf(std::move(fields), QStringLiteral("army"), {squad, second, third, hero});
    Exporter exporter;
    exporter.categories = {QStringLiteral("Battleline")};
    // 3 × 140 + 100 = 520; the two ten-model squads merge as "2x10" for 280, the five-model squad
    // stays apart, and the Epic Hero shows no model count.
    EXPECT_EQ(exporter.text(list, QStringLiteral("simple")),
              QStringLiteral("Squads - Space Marines -  (520 Points)\n\nHero (100 pts)\n2x10 Tactical Squad (280 pts)\n"
                             "5 Tactical Squad (140 pts)\n"));
    // In the short style the models follow the unit name, with "2x" in front of the merged squads.
    EXPECT_EQ(exporter.text(list, QStringLiteral("short")),
              QStringLiteral("Squads - Space Marines -  (520 Points)\n\nHero: 3x Guard (100 pts)\n"
                             "2x Tactical Squad: 10x Marine (280 pts)\nTactical Squad: 5x Marine (140 pts)\n\n"));
}

TEST(RosterText, AnEnhancementWithoutAnOwnerLineIsCreditedToUnknown)
{
    ArmyList::Fields fields;
    fields.name = QStringLiteral("Odd");
    fields.gameSystemId = QStringLiteral("wh40k-10e_main");
    fields.catalogue = QStringLiteral("Imperium - Space Marines");
    const ArmyListPtr list = listOf(
        std::move(fields), QStringLiteral("army"),
        {Pick{QStringLiteral("Chaplain"), QStringLiteral("unit"), 1, {}, {QStringLiteral("Character")},
              {Pick{QStringLiteral("Relic"), QStringLiteral("upgrade"), 1, QStringLiteral("15")}}}});
    Exporter exporter;
    // The unit costs 15 through its enhancement only, so its line reads "(15 pts)" and is the owner.
    EXPECT_TRUE(exporter.text(list, QStringLiteral("wtc"), true)
                    .contains(QStringLiteral("Army Enhancements (list on which model): Relic (on Chaplain)\n")));
    const ArmyListPtr freeList = listOf(ArmyList::Fields{.name = QStringLiteral("Free"),
                                                         .gameSystemId = QStringLiteral("wh40k-10e_main"),
                                                         .catalogue = QStringLiteral("X - Y")},
                                        QStringLiteral("army"),
                                        {Pick{QStringLiteral("Chaplain"), QStringLiteral("unit"), 1, {},
                                              {QStringLiteral("Character")},
                                              {Pick{QStringLiteral("Relic")}}}});
    // Replaces the Relic's costs on the built list, since Pick only makes costs named "pts".
    freeList->forces().front()->selections.front()->selections->front()->costs =
        SharedList<Cost>{std::make_shared<Cost>(Cost{QStringLiteral("Enhancements"), QStringLiteral("e"), QStringLiteral("1")})};
    // With the Relic's only cost under another name, the enhancement is credited to Unknown.
    EXPECT_TRUE(exporter.text(freeList, QStringLiteral("wtc"), true)
                    .contains(QStringLiteral("Army Enhancements (list on which model): Relic (on Unknown)\n")));
}

TEST(RosterText, OtherGamesGetTheGenericTextInEveryStyle)
{
    Exporter exporter;
    exporter.categories = kLegionCategories;
    // Both styles give the same generic text from one golden file, and neither requests a link,
    // not even wtc.
    for (const char *style : {"simple", "wtc"}) {
        SCOPED_TRACE(style);
        EXPECT_EQ(exporter.text(legionList(), QString::fromLatin1(style)), golden(QStringLiteral("legion_generic.txt")));
    }
    EXPECT_EQ(exporter.linkRequests, 0);
}

} // namespace
} // namespace kestrine::test
