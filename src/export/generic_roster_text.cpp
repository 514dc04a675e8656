/*
 * Writes a list as plain text: a header of list name, game, catalogue, detachments and points
 * total, then one block per primary category holding each unit or model with its points and an
 * indented tree of its picks. build groups the forces' top-level unit and model selections by
 * primary category, puts the given categories first and the rest after in first-seen order, and
 * leaves trailing whitespace off the end. _writePicks recurses through child selections, naming
 * option groups through _groupNames and showing each pick's own points from _ownPoints.
 */
#include "export/generic_roster_text.h"

#include "export/export_categories.h"

#include "rules/validation/cost_service.h"
#include "rules/engine/detachment_utils.h"
#include "rules/engine/installed_host.h"
#include "rules/validation/points_limit.h"
#include "rules/engine/rules_host.h"

#include "gamedata/game_profile.h"
#include "gamedata/selection_entry.h"

#include "foundation/homebrew_names.h"

#include <cmath>
#include <utility>
#include <vector>

namespace kestrine {

namespace {

void writeLine(QString &out, const QString &text)
{
    out += text;
    out += u'\n';
}

QString countPrefix(qint64 number)
{
    // Numbers below 2 add nothing; 3 gives "3x ".
    return number >= 2 ? QStringLiteral("%1x ").arg(number) : QString();
}

// Flattens nested groups into one map; a repeated id keeps the name seen last.
void addGroups(QHash<QString, QString> &names, const OptionalList<SelectionEntryGroup> &groups)
{
    if (!groups)
        return;
    for (const auto &group : *groups) {
        names.insert(group->id, group->name);
        addGroups(names, group->selectionEntryGroups);
    }
}

} // namespace

QString GenericRosterText::build(const ArmyList &list, const QStringList &categories)
{
    const GameProfile profile = GameProfiles::forSystemId(list.gameSystemId);
    const CostService &costs = CostService::instance();
    QString out;
    writeLine(out, homebrewListDisplayName(list.name, list.catalogue));
    writeLine(out, profile.name);
    // A profile that calls it "Catalogue" is shown as "Faction"; any other term is used as it
    // stands.
    const QString catalogueLabel = profile.catalogueTerm == u"Catalogue" ? QStringLiteral("Faction")
                                                                         : profile.catalogueTerm;
    writeLine(out, catalogueLabel + QStringLiteral(": ") + list.catalogue);
    const QStringList detachments = DetachmentUtils::selectedDetachmentNames(list);
    if (!detachments.isEmpty()) {
        const QString label = profile.subfactionTerm.isEmpty() ? QStringLiteral("Subfaction") : profile.subfactionTerm;
        writeLine(out, label + QStringLiteral(": ") + detachments.join(QStringLiteral(", ")));
    }
    writeLine(out, QStringLiteral("Total: ")
                       + PointsLimit::label(costs.calculateTotalPoints(list), PointsLimit::forList(list)));

    const QString forceOptions = profile.subfactionHostName;
    std::vector<std::pair<QString, SelectionList>> groups;
    for (const ForcePtr &force : list.forces()) {
        for (const SelectionPtr &selection : force->selections) {
            if (selection->type != u"unit" && selection->type != u"model")
                continue;
            // Selections whose name contains the profile's subfaction host name are left out; an
            // empty name leaves out none.
            if (!forceOptions.isEmpty() && selection->name.contains(forceOptions))
                continue;
            const QString name = primaryCategoryName(*selection, QStringLiteral("Other"));
            // A vector with a linear search keeps groups in the order their first unit appears.
            auto it = std::find_if(groups.begin(), groups.end(), [&name](const auto &g) { return g.first == name; });
            if (it == groups.end())
                groups.emplace_back(name, SelectionList{selection});
            else
                it->second.push_back(selection);
        }
    }
    // Pointers into groups stay valid because groups is not changed after this point, and the find
    // keeps a category listed twice from being added twice. With groups Other, HQ, Troops and
    // categories HQ, Troops the order is HQ, Troops, Other.
    std::vector<const std::pair<QString, SelectionList> *> ordered;
    for (const QString &category : categories) {
        for (const auto &group : groups) {
            if (group.first == category
                && std::find(ordered.begin(), ordered.end(), &group) == ordered.end())
                ordered.push_back(&group);
        }
    }
    for (const auto &group : groups) {
        if (std::find(ordered.begin(), ordered.end(), &group) == ordered.end())
            ordered.push_back(&group);
    }
    for (const auto *group : ordered) {
        // Each category block starts with a blank line, then its name upper-cased.
        writeLine(out, QString());
        writeLine(out, group->first.toUpper());
        for (const SelectionPtr &unit : group->second) {
            writeLine(out, QStringLiteral("%1%2 (%3 %4)")
                               .arg(countPrefix(unit->number), unit->name)
                               .arg(costs.calculateSelectionPoints(*unit))
                               .arg(profile.pointsUnit));
            _writePicks(out, *unit, 1);
        }
    }
    // Drops the final newline along with any trailing blank lines.
    while (!out.isEmpty() && out.back().isSpace())
        out.chop(1);
    return out;
}

void GenericRosterText::_writePicks(QString &out, const Selection &selection, int depth)
{
    if (!selection.selections)
        return;
    const QHash<QString, QString> groupNames = _groupNames(selection);
    for (const SelectionPtr &child : *selection.selections) {
        // Two spaces per level, so direct picks of a unit, at depth 1, get two.
        QString line(depth * 2, u' ');
        if (child->entryGroupId) {
            // Only the part after the last "::" is looked up, e.g. "a::b::g1" gives "g1"; an
            // unknown id adds no prefix.
            const QString groupId = child->entryGroupId->split(QStringLiteral("::")).last();
            if (groupNames.contains(groupId))
                line += groupNames.value(groupId) + QStringLiteral(": ");
        }
        line += countPrefix(child->number) + child->name;
        const qint64 points = _ownPoints(*child);
        // Zero and negative totals are not shown.
        if (points >= 1)
            line += QStringLiteral(" (%1 pts)").arg(points);
        writeLine(out, line);
        _writePicks(out, *child, depth + 1);
    }
}

qint64 GenericRosterText::_ownPoints(const Selection &selection)
{
    qint64 sum = 0;
    if (selection.costs) {
        for (const auto &cost : *selection.costs) {
            if (cost->name != u"pts")
                continue;
            const QString text = cost->value.trimmed();
            bool ok = false;
            // Whole numbers are read first; other text is tried as a real and rounded half away
            // from zero, and text that is neither, or not finite, adds nothing.
            const qint64 whole = text.toLongLong(&ok);
            if (ok) {
                sum += whole;
                continue;
            }
            const double real = text.toDouble(&ok);
            if (ok && std::isfinite(real))
                sum += qint64(std::llround(real));
        }
    }
    // A number below 1 counts as 1; a cost of " 12.5" on a selection of 3 gives 13 × 3 = 39.
    return sum * (selection.number < 1 ? 1 : selection.number);
}

QHash<QString, QString> GenericRosterText::_groupNames(const Selection &selection)
{
    QHash<QString, QString> names;
    RulesHost *host = tryRulesHost();
    if (!host)
        return names;
    try {
        const Shared<SelectionEntry> entry = host->getSharedEntryForSelection(selection);
        // A missing entry, or one with an empty id, gives no names.
        if (entry && !entry->id.isEmpty())
            addGroups(names, entry->selectionEntryGroups);
    } catch (const std::exception &) {
        // The walk stops at the failure; the names found so far stay.
    }
    return names;
}

} // namespace kestrine
