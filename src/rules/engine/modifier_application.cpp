/*
 * Applies a selection's modifiers to the roster. handleModifiers gathers the modifiers that reach
 * the selection's catalogue entry, its owning entry link and its parent group's hide modifiers,
 * resets the costs they touch to catalogue values, then applies each passing modifier and recurses
 * into the children. Profile-targeting modifiers go through ProfileModifierService, are applied
 * once per key through appliedKeys, and may be queued in pendingLeaderBuffs or
 * pendingRosterProfileModifiers for later. Other modifiers go through applyModifierEffect,
 * repeated as often as evaluateRepeat allows. Non-rebuild passes reset the top-level selection
 * once through lazyReset before profile changes and restart from the top, and resetRoots stops
 * that restart from repeating.
 */
#include "rules/engine/rules_engine.h"

#include "rules/attachments/attached_buff_service.h"
#include "rules/engine/attachment_services.h"
#include "rules/attachments/leader_association_service.h"
#include "rules/engine/list_helpers.h"
#include "rules/engine/path_segments.h"
#include "rules/engine/profile_modifier_service.h"
#include "rules/engine/resolve_profiles.h"
#include "rules/engine/roster_access.h"
#include "rules/engine/rules_logging.h"

#include "gamedata/army_list.h"
#include "gamedata/selection.h"

namespace kestrine {

using detail::orEmpty;

namespace {

// A modifier targets profiles when its affects path starts with "profiles." or contains
// ".profiles."; a modifier without affects does not.
bool isProfileTargeting(const Modifier &modifier)
{
    if (!modifier.affects)
        return false;
    return modifier.affects->startsWith(u"profiles.") || modifier.affects->contains(u".profiles.");
}

// Deduplication key for profile modifiers in one pass; two modifiers with the same entry id, type,
// field, value and affects share a key.
QString modifierKey(const Selection &selection, const Modifier &modifier)
{
    return selection.entryId + u'_' + modifier.type + u'_' + modifier.field + u'_' + modifier.value
        + u'_' + modifier.affects.value_or(QString());
}

// Folds a repeat count into one increment or decrement modifier; e.g. value "2" with count 3 gives
// a copy with "6". A non-numeric value becomes "0". Other types, and counts of 1 or less, return
// the original.
Shared<Modifier> withRepeatedValue(const Shared<Modifier> &modifier, int count)
{
    if (count <= 1 || (modifier->type != u"increment" && modifier->type != u"decrement"))
        return modifier;
    bool ok = false;
    const qint64 step = modifier->value.toLongLong(&ok);
    auto copy = std::make_shared<Modifier>(*modifier);
    copy->value = QString::number(ok ? step * count : 0);
    return copy;
}

// Returns the first group with a non-empty id that is a suffix of entryGroupId, so a path-like
// group id finds the group named by its end.
const SelectionEntryGroup *groupEndingId(const SharedList<SelectionEntryGroup> &groups,
                                         const QString &entryGroupId)
{
    for (const auto &group : groups) {
        if (!group->id.isEmpty() && entryGroupId.endsWith(group->id))
            return group.get();
    }
    return nullptr;
}

// The types that change a value; only these cause a cost field to be reset.
bool isModifyingType(const QString &type)
{
    return type == u"set" || type == u"increment" || type == u"decrement" || type == u"multiply";
}

} // namespace

// Prefers the shared entry for the selection, and searches by the last segment of its entry id
// when that entry is missing or has no id.
Shared<SelectionEntry> RulesEngine::entryForSelection(const Selection &selection)
{
    Shared<SelectionEntry> entry = getSharedEntryForSelection(selection);
    if (entry && !entry->id.isEmpty())
        return entry;
    return findSelectionEntryWithFallback(selection,
                                          pathLastSegment(roster::entryId(selection)).toString());
}

// The catalogue points cost is the entry's pts cost, or "0" if it has none. The first non-empty
// pts cost on the entry link that priced this selection overrides it.
QString RulesEngine::basePointsValue(const Selection &selection, const SelectionEntry &entry)
{
    QString base = QStringLiteral("0");
    for (const auto &cost : orEmpty(entry.costs)) {
        if (cost->typeId == ptsTypeId()) {
            base = cost->value;
            break;
        }
    }
    // The link is cached per entry id and recomputed whenever the host's shared lists are replaced
    // or change length.
    const Shared<EntryLink> link = _pricingLinks.get(
        _host.sharedSelectionEntries, _host.sharedSelectionEntryGroups, selection.entryId, [&]() -> Shared<EntryLink> {
            const QStringList segments = pathSegments(selection.entryId);
            // An id with a single segment has no link to look for.
            if (segments.size() < 2)
                return nullptr;
            const Shared<SelectionEntry> top = getSharedEntryByPathSegments(segments, 1);
            if (!top || top->id.isEmpty())
                return nullptr;
            // First looks inside the top entry for a link whose id is the second-to-last segment.
            // Failing that, it looks for a cost link targeting the last segment, searched from the
            // entry with that id or from the top entry.
            if (Shared<EntryLink> found = findEntryLinkById(*top, segments[segments.size() - 2]))
                return found;
            const Shared<SelectionEntry> from = findEntryByIdInTree(top, segments[segments.size() - 2]);
            return findCostLinkByTargetId(from ? *from : *top, segments.last());
        });
    if (!link)
        return base;
    for (const auto &cost : link->costs) {
        if (cost->typeId == ptsTypeId() && !cost->typeId.isEmpty() && !cost->value.isEmpty())
            return cost->value;
    }
    return base;
}

// Sets the pts cost to base and creates the costs list if needed. E.g. base "0" with no pts cost
// adds nothing, while base "90" adds a pts cost of 90. An existing empty value is overwritten only
// when evenWhenEmpty is set.
void RulesEngine::resetPoints(Selection &selection, const QString &base, bool evenWhenEmpty)
{
    if (!selection.costs)
        selection.costs.emplace();
    auto &costs = *selection.costs;
    const auto found = std::find_if(costs.begin(), costs.end(),
                                    [this](const auto &cost) { return cost->typeId == ptsTypeId(); });
    if (found == costs.end()) {
        if (base == u"0")
            return;
        auto cost = std::make_shared<Cost>();
        cost->name = QStringLiteral("pts");
        cost->typeId = ptsTypeId();
        cost->value = base;
        costs.push_back(cost);
        return;
    }
    if ((*found)->value.isEmpty() && !evenWhenEmpty)
        return;
    if ((*found)->value != base) {
        // The old Cost object is left untouched; the list gets a changed copy in its place.
        auto changed = std::make_shared<Cost>(**found);
        changed->value = base;
        *found = changed;
    }
}

// Restores the top-level selection to catalogue state and forgets every applied profile modifier,
// so the following pass reapplies them from scratch. Recording the top id prevents a second reset
// of it in the same pass.
void RulesEngine::lazyReset(Selection &topLevelSelection, QSet<QString> &appliedKeys,
                            QSet<QString> &resetRoots)
{
    _host.resetSelectionToCatalogState(topLevelSelection);
    ProfileModifierService::clearAppliedModifiers();
    appliedKeys.clear();
    resetRoots.insert(topLevelSelection.id);
}

// Decides whether a profile modifier applied to this unit is also queued for its attachment
// partners. That happens for ranged-weapon buffs that are detachment-gated leader buffs or
// unit-scope upgrades, when the unit has partners and its entry has no association-driven buffs.
// It also happens for any buff that the attachment service treats as an extendable local-forces
// unit buff.
bool RulesEngine::isMirroredBuff(const Selection &selection, const Modifier &modifier, const Selection &top,
                                 const ArmyList &list)
{
    AttachmentServices &attachments = _host.attachments();
    if (AttachedBuffService::isRecursiveRangedWeaponAffects(modifier.affects)
        && !attachments.attachmentPartners(list, top).empty()
        && (attachments.isDetachmentGatedLeaderBuff(modifier, selection, top, list)
            || attachments.isUnitScopeUpgradeBuff(modifier, selection))) {
        const Shared<SelectionEntry> topEntry = getSharedEntryForSelection(top);
        if (!topEntry || !attachments.entryHasAssociationDrivenBuffs(*topEntry))
            return true;
    }
    return attachments.isExtendableLocalForcesUnitBuff(modifier, selection, top, list);
}

// The key combines the modifier key with the top-level id, so a unit queues a given modifier once.
// The stored pointer to the top-level selection must stay valid until the queue is drained.
void RulesEngine::recordPendingLeaderBuff(const QString &key, Selection &topLevelSelection,
                                          const Shared<Modifier> &modifier)
{
    pendingLeaderBuffs.insert(key + QStringLiteral("::") + topLevelSelection.id,
                              PendingModifier{&topLevelSelection, modifier});
}

void RulesEngine::handleModifiers(Selection &selection, QSet<QString> *appliedKeysArg,
                                  QSet<QString> *resetRootsArg, Selection *topLevelArg,
                                  const SharedList<SelectionEntryGroup> *parentSelectionEntryGroups,
                                  bool rebuild, bool verboseModifierLogs)
{
    // A call without a top-level selection treats the selection as its own top and uses local
    // sets, so a call on a root starts a fresh pass.
    Selection &top = topLevelArg ? *topLevelArg : selection;
    QSet<QString> ownApplied;
    QSet<QString> ownRoots;
    QSet<QString> &appliedKeys = appliedKeysArg ? *appliedKeysArg : ownApplied;
    QSet<QString> &resetRoots = resetRootsArg ? *resetRootsArg : ownRoots;

    const Shared<SelectionEntry> entry = entryForSelection(selection);
    if (!entry)
        return;
    if (verboseModifierLogs)
        qCDebug(lcRules).noquote() << "=== handleModifiers START ===" << selection.name;

    // Gather the modifiers that reach the entry.
    SharedList<Modifier> modifiers =
        processModifiers(entry->modifiers ? &*entry->modifiers : nullptr, &entry->modifierGroups);
    // For ids of at least three path segments, the link named by the second-to-last segment,
    // inside the shared entry named by the first segment, can add modifiers; the result is cached
    // per entry id.
    const Shared<EntryLink> ownerLink = _ownerLinks.get(
        _host.sharedSelectionEntries, _host.sharedSelectionEntryGroups, selection.entryId, [&]() -> Shared<EntryLink> {
            const QStringList segments = pathSegments(selection.entryId);
            if (segments.size() < 3)
                return nullptr;
            const auto &shared = *_host.sharedSelectionEntries;
            const auto owner = std::find_if(shared.begin(), shared.end(),
                                            [&segments](const auto &e) { return e->id == segments.front(); });
            return owner == shared.end() ? nullptr : findEntryLinkById(**owner, segments[segments.size() - 2]);
        });
    // The link's modifiers are flattened and appended after the entry's own, so they are evaluated
    // later.
    if (ownerLink && (!ownerLink->modifiers.empty() || !ownerLink->modifierGroups.empty())) {
        const auto extra = processModifiers(ownerLink->modifiers.empty() ? nullptr : &ownerLink->modifiers,
                                            ownerLink->modifierGroups.empty() ? nullptr : &ownerLink->modifierGroups);
        modifiers.insert(modifiers.end(), extra.begin(), extra.end());
    }
    // A selection inside a group also picks up that group's "set hidden true" modifiers. The group
    // is looked for among the parent's groups, then among the shared groups, then inside the first
    // shared group whose name contains Enhancement.
    if (selection.entryGroupId) {
        const QString &groupId = *selection.entryGroupId;
        const SelectionEntryGroup *parentGroup =
            parentSelectionEntryGroups ? groupEndingId(*parentSelectionEntryGroups, groupId) : nullptr;
        if (!parentGroup)
            parentGroup = groupEndingId(*_host.sharedSelectionEntryGroups, groupId);
        if (!parentGroup) {
            for (const auto &group : *_host.sharedSelectionEntryGroups) {
                if (group->name.contains(u"Enhancement")) {
                    parentGroup = groupEndingId(orEmpty(group->selectionEntryGroups), groupId);
                    break;
                }
            }
        }
        if (parentGroup) {
            for (const auto &modifier : orEmpty(parentGroup->modifiers)) {
                if (modifier->type == u"set" && modifier->field == u"hidden" && modifier->value == u"true")
                    modifiers.push_back(modifier);
            }
        }
    }

    // Reset the costs the modifiers touch to the catalogue values.
    const QString base = basePointsValue(selection, *entry);
    // The pts cost is reset before modifiers run, so increments start from the catalogue value; an
    // empty value is left alone at this point.
    resetPoints(selection, base, false);
    QSet<QString> resetTypes;
    // Each other cost type touched by a modifying modifier is reset once per call to the entry's
    // value; types the entry has no cost for are left as they are.
    for (const auto &modifier : modifiers) {
        if (!isModifyingType(modifier->type) || modifier->field == ptsTypeId()
            || !isCostTypeField(modifier->field) || resetTypes.contains(modifier->field))
            continue;
        resetTypes.insert(modifier->field);
        const auto &entryCosts = orEmpty(entry->costs);
        const auto source = std::find_if(entryCosts.begin(), entryCosts.end(),
                                         [&modifier](const auto &c) { return c->typeId == modifier->field; });
        if (source == entryCosts.end())
            continue;
        if (!selection.costs)
            selection.costs.emplace();
        auto &costs = *selection.costs;
        const auto target = std::find_if(costs.begin(), costs.end(),
                                         [&modifier](const auto &c) { return c->typeId == modifier->field; });
        if (target == costs.end()) {
            costs.push_back(std::make_shared<Cost>(**source));
        } else {
            auto changed = std::make_shared<Cost>(**target);
            changed->value = (*source)->value;
            *target = changed;
        }
    }

    // Without a loaded army list there are no forces and no attachment partners.
    const auto *list = _host.armyList().value().get();
    const ForceList forces = list ? list->forces() : ForceList();
    const ProfileModifierService::ParentLookup parentLookup =
        [this](const Selection &child, const std::vector<const Selection *> &forceSelections,
               const Selection &topLevel) { return getParentSelection(&child, forceSelections, topLevel); };
    // Partners are looked up only when a buff that crosses associations needs them.
    const auto hasPartners = [&] {
        return list && !_host.attachments().attachmentPartners(*list, top).empty();
    };

    bool pointsModified = false;
    for (const auto &modifier : modifiers) {
        if (isProfileTargeting(*modifier)) {
            // In a non-rebuild pass, the first profile-targeting modifier triggers one reset of
            // the whole top-level selection and a restart from the top. The current call then
            // stops, because the restart covers this selection again.
            if (!rebuild && !resetRoots.contains(top.id)) {
                qCDebug(lcRules).noquote()
                    << "Partial update: resetting selection tree before profile-targeting modifiers for"
                    << top.name + QStringLiteral(" (") + top.id + u')';
                lazyReset(top, appliedKeys, resetRoots);
                handleModifiers(top, &appliedKeys, &resetRoots, &top, nullptr, rebuild, verboseModifierLogs);
                return;
            }
            const QString key = modifierKey(selection, *modifier);
            // Profile modifiers already applied in this pass are skipped, so the restarted pass
            // does not apply them twice.
            if (appliedKeys.contains(key))
                continue;
            if (!evaluateModifier(*modifier, &selection, top))
                continue;
            Shared<Modifier> applied = modifier;
            if (!orEmpty(modifier->repeats).empty()) {
                const int count = evaluateRepeat(*modifier, &selection, top);
                // A repeat count below 1 means the modifier does not apply at all.
                if (count < 1)
                    continue;
                applied = withRepeatedValue(modifier, count);
            }
            // Roster-scoped modifiers are not applied here; they are queued by key for a later
            // pass.
            if (!ProfileModifierService::isRosterScoped(*applied)) {
                if (LeaderAssociationService::affectsTraversesAssociations(applied->affects)) {
                    // Only a "group" path reaches the source's own unit; both reach its partners.
                    if (LeaderAssociationService::associationAffectsIncludesSelf(*applied->affects))
                        ProfileModifierService::handleProfileModifier(selection, *applied, forces,
                                                                      parentLookup, top);
                    // Pending queues are filled only outside the pass that drains them, so
                    // draining does not queue the same buffs again.
                    if (!applyingPendingModifiers && hasPartners())
                        recordPendingLeaderBuff(key, top, applied);
                } else {
                    ProfileModifierService::handleProfileModifier(selection, *applied, forces,
                                                                  parentLookup, top);
                    // Other buffs apply to this unit, and are queued for partners only when
                    // isMirroredBuff says so.
                    if (!applyingPendingModifiers && list && isMirroredBuff(selection, *applied, top, *list))
                        recordPendingLeaderBuff(key, top, applied);
                }
            } else if (!applyingPendingModifiers) {
                pendingRosterProfileModifiers.insert(key, PendingModifier{&selection, applied});
            }
            // The key is recorded even when the modifier was only queued.
            appliedKeys.insert(key);
            continue;
        }
        // Points modifiers are evaluated with the points flag, and any one that passes prevents
        // the final forced reset below.
        const bool isPoints = modifier->field == ptsTypeId();
        if (!evaluateModifier(*modifier, &selection, top, isPoints))
            continue;
        if (!orEmpty(modifier->repeats).empty()) {
            const int count = evaluateRepeat(*modifier, &selection, top);
            if (count < 1)
                continue;
            // A repeated effect is applied by running the single effect count times.
            applyModifierWithRepeats(selection, *modifier, *entry, top, count);
        } else {
            applyModifierEffect(selection, *modifier, *entry, top);
        }
        pointsModified = pointsModified || isPoints;
    }
    // When no points modifier applied, the pts cost is forced back to base, even if it is empty.
    if (!pointsModified)
        resetPoints(selection, base, true);

    // Profile-local modifiers, then the children.
    SharedInfoSources sources;
    sources.profiles = &_host.sharedProfiles;
    sources.selectionEntries = _host.sharedSelectionEntries.get();
    sources.infoGroups = &_host.sharedInfoGroups;
    sources.rules = &_host.sharedRules;
    // Profiles are resolved with the host's shared sources before their local modifiers are looked
    // for.
    const Shared<SelectionEntry> resolved = resolveProfiles(*entry, sources);
    const auto &profiles = orEmpty(resolved->profiles);
    const bool anyLocal = std::any_of(profiles.begin(), profiles.end(), [](const auto &profile) {
        return !profile->modifiers.empty();
    });
    // Profile-local modifiers also need the top to be reset before they run in a non-rebuild pass,
    // so this restarts from the top as well.
    if (!rebuild && !resetRoots.contains(top.id) && anyLocal) {
        lazyReset(top, appliedKeys, resetRoots);
        handleModifiers(top, &appliedKeys, &resetRoots, &top, nullptr, rebuild, verboseModifierLogs);
        return;
    }
    const ProfileModifierService::ModifierTest test = [this](const Modifier &m, const Selection &s,
                                                             const Selection &t) {
        return evaluateModifier(m, &s, t);
    };
    const ProfileModifierService::RepeatCount repeat = [this](const Modifier &m, const Selection &s,
                                                              const Selection &t) {
        return evaluateRepeat(m, &s, s, &t);
    };
    for (const auto &profile : profiles) {
        if (profile->modifiers.empty())
            continue;
        // Local keys combine entry id and profile id, so selections with the same entry id share
        // one key per profile in a pass.
        const QString key = QStringLiteral("local::") + selection.entryId + QStringLiteral("::") + profile->id;
        if (appliedKeys.contains(key))
            continue;
        ProfileModifierService::applyProfileLocalModifiersToSelection(test, repeat, *profile, selection, top);
        appliedKeys.insert(key);
    }
    // Children share this pass's sets and top, and receive this entry's groups as parent groups
    // for their group lookup.
    const SelectionList children = roster::children(selection);
    for (const auto &child : children)
        handleModifiers(*child, &appliedKeys, &resetRoots, &top, &orEmpty(entry->selectionEntryGroups),
                        rebuild, verboseModifierLogs);
    if (verboseModifierLogs)
        qCDebug(lcRules).noquote() << u"=== handleModifiers END for "_qs + selection.name + QStringLiteral(" ===");
}

// Dispatches one modifier by type and field; combinations not matched below have no effect here.
void RulesEngine::applyModifierEffect(Selection &selection, const Modifier &modifier,
                                      const SelectionEntry &entry, Selection &topLevelSelection)
{
    // Setting a primary category needs the loaded game system; without it a warning is logged and
    // nothing changes.
    if (modifier.type == u"set-primary" && modifier.field == u"category") {
        const auto &gameSystem = _host.gameSystem().value();
        if (!gameSystem) {
            qCWarning(lcRules) << "Cannot apply set-primary modifier: gameSystem is null";
            return;
        }
        handleSetPrimaryModifier(selection, modifier, *gameSystem);
        return;
    }
    // Cost fields are applied against the given entry or, when it has no id, against the entry
    // found for the selection.
    if (isCostTypeField(modifier.field)) {
        Shared<SelectionEntry> target;
        if (entry.id.isEmpty())
            target = entryForSelection(selection);
        if (!entry.id.isEmpty()) {
            handlePointsModifier(selection, modifier, entry);
        } else if (target && !target->id.isEmpty()) {
            handlePointsModifier(selection, modifier, *target);
        } else {
            qCWarning(lcRules).noquote() << u"Cannot apply cost modifier: invalid selection entry for "_qs
                    + selection.name;
        }
        return;
    }
    if (modifier.type == u"add" && modifier.field == u"category") {
        // The root-entry and model-or-unit scopes add the category to the top-level selection
        // instead of this one.
        const bool onTop = modifier.scope == u"root-entry" || modifier.scope == u"model-or-unit";
        handleAddCategoryModifier(onTop ? topLevelSelection : selection, modifier);
        return;
    }
    // Only hiding is applied here; a set-hidden-false modifier does nothing, and hides gated on a
    // visibility toggle are skipped.
    if (modifier.type == u"set" && modifier.field == u"hidden" && modifier.value == u"true") {
        if (modifierGatedOnVisibilityToggle(modifier))
            return;
        qCDebug(lcRules).noquote() << u"Setting hidden for "_qs + selection.name + QStringLiteral(": ")
                + modifier.value;
        selection.hidden = true;
    }
}

// Calls applyModifierEffect count times; a count below 1 applies nothing.
void RulesEngine::applyModifierWithRepeats(Selection &selection, const Modifier &modifier,
                                           const SelectionEntry &entry, Selection &topLevelSelection,
                                           int count)
{
    qCDebug(lcRules).noquote() << QStringLiteral("Applying modifier with %1 repeats for ").arg(count)
            + selection.name;
    for (int iteration = 1; iteration <= count; ++iteration) {
        applyModifierEffect(selection, modifier, entry, topLevelSelection);
        qCDebug(lcRules).noquote() << QStringLiteral("Applied modifier iteration %1 of %2").arg(iteration).arg(count);
    }
}

} // namespace kestrine
