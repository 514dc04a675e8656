/*
 * Tests MathhammerTargetDraft, the editable text form of a target. from reads a target JSON into a
 * name, keywords and groups of string fields. save checks those fields and writes them back onto a
 * base target, returning no value when a field is invalid. Targets with more than one group are
 * stored with groups and a fingerprint, which MathhammerTarget reads back only while it matches
 * the flat statline.
 */
#include "calculator/mathhammer_target_draft.h"

#include "dice/mathhammer_target.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

// A one-group target whose extra keys, id and source, let the tests check that saving keeps keys
// the draft does not edit.
Json flatTarget()
{
    return {{"id", "t1"},     {"name", "Wardens"}, {"number", 5}, {"toughness", 4}, {"wounds", 2},
            {"save", 3},      {"invul", 0},        {"feelNoPain", 0}, {"damageModifier", 0},
            {"keywords", Json::array({"Infantry", "Not offered"})}, {"source", {{"kind", "ownList"}, {"selectionId", "s"}}}};
}

TEST(TargetDraftTest, CountedFieldsTakeOneToNinetyNine)
{
    struct Case
    {
        QString models;
        QString toughness;
        QString wounds;
        bool valid;
    };
    // Model count, toughness and wounds must each read as a whole number from 1 to 99 after
    // trimming spaces; 0, 100, -3, blank and "x" each make save return nothing.
    for (const Case &c : {Case{u"1"_s, u"1"_s, u"1"_s, true}, Case{u"99"_s, u"99"_s, u"99"_s, true},
                          Case{u" 7 "_s, u"4"_s, u"2"_s, true}, Case{u"0"_s, u"4"_s, u"2"_s, false},
                          Case{u"5"_s, u"100"_s, u"2"_s, false}, Case{u"5"_s, u"4"_s, QString(), false},
                          Case{u"5"_s, u"x"_s, u"2"_s, false}, Case{u"-3"_s, u"4"_s, u"2"_s, false}}) {
        SCOPED_TRACE((c.models + u'/' + c.toughness + u'/' + c.wounds).toStdString());
        MathhammerTargetDraft draft = MathhammerTargetDraft::from(flatTarget());
        draft.groups[0].models = c.models;
        draft.groups[0].toughness = c.toughness;
        draft.groups[0].wounds = c.wounds;
        EXPECT_EQ(draft.save(flatTarget()).has_value(), c.valid);
    }
    MathhammerTargetDraft unnamed = MathhammerTargetDraft::from(flatTarget());
    unnamed.name = u"   "_s;
    EXPECT_FALSE(unnamed.save(flatTarget())) << "a blank name refuses to save";
    MathhammerTargetDraft pointless = MathhammerTargetDraft::from(flatTarget());
    pointless.groups[0].points = u"lots"_s;
    ASSERT_TRUE(pointless.save(flatTarget()));
    // Points are not checked like the counted fields: "lots" saves as 0 instead of refusing.
    EXPECT_EQ((*pointless.save(flatTarget()))["points"], 0) << "unreadable points count as 0";
}

TEST(TargetDraftTest, AOneGroupTargetChangesOnlyItsFlatKeys)
{
    MathhammerTargetDraft draft = MathhammerTargetDraft::from(flatTarget());
    ASSERT_EQ(draft.groups.size(), 1u);
    draft.name = u"  Guards "_s;
    draft.groups[0].toughness = u"5"_s;
    draft.setKeyword(u"Vehicle"_s, true);
    draft.setKeyword(u"Infantry"_s, false);
    const Json saved = *draft.save(flatTarget());
    EXPECT_EQ(saved["name"], "Guards");
    EXPECT_EQ(saved["toughness"], 5);
    EXPECT_EQ(saved["id"], "t1");
    EXPECT_EQ(saved["source"]["selectionId"], "s") << "every other key stays";
    EXPECT_FALSE(saved.contains("groups"));
    // Unsetting Infantry removes it, and Vehicle is appended after the kept keyword.
    EXPECT_EQ(saved["keywords"], Json::array({"Not offered", "Vehicle"}));
}

TEST(TargetDraftTest, GroupsAreWrittenWithThePlainOnesFirst)
{
    MathhammerTargetDraft draft = MathhammerTargetDraft::from(flatTarget());
    draft.addGroup();
    ASSERT_EQ(draft.groups.size(), 2u);
    // A new group defaults to a character named Leader with W5 and 3+, taking toughness 4 from the
    // group before it.
    EXPECT_EQ(draft.groups[1].label(u"Group 2"_s), u"Leader W5 3+") << "a leader with the last group's toughness";
    EXPECT_EQ(draft.groups[1].toughness, u"4");
    // Moving the leader first and blanking the plain group's name checks that save writes plain
    // groups ahead of characters.
    draft.moveGroup(1, 0);
    draft.groups[1].name = QString();
    const Json saved = *draft.save(flatTarget());
    const std::vector<TargetGroup> groups = MathhammerTarget::groupsOf(saved);
    ASSERT_EQ(groups.size(), 2u);
    // The fallback "Group 2" is the group's one-based place in the draft after the move, not its
    // place in the saved order.
    EXPECT_EQ(groups[0].name, u"Group 2") << "an empty name falls back to its position";
    EXPECT_FALSE(groups[0].character);
    EXPECT_TRUE(groups[1].character);
    EXPECT_EQ(saved["number"], 5) << "the flat statline is the first plain group's";
    EXPECT_EQ(MathhammerTarget::storedGroups(saved)->size(), 2u) << "the fingerprint matches";

    // With toughness 0 the last group is invalid, so the next added group falls back to toughness
    // 4 instead of copying it.
    draft.groups[1].toughness = u"0"_s;
    draft.addGroup();
    EXPECT_EQ(draft.groups.back().toughness, u"4") << "an invalid last group gives toughness 4";
    draft.removeGroup(2);
    draft.removeGroup(1);
    draft.removeGroup(0);
    // Removing never empties the draft, and a single remaining group saves flat.
    ASSERT_EQ(draft.groups.size(), 1u) << "the last group stays";
    EXPECT_FALSE(draft.save(flatTarget())->contains("groups"));
}

TEST(TargetDraftTest, AStaleFingerprintOpensAsOneGroup)
{
    TargetGroup body;
    body.name = u"Body"_s;
    body.models = 5;
    TargetGroup leader = body.copyWith([](TargetGroup &g) {
        g.name = u"Leader"_s;
        g.models = 1;
        g.character = true;
    });
    // Changing toughness after withGroups leaves the fingerprint stale, so from ignores the groups
    // and reads the flat toughness 9.
    Json stale = MathhammerTarget::withGroups(flatTarget(), {body, leader});
    stale["toughness"] = 9;
    const MathhammerTargetDraft draft = MathhammerTargetDraft::from(stale);
    ASSERT_EQ(draft.groups.size(), 1u);
    EXPECT_EQ(draft.groups[0].toughness, u"9");
    EXPECT_FALSE(draft.save(stale)->contains("groups"));
}

} // namespace
} // namespace kestrine
