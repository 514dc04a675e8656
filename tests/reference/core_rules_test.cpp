/*
 * Tests StratagemService's core-rules queries: section levels per edition, how the core rules
 * publication is found, how containers become marked-up text blocks, how malformed rows empty an
 * answer, and the search indexes. The `tenth` and `eleventh` services come from the RuleTablesTest
 * fixture; tests that need odd data build their own service from inline tables. Every call goes
 * through runTask, and warnings are checked through LogCapture lines.
 */
#include "reference_units_fixture.h"

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// Joins each section's name and display order, e.g. "Re-rolls@0", so one list comparison checks
// names, order and display order together.
QStringList namesOf(const QList<RuleSection> &sections)
{
    QStringList names;
    for (const RuleSection &section : sections)
        names.append(section.name + u'@' + QString::number(section.displayOrder));
    return names;
}

// Joins title, section and root as "title|section|root", so one comparison checks where each entry
// sits in the rule tree.
QStringList titlesOf(const QList<CoreRuleSearchEntry> &entries)
{
    QStringList titles;
    for (const CoreRuleSearchEntry &entry : entries)
        titles.append(entry.title + u'|' + entry.sectionName + u'|' + entry.rootName);
    return titles;
}

using CoreRulesTest = RuleTablesTest;

TEST_F(CoreRulesTest, SectionLevelsOfEachEdition)
{
    // No parent id asks for the top level of the core rules publication.
    EXPECT_EQ(namesOf(runTask(tenth.getCoreRuleSections(std::nullopt))),
              (QStringList{u"The Battle Round@1"_s, u"Core Concepts@2"_s}))
        << "the flagged publication wins over the one named Core Rules; only the six names in the 10th edition";
    EXPECT_EQ(namesOf(runTask(eleventh.getCoreRuleSections(std::nullopt))),
              (QStringList{u"The Battle Round@1"_s, u"Core Concepts@2"_s, u"Appendix@3"_s}));
    // A section id returns only its direct children; an unknown id returns an empty list rather
    // than failing.
    EXPECT_EQ(namesOf(runTask(tenth.getCoreRuleSections(u"s-dice"_s))), QStringList{u"Re-rolls@0"_s});
    EXPECT_TRUE(runTask(tenth.getCoreRuleSections(u"nowhere"_s)).isEmpty());

    EXPECT_EQ(namesOf(runTask(tenth.getChapterApprovedSections())), QStringList{u"Mission Sequence@1"_s});
    EXPECT_EQ(namesOf(runTask(tenth.getChapterApprovedSections(u"ca-intro"_s))), QStringList{u"Welcome@0"_s});
    EXPECT_TRUE(runTask(tenth.hasChapterApproved()));
}

TEST_F(CoreRulesTest, PublicationResolution)
{
    // Section "s" belongs to publication "p" and "t" is its child; only the publication list
    // varies between the steps below.
    const auto withPublications = [](Json publications) {
        return inlineTables(Json{{"publication", std::move(publications)},
                                 {"rule_section", Json::array({Json{{"id", "s"}, {"name", "FAQs"}, {"publicationId", "p"}},
                                                               Json{{"id", "t"}, {"name", "Child"}, {"parentId", "s"}}})}});
    };
    StratagemService service;
    // "Core" is neither flagged nor named "Core Rules", so the top level cannot be resolved.
    service.setCachedData(withPublications(Json::array({Json{{"id", "p"}, {"name", "Core"}}})));
    LogCapture log;
    // Called twice to show that the failed lookup warns each time.
    EXPECT_TRUE(runTask(service.getCoreRuleSections(std::nullopt)).isEmpty());
    EXPECT_TRUE(runTask(service.getCoreRuleSections(std::nullopt)).isEmpty());
    EXPECT_EQ(linesContaining(log, u"[StratagemService] Could not resolve core rules publication ID"_s).size(), 2)
        << "nothing is remembered, so every call warns";
    EXPECT_EQ(runTask(service.getCoreRuleSections(u"s"_s)).size(), 1) << "lower levels need no publication";
    EXPECT_FALSE(runTask(service.hasChapterApproved()));

    log.clear();
    // The flagged entry comes first and has no id; the test expects an empty answer and no log
    // record, even though the next publication is named "Core Rules".
    service.setCachedData(withPublications(Json::array({Json{{"isCoreRules", true}}, Json{{"id", "p"}, {"name", "Core Rules"}}})));
    EXPECT_TRUE(runTask(service.getCoreRuleSections(std::nullopt)).isEmpty())
        << "a flagged publication without an id ends the search";
    EXPECT_TRUE(log.records().empty());

    // With no flagged entry, the publication named "Core Rules" is found by name.
    service.setCachedData(withPublications(Json::array({Json{{"id", "p"}, {"name", "Core Rules"}}})));
    EXPECT_EQ(runTask(service.getCoreRuleSections(std::nullopt)).size(), 1);
    EXPECT_EQ(service.resolveCoreRulesPublicationId(), u"p"_s);
}

TEST_F(CoreRulesTest, ContainersBecomeMarkedUpBlocks)
{
    // Paragraph order in containers[0] differs from reading order, so the test checks the order
    // the service applies, not the order in which rows appear.
    const QList<RuleContainer> containers = runTask(tenth.getSectionContainers(u"s-dice"_s));
    ASSERT_EQ(containers.size(), 3);
    EXPECT_EQ(containers[0].id, u"c-dice-0"_s);
    EXPECT_EQ(containers[0].title, u""_s) << "an untitled container with text is kept";
    EXPECT_EQ(containers[0].text, u"Second paragraph.\n\nFirst paragraph."_s);
    EXPECT_EQ(containers[1].title, u"Rolling Dice"_s);
    EXPECT_EQ(containers[1].subtitle, u"D6"_s);
    // Expected markup: headings in bold, fluff in italics, and a reaction's trigger and effect as
    // bold-labelled lines.
    EXPECT_EQ(containers[1].text, u"**Dice**\nRoll a D6.\n\nAdd modifiers.\n\nOne\nTwo\n_Fluff note_\n**More**\n_sub_\n"
                                  u"Details.\n\n**Reaction**\n**Trigger:** When hit\n**Effect:** Roll again"_s);
    EXPECT_EQ(containers[2].title, u"Deep Strike"_s);
    EXPECT_EQ(containers[2].text, u"**Eligible if:** Unit has Deep Strike\n\n**Set-up distance:** 9\"\n\n**Effect:** Arrive from reserves."_s)
        << "an empty behaviour-type container takes the behaviour type's text";
    // The s-rerolls section in the fixture also holds a stratagem container, which is left out.
    EXPECT_TRUE(runTask(tenth.getSectionContainers(u"s-rerolls"_s)).size() == 1) << "stratagem containers never appear";
}

TEST_F(CoreRulesTest, BadRowsEmptyTheWholeAnswer)
{
    // One malformed table set and the log prefix its error must carry.
    struct Case
    {
        Json tables;
        QString error;
    };
    // Malformed inputs in turn: a text displayOrder, a row that is a number, a text displayOrder
    // on a container, and a table that is not a list.
    const QList<Case> cases{
        {Json{{"rule_section", Json::array({Json{{"parentId", "p"}, {"displayOrder", "1"}}})}},
         u"[StratagemService] Error loading core rule sections: "_s},
        {Json{{"rule_section", Json::array({Json{{"parentId", "p"}}, 5})}}, u"[StratagemService] Error loading core rule sections: "_s},
        {Json{{"rule_container", Json::array({Json{{"ruleSectionId", "p"}, {"displayOrder", "2"}}})}},
         u"[StratagemService] Error loading section containers: "_s},
        {Json{{"rule_section", "not a list"}}, u"[StratagemService] Error loading core rule sections: "_s},
    };
    // A fresh service per case keeps one case's cached tables out of the next.
    for (const Case &c : cases) {
        StratagemService service;
        service.setCachedData(inlineTables(c.tables));
        LogCapture log;
        // Both queries run for every case; only the query reading the broken table logs, so
        // exactly one error line is expected.
        EXPECT_TRUE(runTask(service.getCoreRuleSections(u"p"_s)).isEmpty() && runTask(service.getSectionContainers(u"p"_s)).isEmpty());
        EXPECT_EQ(linesContaining(log, c.error).size(), 1) << c.tables.dump();
    }
}

TEST_F(CoreRulesTest, SearchIndexesOfEachEdition)
{
    EXPECT_EQ(titlesOf(runTask(tenth.getCoreRulesSearchIndex())),
              (QStringList{u"Rolling Dice|Dice|Core Concepts"_s, u"Deep Strike|Dice|Core Concepts"_s,
                           u"Re-rolling|Re-rolls|Core Concepts"_s}));
    EXPECT_EQ(titlesOf(runTask(eleventh.getCoreRulesSearchIndex())),
              (QStringList{u"Rolling Dice|Dice|Core Concepts"_s, u"Deep Strike|Dice|Core Concepts"_s,
                           u"Glossary entry|Glossary|Appendix"_s, u"Re-rolling|Re-rolls|Core Concepts"_s}));
    const QList<CoreRuleSearchEntry> core = runTask(tenth.getCoreRulesSearchIndex());
    EXPECT_EQ(core[0].sectionId, u"s-dice"_s);
    // Search text is lower case, and the title is followed by two spaces before the body.
    EXPECT_TRUE(core[0].searchText.startsWith(u"rolling dice  dice  roll a d6."_s)) << core[0].searchText.toStdString();
    EXPECT_TRUE(core[0].searchText.contains(u"fluff *note* more details. reaction "_s)) << "raw text, markup kept";
    EXPECT_FALSE(core[0].searchText.contains(u"picture"_s));
    EXPECT_TRUE(core[1].searchText.startsWith(u"deep strike **eligible if:** unit has deep strike"_s));
    // Markup such as "**one**" stays in the search text.
    EXPECT_EQ(core[2].searchText, u"re-rolling t re-roll **one** die."_s);

    const QList<CoreRuleSearchEntry> approved = runTask(tenth.getChapterApprovedSearchIndex());
    EXPECT_EQ(titlesOf(approved), (QStringList{u"Muster Armies|Mission Sequence|Mission Sequence"_s,
                                               u"Deep Strike|Mission Sequence|Mission Sequence"_s}))
        << "nothing under Introduction";
    // The trailing space remains after the title even when the body is empty.
    EXPECT_EQ(approved[1].searchText, u"deep strike "_s) << "no behaviour-type text in Chapter Approved";

    // A container row that is the number 1 is enough to make the whole index empty and log one
    // error.
    StratagemService broken;
    broken.setCachedData(inlineTables(Json{{"publication", Json::array({Json{{"id", "p"}, {"isCoreRules", true}}})},
                                           {"rule_container", Json::array({1})}}));
    LogCapture log;
    EXPECT_TRUE(runTask(broken.getCoreRulesSearchIndex()).isEmpty());
    EXPECT_EQ(linesContaining(log, u"[StratagemService] Error building core rules search index: "_s).size(), 1);
}

} // namespace
} // namespace kestrine::test
