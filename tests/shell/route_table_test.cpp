/*
 * Checks the route tables that map route names to pages for each navigator. The tests cover which
 * names each table holds, which table each navigator index selects, and how resolve turns a name
 * and arguments into a built route, no route, or a StateError. They also cover the argument
 * fallback fed by recordArguments, which is process-wide, so the test that records arguments
 * clears them again. The last test covers the three readers in route_args.
 */
#include "foundation/errors.h"
#include "shell/route_args.h"
#include "shell/route_names.h"
#include "shell/route_table.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

TEST(RouteTable, TheRootTableHasItsThirtyFourPagesAndTheTabsTheirOwn)
{
    // The root table holds exactly 34 names. Tab tables are not copies of it: Build lacks home,
    // and only Reference has referenceSecondaryMissions.
    EXPECT_EQ(RouteTable::names(RouteTableId::Root).size(), 34);
    EXPECT_FALSE(RouteTable::has(RouteTableId::Build, routes::home));
    EXPECT_FALSE(RouteTable::has(RouteTableId::Root, routes::referenceSecondaryMissions));
    EXPECT_FALSE(RouteTable::has(RouteTableId::Root, routes::referenceChapterApproved));
    EXPECT_TRUE(RouteTable::has(RouteTableId::Reference, routes::referenceSecondaryMissions));
    EXPECT_TRUE(RouteTable::has(RouteTableId::Play, routes::referenceMissions));
    EXPECT_FALSE(RouteTable::has(RouteTableId::Play, routes::reference));
    EXPECT_TRUE(RouteTable::has(RouteTableId::Profile, routes::settings));
    EXPECT_FALSE(RouteTable::has(RouteTableId::Reference, routes::settings));
    // forNavigator maps navigator index 5 to Build, 6 to Play and 0 to Root.
    EXPECT_EQ(RouteTable::forNavigator(5), RouteTableId::Build);
    EXPECT_EQ(RouteTable::forNavigator(6), RouteTableId::Play);
    EXPECT_EQ(RouteTable::forNavigator(0), RouteTableId::Root);
}

TEST(RouteTable, TabArgumentRulesDecideWhetherARouteIsBuilt)
{
    // Each row gives a table, a route, its arguments and whether resolve should return a route.
    // The faction route with no arguments is built in Root but not in the Reference tab, so
    // whether arguments are needed depends on the table.
    struct Case
    {
        const char *label;
        RouteTableId table;
        QString name;
        QVariant arguments;
        bool built;
    };
    // A default QVariant is invalid, which these cases use for a push with no arguments at all.
    const QVariant none;
    const Case cases[] = {
        {"faction without a name, root", RouteTableId::Root, routes::referenceFaction, none, true},
        {"faction without a name, tab", RouteTableId::Reference, routes::referenceFaction, none, false},
        {"faction by text", RouteTableId::Reference, routes::referenceFaction, QVariant(u"Orks"_s), true},
        {"detachment by text", RouteTableId::Build, routes::referenceDetachment, QVariant(u"Waaagh"_s), true},
        {"detachment with an empty name", RouteTableId::Build, routes::referenceDetachment,
         QVariantMap{{u"detachmentName"_s, u""_s}}, false},
        {"unit missing", RouteTableId::Profile, routes::referenceUnit, QVariantMap{}, false},
        {"profile with a user id", RouteTableId::Profile, routes::publicProfileView,
         QVariantMap{{u"userId"_s, u"u1"_s}, {u"username"_s, u"ann"_s}}, true},
        {"profile with an empty id", RouteTableId::Profile, routes::publicProfileView,
         QVariantMap{{u"userId"_s, u""_s}}, false},
        {"profile with a numeric username", RouteTableId::Profile, routes::publicProfileView,
         QVariantMap{{u"userId"_s, u"u1"_s}, {u"username"_s, 3}}, false},
        {"unknown name", RouteTableId::Build, u"/nowhere"_s, none, false},
    };
    // SCOPED_TRACE adds the row's label to any failure inside the loop, so the failing case is
    // named in the output.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(RouteTable::resolve(c.table, c.name, c.arguments).has_value(), c.built);
    }
}

TEST(RouteTable, RequiredArgumentsOfTheWrongKindAreErrors)
{
    // Unlike the cases above, where missing arguments only gave no route, these throw StateError.
    // Examples are an empty argument for homebrewPack, text for referenceCoreRules, and an empty
    // map for referenceUnit in Root.
    EXPECT_THROW((void)RouteTable::resolve(RouteTableId::Root, routes::homebrewPack, {}), StateError);
    EXPECT_THROW((void)RouteTable::resolve(RouteTableId::Build, routes::homebrewUnit, {}), StateError);
    EXPECT_THROW((void)RouteTable::resolve(RouteTableId::Root, routes::referenceCoreRules, QVariant(u"x"_s)),
                 StateError);
    EXPECT_THROW((void)RouteTable::resolve(RouteTableId::Root, routes::referenceUnit, QVariantMap{}),
                 StateError);
    // No arguments read as an empty map.
    const auto coreRules = RouteTable::resolve(RouteTableId::Reference, routes::referenceCoreRules, {});
    // ASSERT stops the test before the empty optional would be dereferenced.
    ASSERT_TRUE(coreRules);
    EXPECT_EQ(coreRules->arguments, QVariant(QVariantMap()));
}

// Recorded arguments are used by a Play-tab teamEventStats push that has none of its own. Root
// pages and mathhammer keep an invalid QVariant instead.
TEST(RouteTable, TabPagesFallBackToTheCurrentArgumentsOnlyWhereTheirRouteSaysSo)
{
    const QVariantMap current{{u"eventId"_s, 42}};
    RouteTable::recordArguments(current);
    const auto stats = RouteTable::resolve(RouteTableId::Play, routes::teamEventStats, {});
    EXPECT_EQ(stats->arguments, QVariant(current));
    // textWithDefault turns the recorded number 42 into the text "42".
    EXPECT_EQ(route_args::textWithDefault(stats->arguments, u"eventId"_s), u"42"_s);
    const auto rootStats = RouteTable::resolve(RouteTableId::Root, routes::teamEventStats, {});
    EXPECT_FALSE(rootStats->arguments.isValid()) << "root pages read their own arguments";
    const auto mathhammer = RouteTable::resolve(RouteTableId::Play, routes::mathhammer, {});
    EXPECT_FALSE(mathhammer->arguments.isValid()) << "own arguments only";
    // The recorded arguments would otherwise outlive this test and feed later pushes.
    RouteTable::recordArguments({});
}

TEST(RouteArgs, TheThreeReadingRules)
{
    const QVariantMap map{{u"text"_s, u"a"_s}, {u"number"_s, 7}};
    // optionalText gives text only for a string value under that key of a map. A number, a missing
    // key, or a bare string in place of a map all give nullopt.
    EXPECT_EQ(route_args::optionalText(map, u"text"_s), u"a"_s);
    EXPECT_EQ(route_args::optionalText(map, u"number"_s), std::nullopt);
    EXPECT_EQ(route_args::optionalText(map, u"absent"_s), std::nullopt);
    EXPECT_EQ(route_args::optionalText(QVariant(u"text"_s), u"text"_s), std::nullopt);
    // textWithDefault converts a number such as 7 to "7". It gives an empty string for a missing
    // key or for invalid arguments.
    EXPECT_EQ(route_args::textWithDefault(map, u"number"_s), u"7"_s);
    EXPECT_EQ(route_args::textWithDefault(map, u"absent"_s), u""_s);
    EXPECT_EQ(route_args::textWithDefault(QVariant(), u"text"_s), u""_s);
}

} // namespace
} // namespace kestrine
