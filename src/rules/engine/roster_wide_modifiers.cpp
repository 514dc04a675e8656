/*
 * Applies profile modifiers that were queued during modifier handling across the whole army list:
 * roster-scoped modifiers to every top-level unit, and leader buffs to the units attached with
 * their source. Unless rebuilding, each pass first restores and re-handles both the units changed
 * by the previous pass and those about to be changed. It then applies each queued modifier and
 * records the ids of the units it changed, for the next pass to reset. While a pass runs the
 * engine's applying flag is set, and the queue is emptied when the pass ends.
 */
#include "rules/engine/rules_engine.h"

#include "rules/engine/attachment_services.h"
#include "rules/attachments/leader_association_service.h"
#include "rules/engine/path_segments.h"
#include "rules/engine/profile_modifier_service.h"
#include "rules/engine/rules_logging.h"

#include "gamedata/army_list.h"

namespace kestrine {

namespace {

// Clears the flag and the pending map however the application ends.
struct PendingScope
{
    bool &flag;
    PendingModifiers &pending;
    explicit PendingScope(bool &flag, PendingModifiers &pending)
        : flag(flag)
        , pending(pending)
    {
        // The flag is set on construction; the destructor clears it and empties the pending map,
        // also when an exception leaves the pass.
        flag = true;
    }
    ~PendingScope()
    {
        flag = false;
        pending = {};
    }
};

} // namespace

// Lists only the top-level selections of each force, in force order.
std::vector<Selection *> RulesEngine::units(const ArmyList &list) const
{
    std::vector<Selection *> result;
    for (const auto &force : list.forces()) {
        for (const auto &selection : force->selections)
            result.push_back(selection.get());
    }
    return result;
}

void RulesEngine::applyPendingRosterProfileModifiers(ArmyList &list, bool rebuild)
{
    // When the queue is empty but units were changed last time, the pass still runs so that those
    // units are restored.
    if (pendingRosterProfileModifiers.size() == 0 && rosterModifiedUnitIds.isEmpty())
        return;
    // The loops below read this copy; the member map is emptied when the scope ends.
    const PendingModifiers pending = pendingRosterProfileModifiers;
    PendingScope scope(applyingPendingModifiers, pendingRosterProfileModifiers);
    const std::vector<Selection *> all = units(list);
    // Units changed last time, or holding profiles that a pending modifier matches, are reset to
    // catalog state and re-handled, so the new application starts from that state rather than from
    // the previous result.
    if (!rebuild) {
        for (Selection *unit : all) {
            bool affected = rosterModifiedUnitIds.contains(unit->id);
            for (auto it = pending.begin(); !affected && it != pending.end(); ++it)
                affected = ProfileModifierService::treeHasMatchingProfiles(*unit, *it->second.modifier);
            if (affected)
                rehandleUnit(*unit);
        }
    }
    rosterModifiedUnitIds.clear();
    int total = 0;
    // Every pending modifier is tried on every unit; matched is the number of profiles it changed,
    // and the ids of changed units are kept for the next pass.
    for (const auto &[key, pair] : pending) {
        for (Selection *unit : all) {
            const int matched =
                ProfileModifierService::applyRosterScopedModifierToTree(*unit, *pair.modifier, *pair.selection);
            if (matched >= 1) {
                rosterModifiedUnitIds.insert(unit->id);
                total += matched;
            }
        }
    }
    if (total > 0)
        qCDebug(lcRules).noquote() << QStringLiteral("Roster-scoped profile modifiers: %1 modifier(s) applied to %2 "
                                                     "profile(s) across %3 unit(s)")
                                          .arg(pending.size())
                                          .arg(total)
                                          .arg(rosterModifiedUnitIds.size());
}

void RulesEngine::applyPendingAttachedLeaderBuffs(ArmyList &list, bool rebuild)
{
    if (pendingLeaderBuffs.size() == 0 && leaderBuffedUnitIds.isEmpty())
        return;
    const PendingModifiers pending = pendingLeaderBuffs;
    PendingScope scope(applyingPendingModifiers, pendingLeaderBuffs);
    AttachmentServices &attachments = _host.attachments();
    QHash<QString, std::vector<const Selection *>> partnersMemo;
    QHash<QString, std::vector<const Selection *>> groupMemo;
    // With an affects value that includes self, targets are the whole attachment group; otherwise
    // they are only the unit's partners. Results are memoised per unit id, so each query runs at
    // most once per pass.
    const auto targetsOf = [&](const PendingModifier &pair) {
        const Selection &unit = *pair.selection;
        if (pair.modifier->affects
            && LeaderAssociationService::associationAffectsIncludesSelf(*pair.modifier->affects)) {
            if (!groupMemo.contains(unit.id))
                groupMemo.insert(unit.id, attachments.attachmentGroupMembers(list, unit));
            return groupMemo.value(unit.id);
        }
        if (!partnersMemo.contains(unit.id))
            partnersMemo.insert(unit.id, attachments.attachmentPartners(list, unit));
        return partnersMemo.value(unit.id);
    };
    QSet<QString> targetIds;
    for (const auto &[key, pair] : pending) {
        for (const Selection *target : targetsOf(pair))
            targetIds.insert(target->id);
    }
    // Units buffed last time, or about to be targeted, are reset and re-handled first.
    if (!rebuild) {
        for (Selection *unit : units(list)) {
            if (leaderBuffedUnitIds.contains(unit->id) || targetIds.contains(unit->id))
                rehandleUnit(*unit);
        }
    }
    leaderBuffedUnitIds.clear();
    // Targets come back as const selections, so they are mapped by id to the mutable top-level
    // units; a target with no such unit is skipped.
    QHash<QString, Selection *> unitsById;
    for (Selection *unit : units(list))
        unitsById.insert(unit->id, unit);
    int total = 0;
    for (const auto &[key, pair] : pending) {
        for (const Selection *partner : targetsOf(pair)) {
            Selection *target = unitsById.value(partner->id);
            if (!target)
                continue;
            const QStringList segments = pathSegments(target->entryId);
            // The shared entry found from the target's entry-id path segments is checked first;
            // when it already supplies an equivalent buff, the mirrored one is not applied.
            const Shared<SelectionEntry> entry = getSharedEntryByPathSegments(segments, segments.size() - 1);
            if (entry && attachments.partnerSourcesEquivalentBuff(*entry, *pair.modifier))
                continue;
            const int matched =
                ProfileModifierService::applyRosterScopedModifierToTree(*target, *pair.modifier, *pair.selection);
            if (matched >= 1) {
                leaderBuffedUnitIds.insert(target->id);
                total += matched;
            }
        }
    }
    if (total > 0)
        qCDebug(lcRules).noquote() << QStringLiteral("Attachment-mirrored weapon buffs: %1 modifier(s) applied to %2 "
                                                     "profile(s) across %3 unit(s)")
                                          .arg(pending.size())
                                          .arg(total)
                                          .arg(leaderBuffedUnitIds.size());
}

// Resets the unit to its catalog state and clears the record of applied modifiers. It then re-runs
// modifier handling with the unit as the only reset root and a fresh set of applied keys.
void RulesEngine::rehandleUnit(Selection &unit)
{
    _host.resetSelectionToCatalogState(unit);
    ProfileModifierService::clearAppliedModifiers();
    QSet<QString> appliedKeys;
    QSet<QString> resetRoots{unit.id};
    handleModifiers(unit, &appliedKeys, &resetRoots, &unit, nullptr, false);
}

} // namespace kestrine
