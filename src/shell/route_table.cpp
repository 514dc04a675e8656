/*
 * Maps each route name to the tables that may open it and to the rules for its arguments, and
 * turns a table, a name and arguments into a RouteRequest. One static list of rows is built on
 * first use and searched by name. Each row holds a bit set of tables, a rule for falling back to
 * the recorded current arguments, an optional check that throws and an optional test that quietly
 * refuses in tabs. The current arguments sit in one process-wide variable that recordArguments
 * writes and resolve reads in tabs, so a tab lookup sees whatever was recorded before it.
 */
#include "shell/route_table.h"

#include "foundation/errors.h"
#include "shell/route_args.h"
#include "shell/route_names.h"

#include <QList>

#include <functional>

namespace kestrine {

namespace {

// One bit per table, so a row's membership is the OR of its tables; for example Root | Build is 3.
enum Tables : unsigned {
    Root = 1u << 0,
    Build = 1u << 1,
    Reference = 1u << 2,
    Play = 1u << 3,
    Profile = 1u << 4,
};

unsigned bitOf(RouteTableId table)
{
    switch (table) {
    case RouteTableId::Root:
        return Root;
    case RouteTableId::Build:
        return Build;
    case RouteTableId::Reference:
        return Reference;
    case RouteTableId::Play:
        return Play;
    case RouteTableId::Profile:
        return Profile;
    }
    // A value outside the enumerators maps to 0, which matches no row's bits, so has and resolve
    // treat the name as absent.
    return 0;
}

// Where a tab page takes its arguments from; root pages always read their own.
enum class Source { Own, OwnElseCurrent, OwnElseCurrentElseEmptyMap };

// Throws when arguments that the page cannot do without are missing or of the wrong kind.
using Require = std::function<void(const QString &name, const QVariant &arguments)>;
// False when a tab builds no route for the arguments.
using Accept = std::function<bool(const QVariant &arguments)>;

// One route's entry. A row that gives only the name and the tables reads its own arguments and has
// no checks.
struct Row
{
    QString name;
    unsigned tables;
    Source source = Source::Own;
    // Checked in the root table; tabs refuse through acceptInTab instead, unless strict.
    Require require;
    Accept acceptInTab;
    bool strict = false;
};

// An invalid QVariant and a null one both count as missing, so a default QVariant and a null value
// both fail.
bool present(const QVariant &value)
{
    return value.isValid() && !value.isNull();
}

void needArguments(const QString &name, const QVariant &arguments)
{
    if (!present(arguments))
        throw StateError(QStringLiteral("Route ") + name + QStringLiteral(" needs its arguments"));
}

void needMapOrNone(const QString &name, const QVariant &arguments)
{
    if (present(arguments) && !route_args::isMap(arguments))
        throw StateError(QStringLiteral("Route ") + name
                         + QStringLiteral(" needs a map of arguments"));
}

// A bare text argument is taken as the name itself; otherwise the key's text is used, or an empty
// string when optionalText gives none.
QString namedText(const QVariant &arguments, const QString &key)
{
    if (route_args::isText(arguments))
        return arguments.toString();
    return route_args::optionalText(arguments, key).value_or(QString());
}

// Bare text passes even when empty, while hasDetachmentName refuses an empty name in tabs.
void needDetachmentName(const QString &name, const QVariant &arguments)
{
    if (route_args::isText(arguments))
        return;
    if (!route_args::optionalText(arguments, QStringLiteral("detachmentName")))
        throw StateError(QStringLiteral("Route ") + name
                         + QStringLiteral(" needs a detachment name"));
}

// In a map only the presence of the "unit" key counts, whatever its value; any other present value
// is taken as the unit itself.
void needUnit(const QString &name, const QVariant &arguments)
{
    const bool unitGiven = route_args::isMap(arguments)
                               ? route_args::hasKey(arguments, QStringLiteral("unit"))
                               : present(arguments);
    if (!unitGiven)
        throw StateError(QStringLiteral("Route ") + name + QStringLiteral(" needs a unit"));
}

bool hasFactionName(const QVariant &arguments)
{
    return !namedText(arguments, QStringLiteral("factionName")).isEmpty();
}

bool hasDetachmentName(const QVariant &arguments)
{
    return !namedText(arguments, QStringLiteral("detachmentName")).isEmpty();
}

bool hasUnit(const QVariant &arguments)
{
    if (route_args::isMap(arguments))
        return route_args::hasKey(arguments, QStringLiteral("unit"));
    return present(arguments);
}

// Needs a map with a non-empty userId, and a username that is either missing or text; for example
// {userId: "u1", username: 5} is refused.
bool isProfileRequest(const QVariant &arguments)
{
    if (!route_args::isMap(arguments))
        return false;
    const QVariantMap map = arguments.toMap();
    const QVariant username = map.value(QStringLiteral("username"));
    if (present(username) && !route_args::isText(username))
        return false;
    return !route_args::optionalText(arguments, QStringLiteral("userId")).value_or(QString()).isEmpty();
}

// The lambda runs once, on the first call, through the function-local static, so every later call
// returns the same list and row addresses stay fixed.
const QList<Row> &rows()
{
    using namespace routes;
    static const QList<Row> table = [] {
        const unsigned tabsBuildProfile = Build | Profile;
        const unsigned referenceTabs = Build | Reference | Profile;
        const Source fallback = Source::OwnElseCurrent;
        QList<Row> list{
            {home, Root},
            {homeScreen, Root},
            {buildRoot, Build},
            {ownProfile, Profile},
            {profile, Profile},
            {settings, Root | Build | Profile},
            {about, Root | Build},
            {createRoster, Root | Build},
            {editRoster, Root | Build, fallback},
            {viewRoster, Root | Build | Profile},
            {editSelection, Root | Build},
            {mathhammer, Root | Build | Play | Profile},
            {qvCalculator, Root | Build | Profile, fallback},
            {gameTracking, Root | Play},
            {gameScoreboard, Root | Play},
            {teamPairings, Root | Play},
            {matchHistory, Root | Play},
            {matchStats, Root | Play, fallback},
            {qvMatch, Root | Play, fallback},
            {qvMatchStats, Root | Play, fallback},
            {teamPairing, Root | Play, fallback},
            {teamEventStats, Root | Play, fallback},
            {hobbyProgress, Root | Build},
            {hobbySummary, Root | Build, fallback},
            {hobbyStages, Root | tabsBuildProfile},
            {homebrew, Root | tabsBuildProfile},
            {reference, Root | referenceTabs, fallback},
            {referenceCoreRules, Root | referenceTabs, Source::OwnElseCurrentElseEmptyMap,
             needMapOrNone, {}, true},
            {referenceMissions, Root | referenceTabs | Play, fallback},
            {referenceSecondaryMissions, referenceTabs, fallback},
            {referenceChapterApproved, referenceTabs, fallback},
            {referenceFaction, Root | referenceTabs, fallback, {}, hasFactionName},
            {referenceDetachment, Root | referenceTabs, fallback, needDetachmentName,
             hasDetachmentName},
            {referenceUnit, Root | referenceTabs, fallback, needUnit, hasUnit},
            {publicProfileView, Profile, Source::Own, {}, isProfileRequest},
            {postDetail, Profile},
        };
        // The homebrew routes are all strict with needArguments, so in a tab they throw when
        // neither their own nor the current arguments are present.
        for (const QString &name : {homebrewPack, homebrewUnit, homebrewModel,
                                    homebrewDetachment, homebrewEnhancement})
            list.append({name, Root | tabsBuildProfile, fallback, needArguments, {}, true});
        return list;
    }();
    return table;
}

// Linear search; the first row with the name wins. The pointer stays valid because the list is
// never changed after it is built.
const Row *findRow(const QString &name)
{
    for (const Row &row : rows()) {
        if (row.name == name)
            return &row;
    }
    return nullptr;
}

// Empty until recordArguments is first called.
QVariant &current()
{
    static QVariant arguments;
    return arguments;
}

} // namespace

bool RouteTable::has(RouteTableId table, const QString &name)
{
    const Row *row = findRow(name);
    return row && (row->tables & bitOf(table));
}

// The steps run in a fixed order: table membership, fallback to the current arguments, the
// empty-map default, the throwing check, then the tab test.
std::optional<RouteRequest> RouteTable::resolve(RouteTableId table, const QString &name,
                                                const QVariant &own)
{
    const Row *row = findRow(name);
    if (!row || !(row->tables & bitOf(table)))
        return std::nullopt;
    QVariant arguments = own;
    // Only tab tables fall back; the root table always uses the page's own arguments, even when
    // they are missing.
    if (table != RouteTableId::Root && row->source != Source::Own && !present(arguments))
        arguments = current();
    // Runs in the root table too, so referenceCoreRules always gets a map.
    if (row->source == Source::OwnElseCurrentElseEmptyMap)
        arguments = route_args::mapOrEmpty(arguments);
    // The check always runs in the root table, but in tabs only for strict rows; its StateError
    // leaves resolve uncaught.
    if (row->require && (table == RouteTableId::Root || row->strict))
        row->require(name, arguments);
    // For example, referenceFaction in the Build table with no own arguments and current arguments
    // {factionName: ""} gives an empty name, so no request is made.
    if (table != RouteTableId::Root && row->acceptInTab && !row->acceptInTab(arguments))
        return std::nullopt;
    return RouteRequest{name, arguments, table};
}

// Ids 1 and 5 share the Build table and ids 3 and 6 the Play table; 0 and any id not listed,
// negative ones included, give Root.
RouteTableId RouteTable::forNavigator(int id)
{
    switch (id) {
    case 1:
    case 5:
        return RouteTableId::Build;
    case 2:
        return RouteTableId::Reference;
    case 3:
    case 6:
        return RouteTableId::Play;
    case 4:
        return RouteTableId::Profile;
    default:
        return RouteTableId::Root;
    }
}

// Names come in the row order of the table.
QStringList RouteTable::names(RouteTableId table)
{
    QStringList list;
    for (const Row &row : rows()) {
        if (row.tables & bitOf(table))
            list.append(row.name);
    }
    return list;
}

const QVariant &RouteTable::currentArguments()
{
    return current();
}

// Replaces the earlier value; later tab lookups that fall back read this one.
void RouteTable::recordArguments(const QVariant &arguments)
{
    current() = arguments;
}

} // namespace kestrine
