/*
 * Checks a roster against its game data's constraints and a few fixed rules, producing
 * ConstraintViolation records. Each validation runs inside a Run that sets the profile, a fresh
 * modifiers memo and current link resolutions, and releases the first two on exit. A list is
 * checked force by force (force entry limits, Warlord, each unit's tree, missing options, extra
 * categories, attachment), then attached groups' enhancements, then the disposition. Rule-based
 * violations carry constraints built by madeUp, whose ids drive the de-duplication in
 * validateForce.
 */
#include "rules/validation/roster_constraints_service.h"

#include "rules/engine/attachment_services.h"
#include "rules/picks/count_rescaling.h"
#include "rules/validation/constraint_wording.h"
#include "rules/engine/detachment_utils.h"
#include "rules/engine/effective_constraints.h"
#include "rules/validation/entry_tree_checks.h"
#include "rules/attachments/leader_association_service.h"
#include "rules/engine/list_helpers.h"
#include "rules/engine/resolved_links.h"
#include "rules/engine/unit_constraint_modifiers.h"
#include "rules/engine/roster_access.h"
#include "rules/engine/rules_engine.h"

#include "gamedata/game_system.h"

#include <cmath>

namespace kestrine {

namespace {

// Builds a constraint that does not come from the game data, so rule-based violations have the
// same shape as data-based ones.
Constraint madeUp(const QString &type, int value, const QString &field, const QString &scope, const QString &id)
{
    Constraint constraint;
    constraint.type = type;
    constraint.value = value;
    constraint.field = field;
    constraint.scope = scope;
    constraint.id = id;
    constraint.includeChildSelections = false;
    return constraint;
}

ConstraintViolation violation(const QString &selectionId, const Constraint &constraint, QString message)
{
    return ConstraintViolation{selectionId, constraint.id, std::move(message), constraint};
}

void append(std::vector<ConstraintViolation> &to, std::vector<ConstraintViolation> &&from)
{
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// A selection named "warlord" (any case) counts as its number, and its children are not searched.
// Otherwise the children's counts are summed: two units each holding one Warlord give 2.
qint64 countWarlords(const Selection &selection)
{
    if (selection.name.toLower() == u"warlord")
        return selection.number;
    qint64 total = 0;
    for (const auto &child : roster::children(selection))
        total += countWarlords(*child);
    return total;
}

// An id match anywhere wins over a name match.
const ForceEntry *forceEntryOf(const GameSystem &system, const Force &force)
{
    for (const auto &entry : system.forceEntries) {
        if (entry->id == force.id)
            return entry.get();
    }
    for (const auto &entry : system.forceEntries) {
        if (entry->name == force.name)
            return entry.get();
    }
    return nullptr;
}

bool hasConditions(const Modifier &modifier)
{
    return (modifier.conditions && !modifier.conditions->empty())
        || (modifier.conditionGroups && !modifier.conditionGroups->empty());
}

// Prefers the host's current list to the one passed in, whenever the host has one.
const ArmyList &currentListOr(const ArmyList &fallback)
{
    const auto &current = rulesHost().armyList().value();
    return current ? *current : fallback;
}

} // namespace

// Holds the profile and the link resolutions for one run and releases them however it ends.
class RosterConstraintsService::Run final
{
public:
    // Refreshes the link resolutions and starts an empty modifiers memo, so modifier results never
    // carry over between runs.
    Run(RosterConstraintsService &service, const QString &gameSystemId)
        : _service(service)
    {
        _service.currentLinks();
        _service._unitModifiers = std::make_unique<UnitConstraintModifiers>();
        _service._profile = GameProfiles::forSystemId(gameSystemId);
    }
    // After the run, heldProfile is empty and unitModifiers is null. generateViolationMessage then
    // falls back to the host's list.
    ~Run()
    {
        _service._profile.reset();
        _service._unitModifiers.reset();
    }
    // A copy would release the profile and memo a second time, possibly in the middle of another
    // run.
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

private:
    RosterConstraintsService &_service;
};

RosterConstraintsService::RosterConstraintsService() = default;
RosterConstraintsService::~RosterConstraintsService() = default;

std::vector<MissingRequiredChild> RosterConstraintsService::missingRequiredChildren(const Selection &unit)
{
    return missingRequiredChildren(unit, currentLinks());
}

// Resolutions are rebuilt when the host has changed; otherwise stale entries are dropped and the
// rest are reused.
ResolvedLinks &RosterConstraintsService::currentLinks()
{
    RulesHost &host = rulesHost();
    if (!_links || &_links->host() != &host)
        _links = std::make_unique<ResolvedLinks>(host);
    _links->forgetIfStale();
    return *_links;
}

bool RosterConstraintsService::assessHidden(Selection &unit, const SharedList<SelectionEntryGroup> &sharedGroups)
{
    return kestrine::assessHidden(unit, sharedGroups);
}

std::vector<ConstraintViolation> RosterConstraintsService::validateArmyList(const ArmyList &list)
{
    // The run lives until the return, so the held state is released on both a normal return and an
    // exception.
    Run run(*this, list.gameSystemId);
    return validateArmyListHeld(list);
}

// Needs a run in progress: it reads _profile and, through validateSelection, dereferences _links.
std::vector<ConstraintViolation> RosterConstraintsService::validateArmyListHeld(const ArmyList &list)
{
    std::vector<ConstraintViolation> result;
    for (const auto &force : list.forces())
        append(result, validateForce(*force, list));

    RulesHost &host = rulesHost();
    bool hasEnhancements = false;
    if (const auto &system = host.gameSystem().value()) {
        // The attached-group check applies only when the game system has a cost type named
        // "Enhancements".
        for (const auto &costType : system->costTypes)
            hasEnhancements = hasEnhancements || costType->name == u"Enhancements";
    }
    // A group with any member whose entry has an association-traversing constraint on the
    // Enhancements cost is left out of the attached-group check.
    const auto leaveAlone = [&host](const Selection &selection) {
        const auto entry = host.getSharedEntryForSelection(selection);
        if (!entry || entry->id.isEmpty())
            return false;
        for (const auto &constraint : detail::orEmpty(entry->constraints)) {
            if (constraint->traverseAssociationGroup
                && EntryTreeChecks::costFieldName(constraint->field) == u"Enhancements")
                return true;
        }
        return false;
    };
    append(result, attachedGroupEnhancementViolations(list, leaveAlone, hasEnhancements));

    // Reported only when the profile asks for a disposition, a detachment is chosen, and the
    // disposition is absent or empty.
    if (_profile->requiresDisposition && !DetachmentUtils::selectedDetachmentNames(list).isEmpty()
        && (!list.disposition || list.disposition->isEmpty()))
        result.push_back(violation({}, madeUp(u"min"_qs, 1, u"selections"_qs, u"force"_qs, {}),
                                   u"A disposition must be selected (exactly one per army)."_qs));
    return result;
}

std::vector<ConstraintViolation> RosterConstraintsService::validateForce(const Force &force, const ArmyList &list)
{
    std::vector<ConstraintViolation> found = validateForceEntryConstraints(force);
    if (_profile->validatesWarlord)
        append(found, validateWarlord(force));
    for (const auto &selection : force.selections)
        append(found, validateSelection(*selection, force, list));

    // Force- and roster-scope violations with the same constraint id are kept once, first
    // occurrence and order preserved; three units breaking one force limit give one violation.
    // Empty ids and "add-error-" ids are always kept.
    QSet<QString> seen;
    std::vector<ConstraintViolation> kept;
    kept.reserve(found.size());
    for (auto &item : found) {
        const Constraint &constraint = item.constraint;
        const bool forceWide = constraint.scope == u"force" || constraint.scope == u"roster";
        if (forceWide && !constraint.id.isEmpty() && !constraint.id.startsWith(u"add-error-")) {
            if (seen.contains(constraint.id))
                continue;
            seen.insert(constraint.id);
        }
        kept.push_back(std::move(item));
    }
    return kept;
}

std::vector<ConstraintViolation> RosterConstraintsService::validateForceEntryConstraints(const Force &force)
{
    RulesHost &host = rulesHost();
    const auto &system = host.gameSystem().value();
    if (!system)
        return {};
    const ForceEntry *entry = forceEntryOf(*system, force);
    if (!entry || (entry->constraints.empty() && entry->modifiers.empty()))
        return {};
    // Modifier conditions are evaluated against the first selection, or a placeholder for an empty
    // force.
    const Selection &context = force.selections.empty() ? RulesEngine::placeholderSelection()
                                                        : *force.selections.front();
    const auto holds = [&](const Modifier &modifier) {
        return host.evaluateModifier(modifier, &context, context);
    };

    std::vector<ConstraintViolation> result;
    for (const auto &constraint : entry->constraints) {
        if (constraint->type != u"max")
            continue;
        const auto costName = EntryTreeChecks::costFieldName(constraint->field);
        // Only "max" limits on costs other than points are checked here.
        if (!costName || *costName == u"pts")
            continue;
        const int limit = ForceEntryLimit::effective(constraint->value, constraint->id, entry->modifiers, holds);
        // Costs are summed unrounded and rounded once: 0.4 three times gives 1.2, then 1.
        double raw = 0;
        for (const auto &selection : force.selections)
            raw += EntryTreeChecks::forceCostTotalRaw({selection.get()}, *costName);
        const qint64 total = std::llround(raw);
        if (limit < total)
            result.push_back(violation({}, *constraint,
                                       *costName + u" total ("_qs + QString::number(total) + u") exceeds the limit of "_qs
                                           + QString::number(limit) + u" for "_qs + force.name));
    }
    for (const auto &modifier : entry->modifiers) {
        // Only conditional "add error" modifiers are considered; the modifier's value is both the
        // message and the suffix of the id.
        if (modifier->type != u"add" || modifier->field != u"error" || !hasConditions(*modifier))
            continue;
        if (holds(*modifier))
            result.push_back(violation({}, madeUp(u"add"_qs, 0, u"error"_qs, u"force"_qs, u"add-error-"_qs + modifier->value),
                                       modifier->value));
    }
    return result;
}

std::vector<ConstraintViolation> RosterConstraintsService::validateWarlord(const Force &force)
{
    qint64 count = 0;
    for (const auto &selection : force.selections)
        count += countWarlords(*selection);
    // More than one and none are reported by separate constraints (max 1 and min 1).
    if (count > 1)
        return {violation({}, madeUp(u"max"_qs, 1, {}, u"force"_qs, {}),
                          u"Force must have exactly one Warlord, but has "_qs + QString::number(count))};
    if (count < 1)
        return {violation({}, madeUp(u"min"_qs, 1, {}, u"force"_qs, {}),
                          u"Force must have exactly one Warlord, but has none"_qs)};
    return {};
}

std::vector<ConstraintViolation> RosterConstraintsService::attachedGroupEnhancementViolations(
    const ArmyList &list, const std::function<bool(const Selection &)> &leaveAlone, bool hasEnhancementsCost)
{
    if (!hasEnhancementsCost)
        return {};
    AttachmentServices &attachments = rulesHost().attachments();
    std::vector<ConstraintViolation> result;
    for (const auto &force : list.forces()) {
        for (const auto &host : force->selections) {
            // Only units that are not themselves attached start a group; the partners found for
            // them complete it.
            if (host->attached && !host->attached->isEmpty())
                continue;
            const auto partners = attachments.attachmentPartners(list, *host);
            if (partners.empty())
                continue;
            std::vector<const Selection *> group{host.get()};
            group.insert(group.end(), partners.begin(), partners.end());
            if (std::any_of(group.begin(), group.end(), [&](const Selection *member) { return leaveAlone(*member); }))
                continue;
            const qint64 total = std::llround(EntryTreeChecks::forceCostTotalRaw(group, u"Enhancements"_qs));
            // A group with at most one enhancement is fine. The id carries the host's id, so each
            // group's violation stays distinct.
            if (total <= 1)
                continue;
            result.push_back(violation(
                host->id,
                madeUp(u"max"_qs, 1, u"Enhancements"_qs, u"force"_qs, u"attached-group-enhancements-"_qs + host->id),
                host->name + u": An Attached Unit can only take 1 Enhancement (this attached unit has "_qs
                    + QString::number(total) + u")."_qs));
        }
    }
    return result;
}

std::vector<ConstraintViolation> RosterConstraintsService::validateUnit(const Selection &unit, const Force &force,
                                                                        const ArmyList &list)
{
    // A unit check holds its own run, so it must not be called while another run is in progress.
    Run run(*this, list.gameSystemId);
    return validateSelection(unit, force, list);
}

std::vector<ConstraintViolation> RosterConstraintsService::validateSelection(const Selection &unit, const Force &force,
                                                                             const ArmyList &list)
{
    RulesHost &host = rulesHost();
    const auto entry = host.getSharedEntryForSelection(unit);
    if (!entry || entry->id.isEmpty())
        return {};

    std::vector<ConstraintViolation> result;
    // The tree checks see the host's current list when there is one.
    EntryTreeChecks checks(*this, *_links, currentListOr(list), force, unit);
    checks.validateEntryRecursive(*entry, {}, {}, result);

    for (const MissingRequiredChild &missing : missingRequiredChildren(unit, *_links)) {
        QString message;
        // A message of the constraint's own fills in {this} with the option's name and {value}
        // with the scaled minimum.
        if (!missing.constraint.message.isEmpty()) {
            QString text = missing.constraint.message;
            text.replace(u"{this}"_qs, missing.entry->name);
            text.replace(u"{value}"_qs, QString::number(missing.constraint.value));
            message = ConstraintWording::joinedPath(missing.path) + u": "_qs + text;
        } else {
            message = generateViolationMessage(missing.constraint, missing.path, 0);
        }
        result.push_back(violation(unit.id, missing.constraint, std::move(message)));
    }

    SharedList<CategoryLink> extra;
    // Categories that the unit carries but its entry does not link are checked as if linked.
    for (const auto &category : roster::categories(unit)) {
        if (category.entryId.isEmpty())
            continue;
        bool linked = false;
        for (const auto &link : detail::orEmpty(entry->categoryLinks))
            linked = linked || link->targetId == category.entryId;
        if (linked)
            continue;
        auto link = std::make_shared<CategoryLink>();
        link->targetId = category.entryId;
        link->id = category.id;
        link->name = category.name;
        link->primary = category.primary;
        extra.push_back(link);
    }
    if (!extra.empty())
        checks.validateCategoryLinks(extra, unit, {unit.name}, result);

    // Only units that are not attached are checked. The first association with a positive minimum
    // gives one violation and ends the loop.
    if (!unit.attached || unit.attached->isEmpty()) {
        const auto entryOf = [&host](const Selection &selection) { return host.getSharedEntryForSelection(selection); };
        for (const auto &association : LeaderAssociationService::attachAssociations(unit, entry.get(), entryOf)) {
            if (association->min < 1)
                continue;
            result.push_back(violation(unit.id,
                                       madeUp(u"min"_qs, 1, u"associations"_qs, u"self"_qs,
                                              u"association-"_qs + association->id),
                                       unit.name + u" must be attached to a unit ("_qs
                                           + LeaderAssociationService::roleLabel(*association) + u")."_qs));
            break;
        }
    }
    return result;
}

QString RosterConstraintsService::generateViolationMessage(const Constraint &constraint, const QStringList &path,
                                                           qint64 count, const QString &countedNoun,
                                                           const SelectionEntryGroup *currentGroup) const
{
    // Inside a run the held profile is used; otherwise the profile of the host's list, or of no
    // system when no list is loaded.
    if (_profile)
        return ConstraintWording::violationMessage(*_profile, constraint, path, count, countedNoun, currentGroup);
    const auto &list = rulesHost().armyList().value();
    const GameProfile profile = GameProfiles::forSystemId(list ? std::optional(list->gameSystemId) : std::nullopt);
    return ConstraintWording::violationMessage(profile, constraint, path, count, countedNoun, currentGroup);
}

QString RosterConstraintsService::associationNoun(const Constraint &constraint)
{
    if (!constraint.childName.isEmpty())
        return constraint.childName;
    // An empty child id or "any" names no particular category, so nothing is counted by name.
    if (constraint.childId.isEmpty() || constraint.childId == u"any")
        return {};
    for (const auto &category : rulesHost().sharedCategoryEntries) {
        if (category->id == constraint.childId)
            return category->name;
    }
    return {};
}

} // namespace kestrine
