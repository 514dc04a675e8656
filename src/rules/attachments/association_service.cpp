/*
 * Manages association slots: options in a unit's entry tree whose association lets each picked
 * copy be assigned to a particular model. slotsForUnit walks the unit's entry, groups and entry
 * links to a bounded depth and records each slot with its effective max. A slot's holder is the
 * unit child whose entry id path ends in the slot's entry. Its associatedTo ids hold one model id
 * per assigned copy, and optionsForModel, adjustAssignment and reconcileUnit read and edit that
 * list. prepareForExport reconciles each unit and hands the list to AssociationMaterializer.
 */
#include "rules/attachments/association_service.h"

#include "rules/attachments/association_materializer.h"
#include "rules/engine/effective_constraints.h"
#include "rules/engine/list_helpers.h"
#include "rules/engine/roster_access.h"
#include "rules/engine/rules_engine.h"
#include "rules/engine/rules_host.h"
#include "rules/picks/selection_edits.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "gamedata/army_list.h"
#include "gamedata/model_loadout_arrangement.h"

#include <QHash>
#include <QSet>

namespace kestrine {

using detail::orEmpty;

namespace {

// Each nested entry, group or entry link adds one level, and anything deeper than 4 is not
// searched for slots.
constexpr int kMaxWalkDepth = 4;

QStringList splitPath(const QString &path)
{
    return path.split(QStringLiteral("::"));
}

// Matches whole segments only, so "ab" does not match "a::abc".
bool hasSegment(const QString &path, const QString &segment)
{
    return splitPath(path).contains(segment);
}

// The first association whose action is not "group" defines the slot. This returns nullptr when
// every association is a group one or there are none.
Shared<Association> firstSlotAssociation(const OptionalList<Association> &associations)
{
    for (const auto &association : orEmpty(associations)) {
        if (association->action != u"group")
            return association;
    }
    return nullptr;
}

// One walk over a unit's entry tree; the visited link keys bound walks over shared groups and
// links that refer to each other.
class SlotWalk final
{
public:
    SlotWalk(RulesHost &host, std::function<std::optional<int>(const SelectionEntry &)> maxOf)
        : _host(host)
        , _maxOf(std::move(maxOf))
    {}

    std::vector<AssociationSlot> slots;

    // Model entries are skipped together with their subtrees, so slots are never looked for under
    // a model entry.
    void walkEntry(const SelectionEntry &entry, const QString &path, int depth)
    {
        if (depth > kMaxWalkDepth)
            return;
        for (const auto &child : orEmpty(entry.selectionEntries)) {
            if (child->type == u"model")
                continue;
            addSlotsFor(child, QString(), path);
            walkEntry(*child, path, depth + 1);
        }
        for (const auto &link : orEmpty(entry.entryLinks))
            walkLink(*link, path, depth + 1);
        for (const auto &group : orEmpty(entry.selectionEntryGroups))
            walkGroup(*group, path, depth + 1);
    }

private:
    void walkGroup(const SelectionEntryGroup &group, const QString &path, int depth)
    {
        if (depth > kMaxWalkDepth)
            return;
        // This id path is stored as the slot's groupId, which adjustAssignment passes on when it
        // adds the pick.
        const QString groupPath =
            path.isEmpty() ? group.id : path + QStringLiteral("::") + group.id;
        for (const auto &child : group.selectionEntries) {
            if (child->type == u"model")
                continue;
            addSlotsFor(child, QString(), groupPath);
            walkEntry(*child, groupPath, depth + 1);
        }
        for (const auto &link : orEmpty(group.entryLinks))
            walkLink(*link, groupPath, depth + 1);
        for (const auto &nested : orEmpty(group.selectionEntryGroups))
            walkGroup(*nested, groupPath, depth + 1);
    }

    void walkLink(const EntryLink &link, const QString &path, int depth)
    {
        if (depth > kMaxWalkDepth)
            return;
        // A group link does not add a level by itself. The "g:" and "e:" prefixes keep group-link
        // and entry-link keys apart, so each link is walked at most once.
        if (link.type == u"selectionEntryGroup") {
            const Shared<SelectionEntryGroup> group =
                _host.rules().getSelectionEntryGroupFromId(link.targetId);
            const QString key = QStringLiteral("g:") + link.id;
            if (group && !group->id.isEmpty() && !_visited.contains(key)) {
                _visited.insert(key);
                walkGroup(*group, path, depth);
            }
            return;
        }
        // When the link has no slot association of its own, the shared target entry must have one;
        // otherwise the link is dropped before it is populated.
        if (!firstSlotAssociation(link.associations)) {
            const Shared<SelectionEntry> target =
                _host.getSharedEntryByPathSegments({link.id, link.targetId}, 1);
            if (!target || !AssociationService::entryHasAssociation(*target))
                return;
        }
        const QString key = QStringLiteral("e:") + link.id;
        if (_visited.contains(key))
            return;
        _visited.insert(key);
        const Shared<SelectionEntry> entry =
            _host.populateSelectionEntryFromEntryLink(link, *_host.sharedSelectionEntries);
        // Keeping the link id lets holderFor require that link's segment in the child's entry
        // path.
        if (entry && !entry->id.isEmpty() && entry->type != u"model")
            addSlotsFor(entry, link.id, path);
    }

    void addSlotsFor(const Shared<SelectionEntry> &entry, const QString &linkId,
                     const QString &path)
    {
        const Shared<Association> association = firstSlotAssociation(entry->associations);
        if (!association)
            return;
        slots.push_back(AssociationSlot{entry, association, linkId, path, _maxOf(*entry)});
    }

    RulesHost &_host;
    std::function<std::optional<int>(const SelectionEntry &)> _maxOf;
    QSet<QString> _visited;
};

// A childId of "model" or empty accepts every model. Otherwise childId must be a segment of the
// model's entry id or group id. Only models with number > 0 are collected, but the search descends
// into every child.
void collectEligible(const Selection &selection, const QString &childId,
                     std::vector<const Selection *> &out)
{
    for (const auto &child : roster::children(selection)) {
        const bool matches = childId == u"model" || childId.isEmpty() ||
                             hasSegment(child->entryId, childId) ||
                             (child->entryGroupId && hasSegment(*child->entryGroupId, childId));
        if (child->number > 0 && roster::isModel(*child) && matches)
            out.push_back(child.get());
        collectEligible(*child, childId, out);
    }
}

int countOf(const QStringList &ids, const QString &id)
{
    return static_cast<int>(ids.count(id));
}

} // namespace

AssociationService::AssociationService(Steps steps)
    : _steps(std::move(steps))
{
    // Default step: adds the slot entry as a pick on the unit, allowing warlord picks.
    if (!_steps.addPick) {
        _steps.addPick = [](Selection &unit, const Shared<SelectionEntry> &entry,
                            const QString &groupId, const std::optional<QString> &entryLinkId) {
            AddSelectionOptions options;
            options.entryLinkId = entryLinkId;
            options.selectionEntryGroupId = groupId;
            options.warlordAllowed = true;
            addSelectionToSelection(unit, entry, options);
        };
    }
    if (!_steps.effectiveConstraints) {
        _steps.effectiveConstraints = [](const SharedList<Constraint> &constraints,
                                         const Selection &unit, const SelectionEntry &entry) {
            return processConstraintModifiers(constraints, unit, &entry, unit);
        };
    }
}

bool AssociationService::entryHasAssociation(const SelectionEntry &entry)
{
    return firstSlotAssociation(entry.associations) != nullptr;
}

// Gives the smallest non-negative "max selections" value after constraint modifiers are applied,
// or nullopt when there is none. For maxes of 3 and 2 the result is 2. If applying the modifiers
// throws, the unmodified constraints are used.
std::optional<int> AssociationService::effectiveMax(const SelectionEntry &entry,
                                                    const Selection &unit) const
{
    SharedList<Constraint> constraints = orEmpty(entry.constraints);
    if (constraints.empty())
        return std::nullopt;
    try {
        constraints = _steps.effectiveConstraints(constraints, unit, entry);
    } catch (const std::exception &) {
        // The constraints as they stand, as when no rules host is installed.
    }
    std::optional<int> result;
    for (const auto &constraint : constraints) {
        if (constraint->type == u"max" && constraint->field == u"selections" &&
            constraint->value >= 0)
            result = result ? std::min(*result, constraint->value) : constraint->value;
    }
    return result;
}

std::vector<AssociationSlot> AssociationService::slotsForUnit(const Selection &unit) const
{
    RulesHost &host = rulesHost();
    const Shared<SelectionEntry> entry = host.getSharedEntryForSelection(unit);
    if (!entry || entry->id.isEmpty())
        return {};
    SlotWalk walk(host, [this, &unit](const SelectionEntry &slotEntry) {
        return effectiveMax(slotEntry, unit);
    });
    walk.walkEntry(*entry, QString(), 0);
    return walk.slots;
}

// The child's last id segment must equal the slot's entry id, and for a slot reached through a
// link the segment before it must be that link id. The first match wins.
Selection *AssociationService::holderFor(const Selection &unit, const AssociationSlot &slot)
{
    for (const auto &child : roster::children(unit)) {
        const QStringList segments = splitPath(child->entryId);
        if (segments.last() != slot.entry->id)
            continue;
        if (!slot.entryLinkId.isEmpty() &&
            (segments.size() < 2 || segments[segments.size() - 2] != slot.entryLinkId))
            continue;
        return child.get();
    }
    return nullptr;
}

std::vector<const Selection *> AssociationService::eligibleTargets(const Selection &unit,
                                                                   const AssociationSlot &slot)
{
    std::vector<const Selection *> result;
    collectEligible(unit, slot.association->childId, result);
    return result;
}

// Only slots that can target this model are listed. Example: a stack of 3 with 1 already assigned,
// slot max 2 and holder number 2 gives spare 2, remaining min(2, 0) = 0. Without a max, remaining
// is the spare count, and it never goes below 0.
std::vector<AssociationOption>
AssociationService::optionsForModel(const Selection &unit, const SelectionPtr &model,
                                    const std::vector<AssociationSlot> &slots) const
{
    std::vector<AssociationOption> options;
    for (const auto &slot : slots) {
        const auto targets = eligibleTargets(unit, slot);
        if (std::none_of(targets.begin(), targets.end(),
                         [&model](const Selection *target) { return target->id == model->id; }))
            continue;
        const Selection *holder = holderFor(unit, slot);
        const int assigned = holder ? countOf(holder->associatedToIds(), model->id) : 0;
        const qint64 held = holder ? holder->number : 0;
        const qint64 spare = model->number - assigned;
        qint64 remaining = slot.max ? std::min(spare, *slot.max - held) : spare;
        options.push_back(AssociationOption{slot, model, assigned,
                                            static_cast<int>(std::max<qint64>(remaining, 0))});
    }
    return options;
}

// Only the sign of delta matters: each call adds or removes one assignment of the model. Removing
// the last remaining id removes the holder. Adding when there is no holder creates the pick first.
void AssociationService::adjustAssignment(Selection &unit, const AssociationSlot &slot,
                                          const Selection &model, int delta) const
{
    if (delta == 0)
        return;
    Selection *holder = holderFor(unit, slot);
    if (delta < 0) {
        if (!holder)
            return;
        QStringList ids = holder->associatedToIds();
        const qsizetype last = ids.lastIndexOf(model.id);
        if (last < 0)
            return;
        ids.removeAt(last);
        if (ids.isEmpty()) {
            auto &children = unit.children();
            std::erase_if(children,
                          [holder](const SelectionPtr &child) { return child.get() == holder; });
            return;
        }
        holder->setAssociatedToIds(ids);
        // The holder's number is kept equal to its number of assigned ids.
        holder->number = ids.size();
        return;
    }
    if (holder) {
        QStringList ids = holder->associatedToIds();
        ids << model.id;
        holder->setAssociatedToIds(ids);
        holder->number = ids.size();
        return;
    }
    const std::optional<QString> linkId =
        slot.entryLinkId.isEmpty() ? std::nullopt : std::optional<QString>(slot.entryLinkId);
    // A holder is looked up again because the pick step gives no handle to the new selection.
    _steps.addPick(unit, slot.entry, slot.groupId, linkId);
    holder = holderFor(unit, slot);
    if (!holder) {
        LoggingService::warning(
            QStringLiteral("Association assign failed: could not create %1 on %2")
                .arg(slot.entry->name, unit.name));
        return;
    }
    holder->setAssociatedToIds({model.id});
    holder->number = 1;
}

// Current ids are kept in order while the target still has spare capacity, up to holderCount, and
// the rest are filled from eligible targets in order. Example: current [a, a, c], 3 holders,
// eligible a(1) and b(2). The first a is kept, the second a and c are dropped, and the result is
// [a, b, b].
QStringList AssociationService::reconcileAssignments(const QStringList &current, qint64 holderCount,
                                                     const std::vector<const Selection *> &eligible)
{
    QStringList result;
    if (holderCount < 1 || eligible.empty())
        return result;
    QHash<QString, qint64> capacity;
    for (const Selection *target : eligible)
        capacity[target->id] += target->number;
    for (const QString &id : current) {
        if (result.size() >= holderCount)
            break;
        auto found = capacity.find(id);
        if (found == capacity.end() || *found < 1)
            continue;
        result << id;
        --*found;
    }
    for (const Selection *target : eligible) {
        qint64 &left = capacity[target->id];
        while (result.size() < holderCount && left >= 1) {
            result << target->id;
            --left;
        }
    }
    return result;
}

bool AssociationService::reconcileUnit(
    Selection &unit, const std::optional<std::vector<AssociationSlot>> &slots) const
{
    // Callers may pass slots they already computed, to avoid a second walk.
    const std::vector<AssociationSlot> used = slots ? *slots : slotsForUnit(unit);
    bool changed = false;
    for (const auto &slot : used) {
        Selection *holder = holderFor(unit, slot);
        if (!holder)
            continue;
        const QStringList reconciled = reconcileAssignments(
            holder->associatedToIds(), holder->number, eligibleTargets(unit, slot));
        // Change is detected by comparing the stored associatedTo value before and after.
        const QString before = holder->associatedTo.value_or(QString());
        holder->setAssociatedToIds(reconciled);
        if (holder->associatedTo.value_or(QString()) != before)
            changed = true;
    }
    if (changed) {
        const QString name = unit.name;
        LoggingService::debug(
            [name] { return QStringLiteral("Association reconcile updated ") + name; });
    }
    return changed;
}

std::shared_ptr<ArmyList>
AssociationService::prepareForExport(const std::shared_ptr<ArmyList> &list) const
{
    try {
        // Model loadouts are split first, then associations are materialized. Any exception is
        // logged and the original list is returned unchanged.
        const std::shared_ptr<ArmyList> split = ModelLoadoutArrangement::materializeList(list);
        return AssociationMaterializer::materialize(
            *split, [this](Selection &unit) { (void)reconcileUnit(unit, slotsForUnit(unit)); });
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Association export preparation failed: ") +
                              errorText(error));
        return list;
    }
}

} // namespace kestrine
