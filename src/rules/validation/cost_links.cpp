/*
 * Implements the RulesEngine parts that find entry links carrying a points cost for a target id.
 * The points cost type id comes from the host's game system and is cached until that game system
 * changes. Link collection walks an entry's links, groups and child entries recursively, and
 * follows shared-group links through resolveSharedGroupLink with one visited set for the whole
 * walk. findCostLinkByTargetId returns a link only when all collected links for the target agree
 * on the points value and one of them has a non-zero points cost.
 */
#include "rules/engine/rules_engine.h"

#include "rules/engine/list_helpers.h"
#include "rules/validation/points_cost.h"

namespace kestrine {

using detail::orEmpty;

RulesEngine::RulesEngine(RulesHost &host)
    : _host(host)
{
}

const QString &RulesEngine::ptsTypeId()
{
    const auto &gameSystem = _host.gameSystem().value();
    // The id is computed on first use and again whenever the host's game system differs from the
    // one the cached id came from.
    if (!_ptsComputed || gameSystem != _ptsGameSystem) {
        _ptsTypeId = PointsCost::typeIdOf(gameSystem.get());
        _ptsGameSystem = gameSystem;
        _ptsComputed = true;
    }
    return _ptsTypeId;
}

bool RulesEngine::isCostTypeField(const QString &field)
{
    if (field.isEmpty())
        return false;
    // The default type id and the current points type id match without searching the game system's
    // cost types.
    if (field == PointsCost::defaultTypeId || field == ptsTypeId())
        return true;
    const auto &gameSystem = _host.gameSystem().value();
    if (!gameSystem)
        return false;
    return std::any_of(gameSystem->costTypes.begin(), gameSystem->costTypes.end(),
                       [&field](const auto &costType) { return costType->id == field; });
}

QString RulesEngine::linkPtsValue(const EntryLink &link)
{
    const QString &points = ptsTypeId();
    for (const auto &cost : link.costs) {
        if (cost->typeId == points && !cost->value.isEmpty())
            return cost->value;
    }
    // A link with no non-empty cost of the points type reads as '0'.
    return QStringLiteral("0");
}

bool RulesEngine::isCostLinkForTarget(const EntryLink &link, const QString &targetId)
{
    if (link.targetId != targetId)
        return false;
    const QString &points = ptsTypeId();
    return std::any_of(link.costs.begin(), link.costs.end(), [&points](const auto &cost) {
        return cost->typeId == points && !cost->value.isEmpty() && cost->value != u"0";
    });
}

void RulesEngine::collectLinksByTargetId(const SelectionEntry &entry, const QString &targetId,
                                         SharedList<EntryLink> &links, QSet<QString> *visitedGroupIds)
{
    QSet<QString> ownVisited;
    // The top-level call owns the visited set. Recursive calls pass it along, so every level of
    // one search shares the same visited group ids.
    QSet<QString> &visited = visitedGroupIds ? *visitedGroupIds : ownVisited;
    for (const auto &link : orEmpty(entry.entryLinks))
        collectLinksByTargetIdInLink(link, targetId, links, visited);
    for (const auto &group : orEmpty(entry.selectionEntryGroups))
        collectLinksByTargetIdInGroup(*group, targetId, links, visited);
    for (const auto &child : orEmpty(entry.selectionEntries))
        collectLinksByTargetId(*child, targetId, links, &visited);
}

void RulesEngine::collectLinksByTargetIdInGroup(const SelectionEntryGroup &group,
                                                const QString &targetId,
                                                SharedList<EntryLink> &links,
                                                QSet<QString> &visitedGroupIds)
{
    for (const auto &link : orEmpty(group.entryLinks))
        collectLinksByTargetIdInLink(link, targetId, links, visitedGroupIds);
    for (const auto &nested : orEmpty(group.selectionEntryGroups))
        collectLinksByTargetIdInGroup(*nested, targetId, links, visitedGroupIds);
    for (const auto &entry : group.selectionEntries)
        collectLinksByTargetId(*entry, targetId, links, &visitedGroupIds);
}

void RulesEngine::collectLinksByTargetIdInLink(const Shared<EntryLink> &link, const QString &targetId,
                                               SharedList<EntryLink> &links,
                                               QSet<QString> &visitedGroupIds)
{
    if (link->targetId == targetId)
        links.push_back(link);
    for (const auto &child : link->entryLinks)
        collectLinksByTargetIdInLink(child, targetId, links, visitedGroupIds);
    if (const auto group = resolveSharedGroupLink(*link, visitedGroupIds))
        collectLinksByTargetIdInGroup(*group, targetId, links, visitedGroupIds);
}

Shared<EntryLink> RulesEngine::findCostLinkByTargetId(const SelectionEntry &entry,
                                                      const QString &targetId)
{
    SharedList<EntryLink> links;
    collectLinksByTargetId(entry, targetId, links);
    if (links.empty())
        return nullptr;
    std::optional<double> points;
    for (const auto &link : links) {
        bool ok = false;
        double value = linkPtsValue(*link).trimmed().toDouble(&ok);
        if (!ok)
            value = 0;
        // Any disagreement makes the target ambiguous, so no link is returned. Unreadable values
        // count as 0. Example: '10', ' 10 ' and '10.0' agree, while '10' and '15' do not.
        if (points && *points != value)
            return nullptr;
        points = value;
    }
    // Once the values agree, the first link whose points cost is non-empty and not the text '0'
    // wins. If all links carry '0', nothing is returned.
    for (const auto &link : links) {
        if (isCostLinkForTarget(*link, targetId))
            return link;
    }
    return nullptr;
}

} // namespace kestrine
