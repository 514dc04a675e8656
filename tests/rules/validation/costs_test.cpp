/*
 * Checks how the rules engine reads costs from fixture data. A game system and a catalogue are
 * loaded into a test rules host, and the shared selection entries are filled from them before each
 * test looks up entries by id. The tests cover the points type id and cost fields, cost links
 * found by target id, costs aggregated for display with mandatory children, and how each modifier
 * type changes a selection's points cost.
 */
#include "test_host.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

struct CostsFixture
{
    test::TestRulesHost host;

    // Both files are set before the shared entries are populated, so the entries are built from
    // this data.
    CostsFixture()
    {
        host.gameSystem().setValue(test::loadGameSystemFixture("index.gst"));
        host.catalogue().setValue(test::loadCatalogueFixture("costs.cat"));
        host.populateSharedSelectionEntries(true);
    }

    // The id must be one of the shared entries, since the found iterator is dereferenced directly.
    Shared<SelectionEntry> entry(const QString &id)
    {
        const auto &entries = *host.sharedSelectionEntries;
        return *std::find_if(entries.begin(), entries.end(), [&id](const auto &e) { return e->id == id; });
    }
};

// Renders each cost as name=value so that a list of costs compares as plain strings.
QStringList texts(const SharedList<Cost> &costs)
{
    QStringList result;
    for (const auto &cost : costs)
        result << cost->name + u'=' + cost->value;
    return result;
}

TEST(CostsTest, PointsTypeAndCostFields)
{
    CostsFixture f;
    auto &rules = f.host.rules();
    EXPECT_EQ(rules.ptsTypeId(), u"pts-id");
    // While the game system is loaded, both ids below are cost type fields; an empty id and
    // "hidden" are not.
    EXPECT_TRUE(rules.isCostTypeField(u"51b2-306e-1021-d207"_qs));
    EXPECT_TRUE(rules.isCostTypeField(u"cp-id"_qs));
    EXPECT_FALSE(rules.isCostTypeField(QString()));
    EXPECT_FALSE(rules.isCostTypeField(u"hidden"_qs));
    // Clearing the game system makes ptsTypeId fall back to a fixed id and stops cp-id from
    // counting as a cost field.
    f.host.gameSystem().setValue(nullptr);
    EXPECT_EQ(rules.ptsTypeId(), u"51b2-306e-1021-d207");
    EXPECT_FALSE(rules.isCostTypeField(u"cp-id"_qs));
}

TEST(CostsTest, CostLinkOfATarget)
{
    CostsFixture f;
    auto &rules = f.host.rules();
    // Among the fixture entries, links-diff and links-none give no link, and links-same gives its
    // link s1. A target id with no match gives none.
    EXPECT_EQ(rules.findCostLinkByTargetId(*f.entry(u"links-diff"_qs), u"target"_qs), nullptr);
    const auto same = rules.findCostLinkByTargetId(*f.entry(u"links-same"_qs), u"target"_qs);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->id, u"s1");
    EXPECT_EQ(rules.findCostLinkByTargetId(*f.entry(u"links-none"_qs), u"target"_qs), nullptr);
    EXPECT_EQ(rules.findCostLinkByTargetId(*f.entry(u"links-same"_qs), u"other"_qs), nullptr);

    SharedList<EntryLink> links;
    // The links are appended to the given list, and for this entry exactly one link, sg-link,
    // matches.
    rules.collectLinksByTargetId(*f.entry(u"two-group-links"_qs), u"target"_qs, links);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]->id, u"sg-link");
}

TEST(CostsTest, DisplayCostsWithMandatoryChildren)
{
    CostsFixture f;
    auto &rules = f.host.rules();
    const Selection &none = RulesEngine::placeholderSelection();
    EXPECT_EQ(texts(rules.aggregateEntryCostsForDisplay(*f.entry(u"example"_qs), none)),
              QStringList{u"pts=26"_qs});
    // 7.5 + 3 x 0.5; the force-scoped minimum and the hidden child add nothing.
    EXPECT_EQ(texts(rules.aggregateEntryCostsForDisplay(*f.entry(u"variants"_qs), none)),
              QStringList{u"pts=9"_qs});
    // Without the mandatory children, only the entry's own 7.5 is left.
    EXPECT_EQ(texts(rules.effectiveEntryCostsForDisplay(*f.entry(u"variants"_qs))),
              QStringList{u"pts=7.5"_qs});
    // Points modifiers are left out; another cost type is applied.
    EXPECT_EQ(texts(rules.aggregateEntryCostsForDisplay(*f.entry(u"cp-mod"_qs), none)),
              (QStringList{u"pts=10"_qs, u"CP=3"_qs}));
    // Whole values print without a fraction, others keep their fraction, and negatives keep the
    // sign.
    EXPECT_EQ(RulesEngine::formatDisplayValue(15.0), u"15");
    EXPECT_EQ(RulesEngine::formatDisplayValue(7.5), u"7.5");
    EXPECT_EQ(RulesEngine::formatDisplayValue(-2), u"-2");
}

TEST(CostsTest, CostModifierTypes)
{
    CostsFixture f;
    auto &rules = f.host.rules();
    SelectionEntry entry;
    // The entry's own points cost of 10. The divide cases below work from this value rather than
    // from the selection's start value.
    entry.costs = SharedList<Cost>{std::make_shared<Cost>(Cost{u"pts"_qs, u"pts-id"_qs, u"10"_qs})};
    struct Case
    {
        const char16_t *type;
        const char16_t *value;
        const char16_t *start;
        const char16_t *expected;
    };
    // Worked results: increment 10.5 + 5 = 15.5 shows as 16, and multiply 5 x 1.5 = 7.5 shows as
    // 8. Set keeps any text. A non-numeric factor, divide by 0 and append leave the start value.
    // Divide gives 10 / 4 = 2.5 and 10 / 1 = "10.0", whatever the start value.
    const Case cases[] = {
        {u"set", u"abc", u"10", u"abc"},          {u"increment", u"5", u"10.5", u"16"},
        {u"decrement", u"3", u"10", u"7"},        {u"multiply", u"1.5", u"5", u"8"},
        {u"multiply", u"x", u"5", u"5"},          {u"divide", u"4", u"99", u"2.5"},
        {u"divide", u"1", u"3", u"10.0"},         {u"divide", u"0", u"3", u"3"},
        {u"append", u"1", u"3", u"3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.type).toStdString());
        // A fresh selection each pass keeps one case's result from feeding the next.
        Selection selection(u"s"_qs, u"s"_qs, u"e"_qs, 1);
        selection.costs = SharedList<Cost>{
            std::make_shared<Cost>(Cost{u"pts"_qs, u"pts-id"_qs, QString::fromUtf16(c.start)})};
        Modifier modifier;
        modifier.type = QString::fromUtf16(c.type);
        modifier.field = u"pts-id"_qs;
        modifier.value = QString::fromUtf16(c.value);
        rules.handlePointsModifier(selection, modifier, entry);
        EXPECT_EQ(selection.costs->front()->value, QString::fromUtf16(c.expected));
    }
    Selection bare(u"s"_qs, u"s"_qs, u"e"_qs, 1);
    Modifier add;
    add.type = u"increment"_qs;
    add.field = u"cp-id"_qs;
    add.value = u"2"_qs;
    // A selection with no costs ends up with one pts cost of 2, although the modifier names cp-id.
    rules.handlePointsModifier(bare, add, entry);
    EXPECT_EQ(texts(*bare.costs), QStringList{u"pts=2"_qs});
}

} // namespace
} // namespace kestrine
