/*
 * Turns an army list into a JSON object in the roster schema. build first maps the shared group
 * ids to names, then writes the roster's points cost and cost limits, each force and, recursively,
 * each selection, and wraps the roster in top-level metadata. Optional fields are written only
 * when present and non-empty, and numeric texts pass through parseNumeric. sanitizeFilename makes
 * a name usable as a file name.
 */
#include "export/roster_json.h"

#include <QStringList>

#include <cmath>

namespace kestrine {

namespace {

const char *const kRosterNamespace = "http://www.battlescribe.net/schema/rosterSchema";

// Depth first: a selection's own costs come before its children, in order, and the first "pts"
// cost with a non-empty typeId wins.
std::optional<QString> costTypeIdIn(const Selection &selection)
{
    if (selection.costs) {
        for (const auto &cost : *selection.costs) {
            if (cost->name == u"pts" && !cost->typeId.isEmpty())
                return cost->typeId;
        }
    }
    if (selection.selections) {
        for (const SelectionPtr &child : *selection.selections) {
            if (auto id = costTypeIdIn(*child))
                return id;
        }
    }
    return std::nullopt;
}

// Recurses into nested groups and skips entries with an empty id or name. A later group with the
// same id overwrites the name.
void addGroupNames(QHash<QString, QString> &names, const SharedList<SelectionEntryGroup> &groups)
{
    for (const auto &group : groups) {
        if (!group->id.isEmpty() && !group->name.isEmpty())
            names.insert(group->id, group->name);
        if (group->selectionEntryGroups)
            addGroupNames(names, *group->selectionEntryGroups);
    }
}

Json categoryJson(const Category &category)
{
    return Json{{"id", category.id}, {"entryId", category.entryId}, {"name", category.name},
                {"primary", category.primary}};
}

Json ruleJson(const Rule &rule)
{
    return Json{{"id", rule.id}, {"name", rule.name}, {"description", rule.description()},
                {"hidden", rule.hidden}};
}

Json profileJson(const Profile &profile)
{
    Json characteristics = Json::array();
    for (const Characteristic &characteristic : profile.characteristics) {
        // Each characteristic's value goes under "$text".
        characteristics.push_back(Json{{"name", characteristic.name},
                                       {"typeId", characteristic.typeId},
                                       {"$text", characteristic.value}});
    }
    return Json{{"id", profile.id},           {"name", profile.name},     {"typeId", profile.typeId},
                {"typeName", profile.typeName}, {"hidden", profile.hidden}, {"characteristics", characteristics}};
}

Json costJson(const Cost &cost)
{
    // "15" becomes 15, "2.5" becomes 2.5, and "n/a" stays the text "n/a".
    return Json{{"name", cost.name}, {"typeId", cost.typeId}, {"value", RosterJson::parseNumeric(cost.value)}};
}

Json selectionJson(const Selection &selection, const QHash<QString, QString> &groupNames)
{
    Json out = Json::object();
    out["id"] = selection.id;
    out["name"] = selection.name;
    out["entryId"] = selection.entryId;
    out["number"] = selection.number;
    // Only a present, non-empty entryGroupId counts as grouped; that choice sets both
    // "entryGroupId" and "from".
    const bool grouped = selection.entryGroupId && !selection.entryGroupId->isEmpty();
    if (grouped)
        out["entryGroupId"] = *selection.entryGroupId;
    out["from"] = grouped ? "group" : "entry";
    if (grouped) {
        // "group" is written only when at least one segment of the id path has a known name.
        if (auto path = RosterJson::groupNamePath(*selection.entryGroupId, groupNames))
            out["group"] = *path;
    }
    if (selection.type && !selection.type->isEmpty())
        out["type"] = *selection.type;
    // Each list below is written only when present and non-empty, so an empty collection leaves
    // its key out entirely.
    if (selection.categories && !selection.categories->empty()) {
        Json list = Json::array();
        for (const Category &category : *selection.categories)
            list.push_back(categoryJson(category));
        out["categories"] = list;
    }
    if (selection.rules && !selection.rules->empty()) {
        Json list = Json::array();
        for (const auto &rule : *selection.rules)
            list.push_back(ruleJson(*rule));
        out["rules"] = list;
    }
    if (selection.profiles && !selection.profiles->empty()) {
        Json list = Json::array();
        for (const auto &profile : *selection.profiles)
            list.push_back(profileJson(*profile));
        out["profiles"] = list;
    }
    if (selection.selections && !selection.selections->empty()) {
        Json list = Json::array();
        for (const SelectionPtr &child : *selection.selections)
            list.push_back(selectionJson(*child, groupNames));
        out["selections"] = list;
    }
    if (selection.costs && !selection.costs->empty()) {
        Json list = Json::array();
        for (const auto &cost : *selection.costs)
            list.push_back(costJson(*cost));
        out["costs"] = list;
    }
    // Written whenever set, including when false.
    if (selection.hidden)
        out["hidden"] = *selection.hidden;
    return out;
}

Json forceJson(const Force &force, const QHash<QString, QString> &groupNames)
{
    Json out = Json::object();
    out["id"] = force.id;
    out["name"] = force.name;
    out["entryId"] = force.id;
    Json selections = Json::array();
    for (const SelectionPtr &selection : force.selections)
        selections.push_back(selectionJson(*selection, groupNames));
    out["selections"] = selections;
    if (!force.catalogueId.isEmpty())
        out["catalogueId"] = force.catalogueId;
    if (!force.catalogueName.isEmpty())
        out["catalogueName"] = force.catalogueName;
    if (!force.catalogueRevision.isEmpty())
        out["catalogueRevision"] = RosterJson::parseNumeric(force.catalogueRevision);
    if (!force.categories.empty()) {
        Json list = Json::array();
        for (const Category &category : force.categories)
            list.push_back(categoryJson(category));
        out["categories"] = list;
    }
    return out;
}

} // namespace

// Integers are tried first, so "10" stays an integer and "1e3" becomes the real 1000. A text that
// parses to a non-finite value stays text.
Json RosterJson::parseNumeric(const QString &text)
{
    bool ok = false;
    const qint64 whole = text.toLongLong(&ok);
    if (ok)
        return whole;
    const double real = text.toDouble(&ok);
    if (ok && std::isfinite(real))
        return real;
    return text;
}

// Searches forces in order and their selections in order, returning the first id found.
std::optional<QString> RosterJson::findCostTypeId(const ArmyList &list)
{
    for (const ForcePtr &force : list.forces()) {
        for (const SelectionPtr &selection : force->selections) {
            if (auto id = costTypeIdIn(*selection))
                return id;
        }
    }
    return std::nullopt;
}

QHash<QString, QString> RosterJson::buildGroupNameMap(const SharedList<SelectionEntryGroup> &groups)
{
    QHash<QString, QString> names;
    addGroupNames(names, groups);
    return names;
}

// Path "a::b::c" with names {a: Troops, c: Heavy} gives "Troops::Heavy": unknown segments are
// dropped and empty ones skipped.
std::optional<QString> RosterJson::groupNamePath(const QString &path, const QHash<QString, QString> &names)
{
    QStringList parts;
    for (const QString &segment : path.split(QStringLiteral("::"), Qt::SkipEmptyParts)) {
        const QString name = names.value(segment);
        if (!name.isEmpty())
            parts.append(name);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral("::"));
}

Json RosterJson::build(const ArmyList &list, const SharedList<SelectionEntryGroup> &sharedGroups)
{
    const QHash<QString, QString> groupNames = buildGroupNameMap(sharedGroups);
    Json roster = Json::object();
    roster["name"] = list.name;
    // The roster always has exactly one "pts" cost; its typeId is an empty string when no
    // selection carries one, and its value is the list's points.
    roster["costs"] = Json::array(
        {Json{{"name", "pts"}, {"typeId", findCostTypeId(list).value_or(QString())}, {"value", list.points}}});
    if (!list.costLimits.empty()) {
        Json limits = Json::array();
        for (const CostLimit &limit : list.costLimits)
            limits.push_back(Json{{"name", limit.name}, {"typeId", limit.id}, {"value", parseNumeric(limit.value)}});
        roster["costLimits"] = limits;
    }
    Json forces = Json::array();
    for (const ForcePtr &force : list.forces())
        forces.push_back(forceJson(*force, groupNames));
    roster["forces"] = forces;

    Json out = Json::object();
    out["roster"] = roster;
    out["id"] = list.id;
    out["name"] = list.name;
    // Version fields are written only when their text is non-empty, and they pass through
    // parseNumeric.
    if (!list.battleScribeVersion.isEmpty())
        out["battleScribeVersion"] = parseNumeric(list.battleScribeVersion);
    out["generatedBy"] = "Kestrine";
    out["gameSystemId"] = list.gameSystemId;
    out["gameSystemName"] = list.gameSystemName;
    if (!list.gameSystemRevision.isEmpty())
        out["gameSystemRevision"] = parseNumeric(list.gameSystemRevision);
    out["xmlns"] = kRosterNamespace;
    return out;
}

// "My List: v2?" becomes "My_List__v2_".
QString sanitizeFilename(const QString &name)
{
    QString out = name;
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        out.replace(c, u'_');
    out.replace(u' ', u'_');
    return out;
}

} // namespace kestrine
