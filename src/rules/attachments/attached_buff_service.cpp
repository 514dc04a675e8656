/*
 * Answers attachment questions over the top-level selections of each force of a list, treating any
 * unit that AttachmentSuspension lists for the list as linked to nobody. It also decides which
 * profile modifiers may pass from a unit to the units joined with it. The link queries read each
 * selection's optional `attached` id. The buff predicates combine modifier scope and affects
 * strings with a phrase search of the source's Description text. partnerSourcesEquivalentBuff
 * compares a buff with the receiver entry's own modifiers and their force- or roster-scoped
 * condition ids.
 */
#include "rules/attachments/attached_buff_service.h"

#include "rules/attachments/attachment_suspension.h"
#include "rules/engine/list_helpers.h"
#include "rules/engine/path_segments.h"
#include "rules/engine/roster_access.h"

#include "foundation/pattern.h"
#include "gamedata/army_list.h"
#include "gamedata/modifier.h"
#include "gamedata/selection_entry.h"

#include <QHash>
#include <QRegularExpression>

#include <array>

namespace kestrine {

using detail::orEmpty;

namespace {

// An absent attachment and an empty id both become an empty string, so callers need only test
// isEmpty.
QString attachedOf(const Selection &selection)
{
    return selection.attached.value_or(QString());
}

// Only the direct selections of each force are collected, in force order; their child picks never
// take part in a link.
std::vector<const Selection *> topLevel(const ArmyList &list)
{
    std::vector<const Selection *> result;
    for (const auto &force : list.forces()) {
        for (const auto &selection : force->selections)
            result.push_back(selection.get());
    }
    return result;
}

// Built once on first use and shared by every call. Word boundaries keep, for example, "in this
// unitary" from matching.
const std::array<QRegularExpression, 5> &unitScopePhrases()
{
    static const std::array<QRegularExpression, 5> phrases{
        compilePattern(u"\\bin this unit\\b", QRegularExpression::CaseInsensitiveOption),
        compilePattern(u"\\bthis unit'?s\\b", QRegularExpression::CaseInsensitiveOption),
        compilePattern(u"\\bthe bearer'?s unit\\b", QRegularExpression::CaseInsensitiveOption),
        compilePattern(u"\\bof this unit\\b", QRegularExpression::CaseInsensitiveOption),
        compilePattern(u"\\bthis unit has\\b", QRegularExpression::CaseInsensitiveOption),
    };
    return phrases;
}

// Typographic quotes, the modifier-letter apostrophe, the acute accent and the backtick are all
// rewritten to a plain "'" first, so "this unit’s" still meets the "this unit'?s" pattern.
const QRegularExpression &apostrophes()
{
    static const QRegularExpression pattern = compilePattern(u"[\u2018\u2019\u02BC\u00B4`]");
    return pattern;
}

// Recurses through nested condition groups and adds every non-empty childId of a force- or
// roster-scoped condition. Ids accumulate in out, so a caller can merge a modifier's and its
// group's conditions into one set.
void collectArmyScopedChildIds(const SharedList<Condition> &conditions,
                               const SharedList<ConditionGroup> &groups, QSet<QString> &out)
{
    for (const auto &condition : conditions) {
        if ((condition->scope == u"force" || condition->scope == u"roster") &&
            !condition->childId.isEmpty())
            out.insert(condition->childId);
    }
    for (const auto &group : groups)
        collectArmyScopedChildIds(group->conditions, group->conditionGroups, out);
}

// "self.entries.x.profiles.Ranged Weapons" gives "Ranged Weapons". An absent path, one without
// ".profiles.", one with it twice, or one ending right after it gives nullopt.
std::optional<QString> profileTarget(const std::optional<QString> &affects)
{
    if (!affects)
        return std::nullopt;
    const QStringList parts = affects->split(QStringLiteral(".profiles."));
    if (parts.size() != 2 || parts[1].isEmpty())
        return std::nullopt;
    return parts[1];
}

// The condition sets must share at least one id, so an empty candidateIds never matches.
bool matchesBuff(const Modifier &candidate, const QSet<QString> &candidateIds, const Modifier &buff,
                 const std::optional<QString> &target, const QSet<QString> &buffIds)
{
    return candidate.type == buff.type && candidate.field == buff.field &&
           candidate.value == buff.value && profileTarget(candidate.affects) == target &&
           candidateIds.intersects(buffIds);
}

} // namespace

// A suspended unit has no partners. A link counts in either direction and is compared by id, so
// partners in other forces are found. The address and id checks keep the unit from matching
// itself.
std::vector<const Selection *> AttachedBuffService::attachmentPartners(const ArmyList &list,
                                                                       const Selection &unit)
{
    std::vector<const Selection *> result;
    if (AttachmentSuspension::isSuspended(list, unit.id))
        return result;
    const QString unitAttached = attachedOf(unit);
    for (const Selection *other : topLevel(list)) {
        if (other == &unit || other->id == unit.id ||
            AttachmentSuspension::isSuspended(list, other->id))
            continue;
        const QString otherAttached = attachedOf(*other);
        if ((!unitAttached.isEmpty() && unitAttached == other->id) ||
            (!otherAttached.isEmpty() && otherAttached == unit.id))
            result.push_back(other);
    }
    return result;
}

// Builds undirected edges from each attachment whose target exists among top-level selections and
// where neither end is suspended, then walks them depth first from the unit. For A attached to B
// and C attached to B, the walk from A gives B, then C. Because seen starts with the unit, the
// unit itself is never returned.
std::vector<const Selection *> AttachedBuffService::attachmentGroupMembers(const ArmyList &list,
                                                                           const Selection &unit)
{
    const std::vector<const Selection *> all = topLevel(list);
    QHash<QString, const Selection *> byId;
    for (const Selection *selection : all)
        byId.insert(selection->id, selection);
    QHash<QString, QStringList> links;
    for (const Selection *selection : all) {
        const QString target = attachedOf(*selection);
        if (target.isEmpty() || !byId.contains(target))
            continue;
        if (AttachmentSuspension::isSuspended(list, selection->id) ||
            AttachmentSuspension::isSuspended(list, target))
            continue;
        links[selection->id] << target;
        links[target] << selection->id;
    }
    std::vector<const Selection *> result;
    QSet<QString> seen{unit.id};
    QStringList stack{unit.id};
    while (!stack.isEmpty()) {
        const QString current = stack.takeLast();
        for (const QString &linked : links.value(current)) {
            if (seen.contains(linked))
                continue;
            seen.insert(linked);
            result.push_back(byId.value(linked));
            stack << linked;
        }
    }
    return result;
}

// Gives the target only when the unit is unsuspended and its target is suspended. A target id that
// no top-level selection carries also gives an empty list.
std::vector<const Selection *> AttachedBuffService::destroyedBodyguardOf(const ArmyList &list,
                                                                         const Selection &unit)
{
    const QString target = attachedOf(unit);
    if (target.isEmpty() || AttachmentSuspension::isSuspended(list, unit.id) ||
        !AttachmentSuspension::isSuspended(list, target))
        return {};
    for (const Selection *selection : topLevel(list)) {
        if (selection->id == target)
            return {selection};
    }
    return {};
}

// The && chain runs the cheap string checks first, so the partner search and the description scan
// run only for upgrades with a local, non-force, non-roster scope.
bool AttachedBuffService::isExtendableLocalForcesUnitBuff(const Modifier &modifier,
                                                          const Selection &source,
                                                          const Selection &unit,
                                                          const ArmyList &list)
{
    return modifier.affects && modifier.affects->contains(u".forces.") && modifier.scope &&
           !modifier.scope->isEmpty() && *modifier.scope != u"roster" &&
           *modifier.scope != u"force" && source.type == u"upgrade" &&
           !attachmentPartners(list, unit).empty() && declaresUnitScope(source);
}

bool AttachedBuffService::isUnitScopeUpgradeBuff(const Modifier &modifier, const Selection &source)
{
    return modifier.scope == u"root-entry" && source.type == u"upgrade" &&
           declaresUnitScope(source);
}

// Only the modifier's direct conditions are read, not its condition groups. One force- or
// roster-scoped condition whose childId is a selected detachment's leaf id is enough. With no
// detachment selected, nothing qualifies.
bool AttachedBuffService::isDetachmentGatedLeaderBuff(const Modifier &modifier,
                                                      const Selection &source,
                                                      const Selection &unit, const ArmyList &list)
{
    if (source.id != unit.id || orEmpty(modifier.conditions).empty())
        return false;
    const QSet<QString> detachments = selectedDetachmentEntryIds(list);
    if (detachments.isEmpty())
        return false;
    const auto &conditions = *modifier.conditions;
    return std::any_of(conditions.begin(), conditions.end(),
                       [&detachments](const Shared<Condition> &c) {
                           return (c->scope == u"force" || c->scope == u"roster") &&
                                  detachments.contains(c->childId);
                       });
}

bool AttachedBuffService::isRecursiveRangedWeaponAffects(const std::optional<QString> &affects)
{
    return affects && affects->startsWith(u"self.entries.recursive.") &&
           affects->endsWith(u".profiles.Ranged Weapons");
}

// A selection without profiles gives false. The first phrase that matches any Description text
// ends the search.
bool AttachedBuffService::declaresUnitScope(const Selection &selection)
{
    for (const auto &profile : selection.profiles ? *selection.profiles : ProfileList()) {
        for (const auto &characteristic : profile->characteristics) {
            if (characteristic.name != u"Description" || characteristic.value.isEmpty())
                continue;
            QString text = characteristic.value;
            text.replace(apostrophes(), QStringLiteral("'"));
            for (const auto &phrase : unitScopePhrases()) {
                if (phrase.match(text).hasMatch())
                    return true;
            }
        }
    }
    return false;
}

// The name test is a case-sensitive substring test. Only the last path segment of each child's
// entryId is kept, which is the form compared with condition childIds in
// isDetachmentGatedLeaderBuff.
QSet<QString> AttachedBuffService::selectedDetachmentEntryIds(const ArmyList &list)
{
    QSet<QString> result;
    for (const Selection *unit : topLevel(list)) {
        if (!unit->name.contains(u"Detachment"))
            continue;
        for (const auto &child : roster::children(*unit)) {
            const QStringView leaf = pathLastSegment(child->entryId);
            if (!leaf.isEmpty())
                result.insert(leaf.toString());
        }
    }
    return result;
}

// A buff with no profile target, or with no force- or roster-scoped condition id, never matches. A
// grouped modifier also takes its group's condition ids, so a condition placed on the group counts
// as the modifier's own.
bool AttachedBuffService::partnerSourcesEquivalentBuff(const SelectionEntry &entry,
                                                       const Modifier &buff)
{
    const std::optional<QString> target = profileTarget(buff.affects);
    if (!target)
        return false;
    QSet<QString> buffIds;
    collectArmyScopedChildIds(orEmpty(buff.conditions), orEmpty(buff.conditionGroups), buffIds);
    if (buffIds.isEmpty())
        return false;
    for (const auto &modifier : orEmpty(entry.modifiers)) {
        QSet<QString> ids;
        collectArmyScopedChildIds(orEmpty(modifier->conditions), orEmpty(modifier->conditionGroups),
                                  ids);
        if (matchesBuff(*modifier, ids, buff, target, buffIds))
            return true;
    }
    for (const auto &group : entry.modifierGroups) {
        for (const auto &modifier : group->modifiers) {
            QSet<QString> ids;
            collectArmyScopedChildIds(orEmpty(modifier->conditions),
                                      orEmpty(modifier->conditionGroups), ids);
            collectArmyScopedChildIds(group->conditions, group->conditionGroups, ids);
            if (matchesBuff(*modifier, ids, buff, target, buffIds))
                return true;
        }
    }
    return false;
}

} // namespace kestrine
