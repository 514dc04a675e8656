/*
 * Removes picks whose entries the loaded game data no longer offers under their parent, and
 * reports each removal. Each unit of each force is matched against its shared entry. Every child
 * pick is looked up by its leaf entry id among the parent entry's child candidates, and a kept
 * pick is checked in turn against the candidate chosen for it. It only runs on lists that are not
 * frozen and whose game profile id is "wh40k-11e", and it reads entries through the installed
 * rules host.
 */
#include "rules/defaults/dead_pick_repair.h"

#include "rules/picks/entry_candidate_finder.h"
#include "rules/engine/rules_host.h"
#include "rules/engine/rules_logging.h"

#include "gamedata/army_list.h"
#include "gamedata/game_profile.h"

namespace kestrine {

namespace {

QString leafId(const Selection &selection)
{
    // The leaf is the text after the last "::", so "a::b::c" gives "c"; an id without "::" is its
    // own leaf.
    const qsizetype at = selection.entryId.lastIndexOf(QStringLiteral("::"));
    return at < 0 ? selection.entryId : selection.entryId.mid(at + 2);
}

QStringList segments(const QString &path)
{
    // Empty parts are dropped, so "::g1::" gives just "g1".
    return path.split(QStringLiteral("::"), Qt::SkipEmptyParts);
}

// The pick was made in the group path: without parts it matches picks stored without a group,
// otherwise the pick's group path ends in the path's parts.
bool pickedInGroup(const Selection &selection, const QString &groupPath)
{
    const QStringList own = segments(selection.entryGroupId.value_or(QString()));
    const QStringList wanted = segments(groupPath);
    if (wanted.isEmpty())
        return own.isEmpty();
    if (own.size() < wanted.size())
        return false;
    // A stored path "a::b::c" matches the wanted "b::c", but not "a::b".
    return own.mid(own.size() - wanted.size()) == wanted;
}

} // namespace

QString DeadPickReport::summary(int max) const
{
    // With 7 removals and max 5 this gives the first five texts, then " and 2 more".
    QString text = removed.mid(0, max).join(QStringLiteral(", "));
    if (removed.size() > max)
        text += QStringLiteral(" and ") + QString::number(removed.size() - max) + QStringLiteral(" more");
    return text;
}

bool DeadPickRepair::appliesTo(const ArmyList &list)
{
    if (list.isFrozen())
        return false;
    return GameProfiles::forSystemId(list.gameSystemId).id == QStringLiteral("wh40k-11e");
}

DeadPickReport DeadPickRepair::repair(ArmyList &list)
{
    DeadPickReport report;
    if (!appliesTo(list))
        return report;
    RulesHost &host = rulesHost();
    // A unit with no shared entry, or one whose entry id is empty, is skipped together with all
    // its picks.
    for (const ForcePtr &force : list.forces()) {
        for (const SelectionPtr &unit : force->selections) {
            const Shared<SelectionEntry> entry = host.getSharedEntryForSelection(*unit);
            if (!entry || entry->id.isEmpty())
                continue;
            _repairNode(*unit, *entry, *unit, report);
        }
    }
    if (report.changed())
        qCInfo(lcRules).noquote() << QStringLiteral("Dead pick repair on ") + list.name + QStringLiteral(": ")
                + QString::number(report.removed.size()) + QStringLiteral(" pick(s) removed (")
                + report.summary(5) + u')';
    return report;
}

void DeadPickRepair::_repairNode(Selection &node, const SelectionEntry &entry, const Selection &unit,
                                 DeadPickReport &report)
{
    if (!node.selections)
        return;
    const std::vector<EntryCandidate> candidates = EntryCandidateFinder::childCandidates(entry);
    // Loops over a copy because removals below erase from node.selections while the loop runs.
    const SelectionList children = *node.selections;
    for (const SelectionPtr &child : children) {
        const QString leaf = leafId(*child);
        const EntryCandidate *chosen = nullptr;
        // The first candidate with the same leaf id is the fallback. One whose group path also
        // fits the pick replaces it and ends the search.
        for (const EntryCandidate &candidate : candidates) {
            if (candidate.entry->id != leaf)
                continue;
            if (!chosen)
                chosen = &candidate;
            if (pickedInGroup(*child, candidate.group)) {
                chosen = &candidate;
                break;
            }
        }
        if (chosen) {
            _repairNode(*child, *chosen->entry, unit, report);
            continue;
        }
        // Erased by pointer identity; the report names the top-level unit, not the direct parent.
        auto &list = *node.selections;
        const auto found = std::find(list.begin(), list.end(), child);
        if (found != list.end())
            list.erase(found);
        report.removed.append(unit.name + QStringLiteral(": ") + child->name);
    }
}

} // namespace kestrine
