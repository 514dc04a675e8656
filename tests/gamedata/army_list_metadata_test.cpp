/*
 * Tests the list metadata row, its sorting and search, and list id extraction. fromArmyList fills
 * a row from an ArmyList, reading the force and its detachment selection when present; toJson
 * writes the fields in a fixed order with null for unset ones; copyWith changes only the fields
 * given. ArmyListSort compares rows by a named key and filters them by a query.
 */
#include "gamedata/army_list.h"
#include "gamedata/army_list_metadata.h"
#include "gamedata/army_list_sort.h"
#include "gamedata/list_utils.h"

#include "fake_list_rules_services.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// A row whose id and name are both the given text, with only points set beyond that.
ArmyListMetadata row(const char *name, qint64 points = 0)
{
    ArmyListMetadata r;
    r.id = QString::fromUtf8(name);
    r.name = QString::fromUtf8(name);
    r.points = points;
    return r;
}

TEST(ArmyListMetadata, FromArmyListAndJson)
{
    ScopedServices services;
    test::FakeListRulesServices::install();
    // The cost limit text " 1999.5 " is trimmed and rounded, giving a points limit of 2000.
    ArmyList list({.id = QStringLiteral("l"), .name = QStringLiteral("N"),
                   .gameSystemId = QStringLiteral("sys"),
                   .costLimits = {{QStringLiteral("c"), QStringLiteral("pts"), QStringLiteral(" 1999.5 ")}},
                   .catalogue = QStringLiteral("Cat"), .points = 10});
    // Without a force there is nothing to take the force name or detachments from.
    const ArmyListMetadata empty = ArmyListMetadata::fromArmyList(list);
    EXPECT_FALSE(empty.forceName.has_value());
    EXPECT_FALSE(empty.detachment.has_value());
    EXPECT_FALSE(empty.detachments.has_value());
    EXPECT_EQ(empty.pointsLimit, 2000);

    // A "Detachment" selection with two children: the first child's name becomes the detachment,
    // and all names joined by ", " become detachments.
    auto force = std::make_shared<Force>();
    force->name = QStringLiteral("Army Roster");
    auto detachment = std::make_shared<Selection>(QStringLiteral("d"), QStringLiteral("Detachment"),
                                                  QString(), 1);
    for (const char *name : {"Gladius Task Force", "Ironstorm Spearhead"})
        detachment->children().push_back(
            std::make_shared<Selection>(QString(), QString::fromUtf8(name), QString(), 1));
    force->selections.push_back(detachment);
    list.appendForce(force);
    ArmyListMetadata full = ArmyListMetadata::fromArmyList(list);
    EXPECT_EQ(full.forceName, u"Army Roster");
    EXPECT_EQ(full.detachment, u"Gladius Task Force");
    EXPECT_EQ(full.detachments, u"Gladius Task Force, Ironstorm Spearhead");

    full.lastModified = Timestamp::utc(Micros(1'700'000'000'123'000));
    // The last modified time is written in UTC with milliseconds; unset disposition and frozenAt
    // come out as null.
    EXPECT_EQ(dumpCompact(full.toJson()),
              uR"({"id":"l","name":"N","catalogue":"Cat","gameSystemName":"","gameSystemId":"sys","points":10,"detachment":"Gladius Task Force","detachments":"Gladius Task Force, Ironstorm Spearhead","disposition":null,"pointsLimit":2000,"frozenAt":null,"forceName":"Army Roster","lastModified":"2023-11-14T22:13:20.123Z"})");
}

TEST(ArmyListMetadata, CopyWithCarriesLimitAndFreeze)
{
    ArmyListMetadata r = row("a");
    r.pointsLimit = 1000;
    r.frozenAt = QStringLiteral("2026-01-01T00:00:00Z");
    // Fields not named keep their values, so the limit and the freeze carry over.
    const ArmyListMetadata copy = r.copyWith({.name = QStringLiteral("b"), .detachment = std::optional<QString>()});
    EXPECT_EQ(copy.name, u"b");
    EXPECT_EQ(copy.pointsLimit, 1000);
    EXPECT_TRUE(copy.isFrozen());
}

TEST(ArmyListSort, Compare)
{
    ArmyListMetadata big = row("Zed", 2000);
    ArmyListMetadata small = row("alpha", 1000);
    // With the third argument false larger points come first; true reverses that.
    EXPECT_LT(ArmyListSort::compare(big, small, false, QStringLiteral("points")), 0);
    EXPECT_GT(ArmyListSort::compare(big, small, true, QStringLiteral("points")), 0);
    // Equal keys fall back to the names, ascending in both directions.
    ArmyListMetadata tie = row("beta", 2000);
    // The name fallback ignores case: "beta" sorts before "Zed" although 'Z' comes before 'b' in
    // code order.
    EXPECT_LT(ArmyListSort::compare(tie, big, false, QStringLiteral("points")), 0);
    EXPECT_LT(ArmyListSort::compare(tie, big, true, QStringLiteral("points")), 0);
    EXPECT_LT(ArmyListSort::compare(small, big, true, QStringLiteral("unknown")), 0);

    ArmyListMetadata dated = row("a");
    dated.lastModified = Timestamp::utc(Micros(5));
    ArmyListMetadata undated = row("b");
    // A row without a date sorts as the oldest.
    EXPECT_LT(ArmyListSort::compare(undated, dated, true, QStringLiteral("lastModified")), 0);
    EXPECT_GT(ArmyListSort::compare(undated, dated, false, QStringLiteral("lastModified")), 0);

    ArmyListMetadata grand = row("x");
    grand.catalogue = QStringLiteral("Imperium - Space Marines");
    ArmyListMetadata plain = row("y");
    plain.catalogue = QStringLiteral("Orks");
    // Faction order does not follow the whole catalogue name: "Orks" comes before "Imperium -
    // Space Marines" ascending, the reverse of a plain comparison.
    EXPECT_LT(ArmyListSort::compare(plain, grand, true, QStringLiteral("faction")), 0);
}

TEST(ArmyListSort, MatchesQuery)
{
    ArmyListMetadata r = row("Alpha Strike");
    r.catalogue = QStringLiteral("Imperium - Space Marines");
    r.detachment = QStringLiteral("Gladius");
    r.detachments = QStringLiteral("Gladius, Ironstorm Spearhead");
    // An empty query matches everything. The name, the detachment list and the "Space Marines"
    // part of the catalogue are searched in lower case, while "Imperium" is not searched.
    EXPECT_TRUE(ArmyListSort::matchesQuery(r, QString()));
    EXPECT_TRUE(ArmyListSort::matchesQuery(r, QStringLiteral("alpha")));
    EXPECT_TRUE(ArmyListSort::matchesQuery(r, QStringLiteral("space")));
    EXPECT_FALSE(ArmyListSort::matchesQuery(r, QStringLiteral("imperium")));
    EXPECT_TRUE(ArmyListSort::matchesQuery(r, QStringLiteral("ironstorm")));
    EXPECT_FALSE(ArmyListSort::matchesQuery(r, QStringLiteral("Alpha"))) << "query used as given";
}

TEST(ListUtils, ExtractListIdFromUrl)
{
    const QString host = QStringLiteral("share.example.org");
    // Blanks are trimmed; with the share host the id after /l/ is kept without the query, a bare
    // id is returned as is, a URL ending in a slash yields an empty id, and other text yields its
    // last path segment.
    EXPECT_EQ(extractListIdFromUrl(QStringLiteral(" https://share.example.org/l/abc123?x=1 "), host),
              u"abc123");
    EXPECT_EQ(extractListIdFromUrl(QStringLiteral("  abc123 "), host), u"abc123");
    EXPECT_EQ(extractListIdFromUrl(QStringLiteral("https://elsewhere.org/lists/"), host), u"");
    EXPECT_EQ(extractListIdFromUrl(QStringLiteral("a/b/c"), host), u"c");
}

} // namespace
} // namespace kestrine
