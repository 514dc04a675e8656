#include "rules_fixture.h"

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

using DetachmentRulesTest = ReferenceRulesTest;

QList<QStringList> fields(const QList<DetachmentRule> &rules)
{
    QList<QStringList> all;
    for (const DetachmentRule &rule : rules)
        all.append({rule.id, rule.name, rule.description});
    return all;
}

TEST_F(DetachmentRulesTest, RulesInTableOrderThenDetailBlocks)
{
    const QList<QStringList> expected{
        // "-" bullets add nothing, an empty bold text four asterisks, an empty text a line break;
        // other component types are ignored and runs of blank lines fold to one.
        {u"dr-gladius"_s, u"Combat Doctrines"_s,
         u"**Combat Doctrines**\nAt the start of your Command phase.\n\n****\n**Devastator**\n_Shooting_\nUnits may "
         u"shoot.\n\nFinal text."_s},
        {u"dr-gladius-2"_s, u"Second Rule"_s, u"Second rule text."_s},
        // Detail blocks by display order: one bullet unmarked, several marked, all-empty left out,
        // a display order given as text last; an all-capital title title-cased, an empty one "Details".
        {u"dd-single"_s, u"Single Point"_s, u"Only one."_s},
        {u"dd-timing"_s, u"Doctrine Timing"_s, u"\u25A0 First.\n\n\u25A0 Second.\n\n\u25A0 Third."_s},
        {u"dd-text"_s, u"Details"_s, u"Text-ordered block."_s},
    };
    EXPECT_EQ(fields(runTask(tenth.getDetachmentRules(u"Gladius Task Force"_s))), expected);
    EXPECT_EQ(fields(runTask(eleventh.getDetachmentRules(u"Awakened Dynasty"_s))),
              (QList<QStringList>{
                  {u"300"_s, u"Command Protocols"_s,
                   u"**Command Protocols**\nSelect a protocol; units gain the Reanimation Protocols army rule."_s},
                  {u"500"_s, u"Restrictions"_s, u"\u25A0 No Epic Heroes.\n\n\u25A0 One Monolith."_s}}));
}

TEST_F(DetachmentRulesTest, MissingDataAndFailures)
{
    LogCapture log;
    EXPECT_TRUE(runTask(tenth.getDetachmentRules(u"No Such Detachment"_s)).isEmpty());
    EXPECT_EQ(linesContaining(log, u"detachment not found"_s).size(), 1);
    EXPECT_TRUE(runTask(tenth.getDetachmentRules(u"Broken Doctrine"_s)).isEmpty())
        << "a rule component's display order given as text, compared with a number";
    EXPECT_EQ(linesContaining(log, u"Error loading detachment rules: "_s).size(), 1);

    StratagemService none;
    EXPECT_TRUE(runTask(none.getDetachmentRules(u"Gladius Task Force"_s)).isEmpty());
    EXPECT_EQ(linesContaining(log, u"Detachment rules data file not found"_s).size(), 1);
    EXPECT_FALSE(none.cachedData());
}

} // namespace
} // namespace kestrine::test
