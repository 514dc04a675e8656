/*
 * Checks the three-way folder merge, where mergeFolders takes base, ours and theirs lists and
 * returns the merged folders plus per-category stats. It also covers the order-insensitive
 * fingerprint and the Folder JSON and list helpers. The helpers below build plain folders,
 * deletion markers and id lists, so each case spells out only the fields it varies.
 */
#include "gamedata/folder_merge.h"

#include "support/manual_clock.h"

#include "foundation/errors.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using folder_merge::foldersFingerprint;
using folder_merge::mergeFolders;

Folder folder(const char *id, const char *name, QStringList ids = {})
{
    Folder f;
    f.id = QString::fromUtf8(id);
    f.name = QString::fromUtf8(name);
    f.armyListIds = ids;
    return f;
}

// A deletion marker is an ordinary folder whose deletedAt holds the given microseconds, which is
// what isDeletionMarker is expected to report.
Folder marker(const char *id, const char *name, qint64 micros)
{
    Folder f = folder(id, name);
    f.deletedAt = Timestamp::utc(Micros(micros));
    return f;
}

QStringList ids(std::initializer_list<const char *> values)
{
    QStringList out;
    for (const char *v : values)
        out.append(QString::fromUtf8(v));
    return out;
}

TEST(FolderMerge, DeletionWinsOverARenameOnTheServer)
{
    // The clock override makes the deletion stamp predictable: a folder dropped by ours gets
    // deletedAt equal to the clock's current time, 1'800'000'000'000'000 micros here.
    test::ManualClock clock(Micros(1'800'000'000'000'000));
    ScopedClockOverride override(clock);
    // Base has "f", ours lacks it and theirs renamed it. The result keeps theirs' new name but
    // still carries the deletion, counted once in stats.deleted.
    const auto result = mergeFolders({folder("f", "Old")}, {}, {folder("f", "New")});
    ASSERT_EQ(result.folders.size(), 1u);
    EXPECT_EQ(result.folders[0].name, u"New");
    EXPECT_EQ(result.folders[0].deletedAt, Timestamp::utc(Micros(1'800'000'000'000'000)));
    EXPECT_EQ(result.stats.deleted, 1);

    // With markers on both sides the result keeps 5, which is both ours' stamp and the earlier
    // one, rather than theirs' 9.
    const auto both = mergeFolders({}, {marker("m", "M", 5)}, {marker("m", "M", 9)});
    EXPECT_EQ(both.folders[0].deletedAt, Timestamp::utc(Micros(5)));
    EXPECT_EQ(both.stats.deleted, 1);

    // A base folder missing from both sides comes back as a marker rather than vanishing from the
    // result.
    const auto gone = mergeFolders({folder("g", "G")}, {}, {});
    EXPECT_TRUE(gone.folders[0].isDeletionMarker());
}

TEST(FolderMerge, Names)
{
    struct Case
    {
        const char *label;
        std::optional<const char *> base;
        const char *ours;
        const char *theirs;
        const char *expected;
        int conflicts;
    };
    // Theirs wins a real conflict, and a one-sided change is taken from the side that made it.
    // With no base, any difference counts as a conflict, and the folder is counted in addedOurs
    // even though both sides hold it.
    const Case cases[] = {
        {"both changed differently", "A", "B", "C", "C", 1},
        {"only ours changed", "A", "B", "A", "B", 0},
        {"both changed alike", "A", "B", "B", "B", 0},
        {"no base, different", std::nullopt, "X", "Y", "Y", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<Folder> base;
        if (c.base)
            base.push_back(folder("f", *c.base));
        const auto result = mergeFolders(base, {folder("f", c.ours)}, {folder("f", c.theirs)});
        EXPECT_EQ(result.folders[0].name, QString::fromUtf8(c.expected));
        EXPECT_EQ(result.stats.conflicts, c.conflicts);
        EXPECT_EQ(result.stats.addedOurs, c.base ? 0 : 1);
    }
}

TEST(FolderMerge, Membership)
{
    const auto result = mergeFolders({folder("f", "F", ids({"1", "2", "3"}))},
                                     {folder("f", "F", ids({"1", "3", "4"}))},
                                     {folder("f", "F", ids({"2", "1", "3", "5"}))});
    // The result keeps ours' order 1,3,4 and appends theirs' new 5. Id 2 stays out because ours
    // removed it and theirs merely kept it.
    EXPECT_EQ(result.folders[0].armyListIds, ids({"1", "3", "4", "5"}));
    // The count matches a per-side tally: ours removes 2 and adds 4, and theirs adds 5, giving 3.
    // In the next case both sides add 9, giving 2, although the merged list gains only one id.
    EXPECT_EQ(result.stats.membershipChanges, 3);

    const auto same = mergeFolders({folder("f", "F", ids({"1"}))},
                                   {folder("f", "F", ids({"1", "9"}))},
                                   {folder("f", "F", ids({"9", "1"}))});
    EXPECT_EQ(same.folders[0].armyListIds, ids({"1", "9"}));
    EXPECT_EQ(same.stats.membershipChanges, 2);

    Folder noList = folder("f", "F");
    noList.armyListIds.reset();
    // armyListIds is optional. When ours has no list at all, the merged list is theirs' {1,2}.
    const auto absent = mergeFolders({folder("f", "F", ids({"1"}))}, {noList},
                                     {folder("f", "F", ids({"1", "2"}))});
    EXPECT_EQ(absent.folders[0].armyListIds, ids({"1", "2"}));
}

TEST(FolderMerge, OrderAndAdditions)
{
    const std::vector<Folder> sides{folder("a", "A"), folder("b", "B")};
    const auto equal = mergeFolders({}, sides, sides);
    EXPECT_EQ(equal.folders.size(), 2u);
    EXPECT_EQ(equal.stats.addedOurs, 2);
    EXPECT_EQ(equal.stats.conflicts, 0);

    // Folders from base come first, then those added only by ours, then those added only by
    // theirs, giving b, o, t.
    const auto mixed = mergeFolders({folder("b", "B")}, {folder("o", "O"), folder("b", "B")},
                                    {folder("t", "T"), folder("b", "B")});
    ASSERT_EQ(mixed.folders.size(), 3u);
    EXPECT_EQ(mixed.folders[0].id, u"b");
    EXPECT_EQ(mixed.folders[1].id, u"o");
    EXPECT_EQ(mixed.folders[2].id, u"t");
    EXPECT_EQ(mixed.stats.addedOurs, 1);
    EXPECT_EQ(mixed.stats.addedTheirs, 1);
    // The stats map is ordered, with "conflicts" as its fifth entry.
    EXPECT_EQ(mixed.stats.toMap()[4].first, u"conflicts");
}

TEST(FolderMerge, Fingerprint)
{
    EXPECT_EQ(foldersFingerprint({}), u"");
    const Folder a = folder("a", "A", ids({"1", "2"}));
    const Folder b = folder("b", "B");
    // Folders are sorted by id, each written as id|name|comma-joined list ids followed by ";".
    // Input order does not matter, but order inside a list does.
    EXPECT_EQ(foldersFingerprint({b, a}), u"a|A|1,2;b|B|;");
    EXPECT_EQ(foldersFingerprint({a, b}), foldersFingerprint({b, a}));
    EXPECT_NE(foldersFingerprint({folder("a", "A", ids({"2", "1"}))}), foldersFingerprint({a}));
    // A deletion marker collapses to "~", its id and "|", with no name or list ids.
    EXPECT_EQ(foldersFingerprint({marker("m", "M", 1)}), u"~m|");
}

TEST(Folder, JsonAndListOperations)
{
    // An unparseable createdAt becomes an absent value instead of failing the parse, while
    // deletedAt keeps millisecond precision.
    Folder f = Folder::fromJson(parseJson(QByteArray(
        R"({"id":"f","name":"N","armyListIds":["a","b","c"],"createdAt":"nonsense","deletedAt":"2026-01-02T03:04:05.006Z"})")));
    EXPECT_FALSE(f.createdAt.has_value());
    EXPECT_EQ(f.deletedAt->toIsoString(), u"2026-01-02T03:04:05.006Z");
    // toJson writes keys in a fixed order and omits createdAt when it is absent.
    EXPECT_EQ(dumpCompact(f.toJson()),
              uR"({"id":"f","name":"N","armyListIds":["a","b","c"],"deletedAt":"2026-01-02T03:04:05.006Z"})");
    // reorderList moves "a" to index 2, so {a,b,c} becomes {b,c,a}.
    f.reorderList(QStringLiteral("a"), 2);
    EXPECT_EQ(f.armyListIds, ids({"b", "c", "a"}));
    // Adding an id that is already present leaves the list unchanged, so after removing "c" the
    // list is {b,a}.
    f.addArmyListId(QStringLiteral("b"));
    f.removeArmyListId(QStringLiteral("c"));
    EXPECT_EQ(f.armyListIds, ids({"b", "a"}));
    // A missing armyListIds key parses to an empty list, not to an absent one.
    EXPECT_EQ(Folder::fromJson(parseJson(QByteArray(R"({"id":"x","name":"y"})"))).armyListIds,
              QStringList{});
    // A missing name, a non-string id, a non-string list entry or a top-level array each raise
    // FormatError.
    for (const char *bad : {R"({"id":"x"})", R"({"id":1,"name":"y"})",
                            R"({"id":"x","name":"y","armyListIds":[1]})", "[]"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW((void)Folder::fromJson(parseJson(QByteArray(bad))), FormatError);
    }
}

} // namespace
} // namespace kestrine
