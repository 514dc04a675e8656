/*
 * Tests RosterCategories against entries placed directly in the controller's
 * selectionEntriesFromLinks. Each entry is built by a helper that gives it one primary link to a
 * single category and a points cost. One test checks how a category's entries are filtered,
 * deduplicated and ordered. The other checks that the cost search walks down into child entries.
 */
#include "editor_fixture.h"

#include "editor/roster_categories.h"

namespace kestrine::test {
namespace {

const QString kCategory = QStringLiteral("cat-troops");

// Builds a "unit" entry with a single primary category link to kCategory and one "pts" cost of the
// given value; children replace its selection entries only when some are given.
Shared<SelectionEntry> entry(const QString &id, const QString &name, const QString &points = QStringLiteral("0"),
                             SharedList<SelectionEntry> children = {})
{
    auto made = std::make_shared<SelectionEntry>();
    made->id = id;
    made->name = name;
    made->type = QStringLiteral("unit");
    auto link = std::make_shared<CategoryLink>();
    link->targetId = kCategory;
    // The link id is derived from the entry id, so every built entry's link is distinct.
    link->id = id + QStringLiteral("-link");
    link->primary = true;
    made->categoryLinks = SharedList<CategoryLink>{link};
    made->costs = SharedList<Cost>{std::make_shared<Cost>(Cost{QStringLiteral("pts"), QStringLiteral("type-pts"), points})};
    if (!children.empty())
        made->selectionEntries = std::move(children);
    return made;
}

class RosterCategoriesTest : public EditorFixture
{
};

TEST_F(RosterCategoriesTest, CategoryEntriesAreDedupedByNameSortedByCodesAndKeepOneDetachment)
{
    AppController &app = makeLoadedController();
    app.armyList().setValue(plainList(u"l"_qs, u"L"_qs));
    auto category = std::make_shared<CategoryEntry>();
    category->id = kCategory;
    category->name = u"Troops"_qs;
    // Traced against the expectation: "Show Legends" and the unnamed entry drop out, the second
    // "Alpha" (id 4) replaces the first, and of the three detachments only id 5 survives.
    app.selectionEntriesFromLinks = {entry(u"1"_qs, u"beta"_qs),
                                     entry(u"2"_qs, u"Alpha"_qs),
                                     entry(u"3"_qs, u"Zeta"_qs),
                                     entry(u"4"_qs, u"Alpha"_qs),
                                     entry(u"5"_qs, u"First Detachment"_qs),
                                     entry(u"6"_qs, u"Second Detachment"_qs),
                                     entry(u"7"_qs, u"First Detachment"_qs),
                                     entry(u"8"_qs, u"Show Legends"_qs),
                                     entry(u"9"_qs, QString())};
    RosterCategories categories(app);
    QStringList names, ids;
    for (const auto &found : categories.selectionEntriesForCategory(*category)) {
        names << found->name;
        ids << found->id;
    }
    // "beta" comes after "Zeta" because the ordering compares character codes, and lowercase
    // letters follow uppercase ones.
    EXPECT_EQ(names, (QStringList{u"Alpha"_qs, u"First Detachment"_qs, u"Zeta"_qs, u"beta"_qs}));
    // A later entry of the same name wins; a later detachment never does.
    EXPECT_EQ(ids, (QStringList{u"4"_qs, u"5"_qs, u"3"_qs, u"1"_qs}));
}

TEST_F(RosterCategoriesTest, PointsComeFromTheFirstCostedLevel)
{
    AppController &app = makeLoadedController();
    app.armyList().setValue(plainList(u"l"_qs, u"L"_qs));
    RosterCategories categories(app);
    // The parent and its first child both cost 0, so the search must go down to the second child
    // to find 35.
    const auto parent = entry(u"p"_qs, u"Parent"_qs, u"0"_qs, {entry(u"c0"_qs, u"Free"_qs), entry(u"c1"_qs, u"Paid"_qs, u"35"_qs)});
    EXPECT_EQ(categories.findCostRecursively(*parent).value, u"35");
    // With a zero cost and no children, the search falls back to "0".
    EXPECT_EQ(categories.findCostRecursively(*entry(u"n"_qs, u"None"_qs)).value, u"0");
}

} // namespace
} // namespace kestrine::test
