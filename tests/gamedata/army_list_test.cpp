/*
 * Checks ArmyList's counter and named-note maps, copyWith's handling of the freeze fields,
 * displayName and isFrozen, plus Force's removeSelection and fromEntry. Each ArmyList test starts
 * from makeList, changes the list through its methods and then reads the public optional maps
 * counters and notes directly. Together they pin down how names are cleaned and shortened, and the
 * rule that a map emptied by removals becomes absent rather than empty.
 */
#include "gamedata/army_list.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// Builds a fresh, unfrozen list with only id, name and game-system id set, so every test starts
// with counters and notes absent.
ArmyList makeList()
{
    return ArmyList({.id = QStringLiteral("l1"),
                     .name = QStringLiteral("My list"),
                     .gameSystemId = QStringLiteral("sys")});
}

TEST(ArmyList, CountersCreateCleanAndDisappear)
{
    ArmyList list = makeList();
    // Incrementing or decrementing an unknown name creates it from zero, so the map ends up with
    // CP at 1 and VP at -1.
    list.incrementCounter(QStringLiteral("CP"));
    list.decrementCounter(QStringLiteral("VP"));
    EXPECT_EQ(list.counters, (NamedCounters{{QStringLiteral("CP"), 1}, {QStringLiteral("VP"), -1}}));
    // Quotes, semicolons, braces, brackets, backslashes and angle-bracket tags are stripped from
    // counter names, so this name is stored as abcd.
    list.setCounter(QStringLiteral("\"a\";{b}[c]\\<i>d</i>"), 5);
    EXPECT_EQ(list.counters->value(QStringLiteral("abcd")), 5);
    // A 60-character name is kept as its first 50 characters, which the next check looks up.
    list.setCounter(QString(60, QLatin1Char('x')), 1);
    EXPECT_TRUE(list.counters->contains(QString(50, QLatin1Char('x'))));
    // Removing by the raw name leaves abcd in place, so callers must remove by the stored, cleaned
    // key.
    list.removeCounter(QStringLiteral("\"a\";{b}[c]\\<i>d</i>"));
    EXPECT_TRUE(list.counters->contains(QStringLiteral("abcd")));
    // Once the last counter is removed, the optional itself is reset rather than left holding an
    // empty map.
    for (const QString &name : list.counters->keys())
        list.removeCounter(name);
    EXPECT_FALSE(list.counters.has_value());
}

TEST(ArmyList, DuplicateCounterNamesCopies)
{
    ArmyList list = makeList();
    list.setCounter(QStringLiteral("CP"), 2);
    // Each duplicate of CP takes the next free name in the series CP Copy, CP Copy 1, CP Copy 2,
    // and the original keeps its value.
    for (int i = 0; i < 3; ++i)
        list.duplicateCounter(QStringLiteral("CP"));
    EXPECT_EQ(list.counters->keys(),
              (QStringList{QStringLiteral("CP"), QStringLiteral("CP Copy"),
                           QStringLiteral("CP Copy 1"), QStringLiteral("CP Copy 2")}));
    // Duplicating a name that is not present adds nothing, so the count stays at four.
    list.duplicateCounter(QStringLiteral("missing"));
    EXPECT_EQ(list.counters->size(), 4);
}

TEST(ArmyList, NamedNotesKeepLineBreaksAndSpaces)
{
    ArmyList list = makeList();
    // Note names are trimmed, but note bodies keep their leading and trailing spaces and their
    // line breaks.
    list.setNamedNote(QStringLiteral(" Plan "), QStringLiteral("  first\nsecond  "));
    EXPECT_EQ(list.notes->value(QStringLiteral("Plan")), u"  first\nsecond  ");
    // A 1200-character body is cut to 1000 characters.
    list.setNamedNote(QStringLiteral("Long"), QString(1200, QLatin1Char('t')));
    EXPECT_EQ(list.notes->value(QStringLiteral("Long")).size(), 1000);
    // Notes use the same Copy suffix as counters, and the body is copied unchanged.
    list.duplicateNamedNote(QStringLiteral("Plan"));
    EXPECT_EQ(list.notes->value(QStringLiteral("Plan Copy")), u"  first\nsecond  ");
    // Removing all three notes resets notes to absent, the same as for counters.
    list.removeNamedNote(QStringLiteral("Plan"));
    list.removeNamedNote(QStringLiteral("Plan Copy"));
    list.removeNamedNote(QStringLiteral("Long"));
    EXPECT_FALSE(list.notes.has_value());
}

TEST(ArmyList, CopyWithKeepsFreezeOnlyUnderTheSameId)
{
    ArmyList list = makeList();
    // These lines make the list frozen, with a stored qvForce, points and one force, before it is
    // copied.
    list.frozenAt = QStringLiteral("2026-01-01T00:00:00.000Z");
    list.qvForce = QStringLiteral("{}");
    list.points = 995;
    list.appendForce(std::make_shared<Force>());

    // Changing only the name keeps frozenAt, qvForce, points and the forces.
    const ArmyList same = list.copyWith({.name = QStringLiteral("Renamed")});
    EXPECT_EQ(same.frozenAt, list.frozenAt);
    EXPECT_EQ(same.qvForce, list.qvForce);
    EXPECT_EQ(same.points, 995);
    EXPECT_EQ(same.name, u"Renamed");
    EXPECT_EQ(same.forces().size(), 1u);
    // Passing the same id explicitly still counts as the same list, so the freeze stays.
    EXPECT_EQ(list.copyWith({.id = QStringLiteral("l1")}).frozenAt, list.frozenAt);

    // A different id drops frozenAt and qvForce, so the copy is no longer frozen.
    const ArmyList other = list.copyWith({.id = QStringLiteral("l2")});
    EXPECT_FALSE(other.frozenAt.has_value());
    EXPECT_FALSE(other.qvForce.has_value());
    EXPECT_FALSE(other.isFrozen());
}

TEST(ArmyList, DisplayNameAndFrozenFlag)
{
    ArmyList list = makeList();
    // Only the exact-case Homebrew tag in the catalogue name adds [HB]; the lowercase tag below
    // adds nothing.
    list.catalogue = QStringLiteral("Orks [Homebrew]");
    EXPECT_EQ(list.displayName(), u"My list [HB]");
    list.catalogue = QStringLiteral("Orks [homebrew]");
    EXPECT_EQ(list.displayName(), u"My list");
    // An empty but present frozenAt does not count as frozen, so isFrozen depends on the text and
    // not only on whether the optional is set.
    list.frozenAt = QString();
    EXPECT_FALSE(list.isFrozen());
}

TEST(Force, RemoveSelectionRemovesThatNodeOnly)
{
    Force force;
    // Both selections are built with the same arguments but are separate objects, so removal has
    // to match by pointer.
    auto a = std::make_shared<Selection>(QStringLiteral("a"), QString(), QString(), 1);
    auto b = std::make_shared<Selection>(QStringLiteral("a"), QString(), QString(), 1);
    force.selections = {a, b};
    // Removing b leaves a in place, which shows the match is by pointer identity and not by equal
    // fields.
    force.removeSelection(b);
    ASSERT_EQ(force.selections.size(), 1u);
    EXPECT_EQ(force.selections[0], a);
    // Removing a pointer that is no longer present changes nothing.
    force.removeSelection(b);
    EXPECT_EQ(force.selections.size(), 1u);
}

} // namespace
} // namespace kestrine

#include "gamedata/game_system.h"

namespace kestrine {
namespace {

TEST(Force, FromEntryCopiesTheCategoryLinks)
{
    ForceEntry entry;
    entry.id = QStringLiteral("bb9d-299a-ed60-2d8a");
    entry.name = QStringLiteral("Army Roster");
    entry.categoryLinks.push_back(std::make_shared<const CategoryLink>(
        CategoryLink{QStringLiteral("target"), QStringLiteral("link"), true, QStringLiteral("HQ")}));
    // fromEntry takes id and name from the entry and the catalogue name from its second argument,
    // leaves catalogueId empty and starts with no selections.
    const auto force = Force::fromEntry(entry, QStringLiteral("Space Marines"));
    EXPECT_EQ(force->id, u"bb9d-299a-ed60-2d8a");
    EXPECT_EQ(force->name, u"Army Roster");
    EXPECT_EQ(force->catalogueId, u"");
    EXPECT_EQ(force->catalogueName, u"Space Marines");
    EXPECT_TRUE(force->selections.empty());
    // The link's target id becomes the category's entryId, and its primary flag is kept.
    ASSERT_EQ(force->categories.size(), 1u);
    EXPECT_EQ(force->categories[0].entryId, u"target");
    EXPECT_TRUE(force->categories[0].primary);
}

} // namespace
} // namespace kestrine
