/*
 * Builds a new force and the units it starts with. addForceFromEntry appends the force to the list
 * and then chooses the entries to add. For other game systems these are the required linked
 * entries; under the 40k heuristics they are named configuration entries and daemon toggles.
 * addSelectionFromEntry adds each one in turn. It prepares a top-level unit from the processed
 * entry and lets the rules host apply a stored default configuration. If none is applied, it fills
 * children, links, groups and sizes itself. It then appends the unit and passes it to
 * MandatoryWarlord::claim. The repair hook is process-wide state set through
 * setDefaultBuildRepair.
 */
#include "rules/picks/force_building.h"

#include "rules/picks/default_fill.h"
#include "rules/engine/effective_constraints.h"
#include "rules/engine/list_helpers.h"
#include "rules/picks/mandatory_warlord.h"
#include "rules/picks/pick_limits.h"
#include "rules/engine/resolve_profiles.h"
#include "rules/engine/roster_access.h"
#include "rules/engine/rules_host.h"
#include "rules/engine/rules_logging.h"
#include "rules/engine/saturating.h"
#include "rules/picks/selection_edits.h"

#include "gamedata/edition.h"

#include <QSet>

#include <algorithm>

namespace kestrine {

using detail::orEmpty;

namespace {

// Each required copy is a whole unit; data asking for more than this is not a real list.
constexpr int kMostRequiredCopies = 1000;

// A function-local static holding the repair hook. It stays empty until setDefaultBuildRepair sets
// it, and finishUnit calls it only when it is set.
DefaultBuildRepairFunction &defaultBuildRepair()
{
    static DefaultBuildRepairFunction repair;
    return repair;
}

SharedInfoSources infoSources(RulesHost &host)
{
    return {&host.sharedProfiles, host.sharedSelectionEntries.get(), &host.sharedInfoGroups, &host.sharedRules};
}

SelectionPtr topLevelSelectionFrom(const SelectionEntry &entry)
{
    // The selection id joins the entry's link id and its own id with "::", and the count starts at
    // 1.
    return selectionFromEntry(entry, entry.entryLinkid + u"::"_qs + entry.id, 1, true);
}

bool isMinOn(const Constraint &c)
{
    return c.type == u"min" && c.field == u"selections";
}

bool costsPoints(const SelectionEntry &entry)
{
    return entryCostsPoints(entry);
}

bool looksLikeEnhancement(const SelectionEntry &entry)
{
    return entryIsEnhancement(entry) || nameLooksLikeEnhancementOrUpgrade(entry.name);
}

bool requiredMin(const Constraint &c)
{
    return c.type == u"min" && c.field == u"selections" && c.value > 0;
}

// Walks the entry's own children last to first and adds each one that passes the filters. Without
// heuristics only required children are added, where required means a min selections constraint
// with an id and a value above zero. With heuristics, optional children are also added, unless
// they cost points or are models with a max constraint carrying an id.
void addChildEntries(Selection &unit, const SelectionEntry &entry, bool heuristics)
{
    RulesHost &host = rulesHost();
    const auto &children = orEmpty(entry.selectionEntries);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const Shared<SelectionEntry> e = host.getProcessedSelectionEntry(*it);
        // A child named exactly "Blackstone Fragments" is never added by default.
        if (e->name == u"Blackstone Fragments")
            continue;
        if (looksLikeEnhancement(*e)) {
            qCDebug(lcRules).noquote() << u"Skipping enhancement/upgrade "_qs + e->name;
            continue;
        }
        if (entryIsOptionalAssociation(*e)) {
            qCDebug(lcRules).noquote() << u"Skipping optional model-associated "_qs + e->name;
            continue;
        }
        qint64 n = 1;
        bool required = false;
        bool hasMax = false;
        if (e->constraints && !e->constraints->empty()) {
            const auto effective = processConstraintModifiers(*e->constraints, unit, e.get(), unit);
            const Constraint *minC = firstConstraint(effective, isMinOn);
            const Constraint *maxC = firstConstraint(effective, [](const Constraint &c) {
                return c.type == u"max" && c.field == u"selections" && c.value >= 0;
            });
            const bool minHasId = minC && !minC->id.isEmpty();
            const bool maxHasId = maxC && !maxC->id.isEmpty();
            // The count is the min value when a min constraint exists, else 1. When there is no
            // min with an id but there is a max with an id of 3 or less, the max wins. No min and
            // a max of 2 gives 2; a max of 5 leaves 1.
            n = minC ? minC->value : 1;
            required = minHasId && minC->value > 0;
            hasMax = maxHasId;
            if (!minHasId && maxHasId && maxC->value <= 3)
                n = maxC->value;
        }
        if (!heuristics && !required)
            continue;
        if (!required && costsPoints(*e)) {
            qCDebug(lcRules).noquote() << u"Skipping optional costed child "_qs + e->name;
            continue;
        }
        if (!required && hasMax && e->type == u"model") {
            qCDebug(lcRules).noquote() << u"Skipping optional model child "_qs + e->name;
            continue;
        }
        // Error modifiers may change the count against the unit's current children; a result of 0
        // or below adds nothing.
        const qint64 k = applyErrorModifierAdjustment(n, orEmpty(e->modifiers), roster::children(unit));
        if (k > 0) {
            AddSelectionOptions add;
            add.numberToAdd = k;
            add.topLevelSection = &unit;
            addSelectionToSelection(unit, e, add);
        }
    }
}

// A linked target counts as an optional association when it is one itself. It also counts as one
// when it has no associations of its own, the link has some, and none of the target's constraints
// is a min selections with a value above zero.
bool linkIsOptionalAssociation(const SelectionEntry &target, const EntryLink &link)
{
    if (entryIsOptionalAssociation(target))
        return true;
    if (target.associations && !target.associations->empty())
        return false;
    if (!link.associations || link.associations->empty())
        return false;
    const auto &constraints = orEmpty(target.constraints);
    return std::none_of(constraints.begin(), constraints.end(), [](const auto &c) { return requiredMin(*c); });
}

// Each link is resolved. Groups are filled through addDefaultSelectionsInGroup with the unit as
// both receiver and top-level selection. Entries must first pass the hidden and empty-id checks.
// Without heuristics, only an entry with a positive parent-scoped min is added, at min times the
// unit count, multiplied with saturation: a min of 2 on a unit of 3 gives 6.
void addLinkedEntries(Selection &unit, const Shared<SelectionEntry> &entry, bool heuristics)
{
    RulesHost &host = rulesHost();
    auto parentMin = [](const Constraint &c) {
        return c.type == u"min" && c.field == u"selections" && c.scope == u"parent" && c.value > 0;
    };
    for (const auto &link : orEmpty(entry->entryLinks)) {
        const EntryOrGroup resolved = host.getSelectionEntryFromEntryLink(*link, true);
        if (const auto *group = std::get_if<Shared<SelectionEntryGroup>>(&resolved)) {
            if (!*group)
                continue;
            const auto x = resolveProfiles(**group, infoSources(host));
            if (host.isEntryHidden(x.get(), &unit)) {
                qCWarning(lcRules).noquote() << u"Entry "_qs + x->name + u" is hidden, skipping"_qs;
                continue;
            }
            if (!x->id.isEmpty()) {
                DefaultFillOptions fill;
                fill.topLevelSelectionEntry = entry.get();
                addDefaultSelectionsInGroup(unit, *x, unit, fill);
            }
            continue;
        }
        const auto *target = std::get_if<Shared<SelectionEntry>>(&resolved);
        if (!target || !*target)
            continue;
        const Shared<SelectionEntry> x = resolveProfiles(**target, infoSources(host));
        if (host.isEntryHidden(x.get(), &unit)) {
            qCWarning(lcRules).noquote() << u"Entry "_qs + x->name + u" is hidden, skipping"_qs;
            continue;
        }
        if (x->id.isEmpty())
            continue;
        if (!heuristics) {
            const auto effective = processConstraintModifiers(orEmpty(x->constraints), unit, x.get(), unit);
            if (const Constraint *min = firstConstraint(effective, parentMin)) {
                AddSelectionOptions add;
                add.numberToAdd = saturating::mul(unit.number, min->value);
                add.topLevelSection = &unit;
                addSelectionToSelection(unit, x, add);
            }
            continue;
        }
        // Entries whose name marks a character, unaligned forces or fortifications, or legends
        // content are not added by default. Warlord entries are added only when a positive parent
        // min requires them.
        const QString &name = x->name;
        if (name.contains(u"Character") || name.contains(u"Unaligned Forces") || name.contains(u"Unaligned Fortifications")
            || name.contains(u"Legends")) {
            qCDebug(lcRules).noquote() << u"Skipping "_qs + name;
            continue;
        }
        if (name.contains(u"Warlord")) {
            const auto effective = processConstraintModifiers(orEmpty(x->constraints), unit, x.get(), unit);
            if (!firstConstraint(effective, parentMin)) {
                qCDebug(lcRules).noquote() << u"Skipping "_qs + name;
                continue;
            }
        }
        if (costsPoints(*x))
            continue;
        if (looksLikeEnhancement(*x)) {
            qCDebug(lcRules).noquote() << u"Skipping enhancement/upgrade "_qs + name;
            continue;
        }
        if (linkIsOptionalAssociation(*x, *link)) {
            qCDebug(lcRules).noquote() << u"Skipping optional model-associated "_qs + name;
            continue;
        }
        // The default count is 1. A positive parent-scoped min with an id, whatever its field,
        // scales by the unit count. Entries with constraints but no such min still get 1.
        qint64 count = 1;
        if (x->constraints && !x->constraints->empty()) {
            const auto effective = processConstraintModifiers(*x->constraints, unit, x.get(), unit);
            const Constraint *m = firstConstraint(effective, [](const Constraint &c) {
                return c.type == u"min" && c.scope == u"parent" && c.value > 0;
            });
            if (m && !m->id.isEmpty())
                count = saturating::mul(m->value, unit.number);
            qCDebug(lcRules) << "Entry link: numberToAdd =" << count;
        }
        AddSelectionOptions add;
        add.numberToAdd = applyErrorModifierAdjustment(count, orEmpty(x->modifiers), roster::children(unit));
        add.topLevelSection = &unit;
        // Only entries whose name contains Warlord are added with warlordAllowed set.
        add.warlordAllowed = name.contains(u"Warlord");
        addSelectionToSelection(unit, x, add);
    }
}

void addGroupDefaults(Selection &unit, const SelectionEntry &entry)
{
    // Groups are filled last to first, with the unit serving as both receiver and top-level
    // selection for each.
    const auto &groups = orEmpty(entry.selectionEntryGroups);
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        DefaultFillOptions fill;
        fill.topLevelSelectionEntry = &entry;
        addDefaultSelectionsInGroup(unit, **it, unit, fill);
    }
}

// Removes costs that repeat an earlier one by name, type id and value, keeping the first of each
// in its original order. A unit with no cost list or a single cost is left as it is.
void deduplicateCosts(Selection &unit)
{
    if (!unit.costs)
        return;
    qCDebug(lcRules) << "New selection costs:" << unit.costs->size();
    if (unit.costs->size() <= 1)
        return;
    QSet<QString> seen;
    SharedList<Cost> kept;
    for (const auto &cost : *unit.costs) {
        const QString key = cost->name + u"::"_qs + cost->typeId + u"::"_qs + cost->value;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.push_back(cost);
    }
    unit.costs = std::move(kept);
    qCDebug(lcRules) << "New selection costs after deduplication:" << unit.costs->size();
}

struct PreparedUnit
{
    Shared<SelectionEntry> entry;
    SelectionPtr unit;
};

PreparedUnit prepareUnit(const Shared<SelectionEntry> &raw)
{
    RulesHost &host = rulesHost();
    // The selected selection first holds a unit built from the raw entry while profiles are
    // resolved and modifiers processed. It is then replaced by the unit built from the processed
    // entry, which is the one that gets filled and returned.
    host.selectedSelection().setValue(topLevelSelectionFrom(*raw));
    const Shared<SelectionEntry> resolved = resolveProfiles(*raw, infoSources(host));
    SharedList<Modifier> modifiers =
        host.processModifiers(resolved->modifiers ? &*resolved->modifiers : nullptr, &resolved->modifierGroups);
    const Shared<SelectionEntry> processed =
        copyWith(*resolved, [&modifiers](SelectionEntry &copy) { copy.modifiers = std::move(modifiers); });
    SelectionPtr unit = topLevelSelectionFrom(*processed);
    host.selectedSelection().setValue(unit);
    return {processed, unit};
}

void fillUnit(Selection &unit, const Shared<SelectionEntry> &entry)
{
    const bool heuristics = usesWh40kDefaultHeuristics();
    // Keeps the entry's id on DefaultFillPath for the three fill steps and the size repopulation
    // below.
    DefaultFillPath::Scope onPath(entry->id);
    addChildEntries(unit, *entry, heuristics);
    addLinkedEntries(unit, entry, heuristics);
    addGroupDefaults(unit, *entry);
    rulesHost().repopulateSizeDefaults(unit, true);
}

// Costs are deduplicated before the unit joins the force. The warlord claim runs once the unit is
// in, and the repair hook runs only for units the rules host did not configure.
void finishUnit(Force &force, const SelectionPtr &unit, bool applied)
{
    deduplicateCosts(*unit);
    force.selections.push_back(unit);
    MandatoryWarlord::claim(force, *unit);
    if (!applied && defaultBuildRepair())
        defaultBuildRepair()(*unit, force);
    QStringList categoryIds;
    for (const auto &category : roster::categories(*unit))
        categoryIds << category.entryId;
    // Logs "No categories" when the unit has no category list at all; an empty list logs as [].
    qCDebug(lcRules).noquote() << u"New selection created: "_qs + unit->name + u", Category Target IDs: ["_qs
            + (unit->categories ? categoryIds.join(u", ") : QStringLiteral("No categories")) + u"]"_qs;
    qCDebug(lcRules).noquote() << u"Added selection: "_qs + unit->name + u" to force: "_qs + force.name;
}

// Returns the first entry whose name equals the given name, or contains it when exact is false;
// nullptr when none matches.
Shared<SelectionEntry> firstShared(const SharedList<SelectionEntry> &entries, const QString &name, bool exact)
{
    for (const auto &entry : entries) {
        if (exact ? entry->name == name : entry->name.contains(name))
            return entry;
    }
    return nullptr;
}

struct DefaultEntries
{
    SharedList<SelectionEntry> entries;
    // Neither an army roster nor a crusade force: the force stays empty.
    bool none = false;
};

// Only forces whose name contains "Crusade" or "Army Roster" get defaults; when both appear, the
// crusade choices win. Detachment is matched exactly for an Imperial Fists catalogue and by
// substring otherwise. The size entry is "Order of Battle" matched exactly for crusades, or any
// entry containing "Battle Size" otherwise.
DefaultEntries defaultForceEntries(const ForceEntry &forceEntry, const GameSystem *gameSystem,
                                   const QString &catalogueName)
{
    RulesHost &host = rulesHost();
    const auto &shared = *host.sharedSelectionEntries;
    const bool crusade = forceEntry.name.contains(u"Crusade");
    const bool armyRoster = forceEntry.name.contains(u"Army Roster");
    DefaultEntries result;
    if (!crusade && !armyRoster) {
        result.none = true;
        return result;
    }
    qCDebug(lcRules).noquote() << u"Adding default config entries for force \""_qs + forceEntry.name + u"\" (gameSystem: "_qs
            + (gameSystem ? gameSystem->name : QString()) + u")"_qs;
    const auto options = firstShared(shared, QStringLiteral("Show/Hide Options"), true);
    const auto detachment = catalogueName.contains(u"Imperial Fists")
        ? firstShared(shared, QStringLiteral("Detachment"), true)
        : firstShared(shared, QStringLiteral("Detachment"), false);
    const auto size = crusade ? firstShared(shared, QStringLiteral("Order of Battle"), true)
                              : firstShared(shared, QStringLiteral("Battle Size"), false);
    // Crusade forces add the size entry before the detachment, and army rosters the reverse.
    // Entries not found or without an id are dropped, so the list may hold fewer than three.
    const SharedList<SelectionEntry> ordered =
        crusade ? SharedList<SelectionEntry>{options, size, detachment} : SharedList<SelectionEntry>{options, detachment, size};
    for (const auto &entry : ordered) {
        if (entry && !entry->id.isEmpty())
            result.entries.push_back(entry);
    }
    return result;
}

SharedList<SelectionEntry> daemonToggles()
{
    SharedList<SelectionEntry> result;
    const auto &shared = *rulesHost().sharedSelectionEntries;
    // Looks up one exact "Show <god> Daemons" entry per god in this fixed order, skipping any that
    // is not found.
    for (const char16_t *god : {u"Khorne", u"Nurgle", u"Slaanesh", u"Tzeentch"}) {
        if (const auto entry = firstShared(shared, u"Show "_qs + QString::fromUtf16(god) + u" Daemons"_qs, true))
            result.push_back(entry);
    }
    return result;
}

// The linked entries a force of another game system must hold, once per required pick.
SharedList<SelectionEntry> requiredForceEntries()
{
    RulesHost &host = rulesHost();
    const SharedList<SelectionEntry> linked = host.selectionEntriesFromLinks;
    SharedList<SelectionEntry> result;
    for (const auto &entry : linked) {
        if (host.isEntryHidden(entry.get()))
            continue;
        // Only the first positive min selections constraint at force, roster or parent scope
        // counts; hidden entries are skipped before it is looked for.
        const Constraint *min = firstConstraint(orEmpty(entry->constraints), [](const Constraint &c) {
            return c.type == u"min" && c.field == u"selections" && c.value > 0
                && (c.scope == u"force" || c.scope == u"roster" || c.scope == u"parent");
        });
        if (!min)
            continue;
        if (min->value > kMostRequiredCopies)
            qCWarning(lcRules).noquote() << u"Entry "_qs + entry->name + u" requires "_qs + QString::number(min->value)
                    + u" copies; adding "_qs + QString::number(kMostRequiredCopies);
        // A min of 3 puts the entry in the list three times, so three separate units are added.
        // Values above the cap add exactly kMostRequiredCopies.
        for (int copy = 0; copy < std::min(min->value, kMostRequiredCopies); ++copy)
            result.push_back(entry);
    }
    return result;
}

} // namespace

void setDefaultBuildRepair(DefaultBuildRepairFunction repair)
{
    defaultBuildRepair() = std::move(repair);
}

// Every step works on the one prepared unit. The awaited default config decides whether the local
// fill runs, and the callback, when given, runs after the unit is in the force.
QCoro::Task<> addSelectionFromEntry(ForcePtr force, Shared<SelectionEntry> entry, std::function<void()> callback)
{
    PreparedUnit prepared = prepareUnit(entry);
    const bool applied = co_await rulesHost().applyUnitDefaultConfig(prepared.entry, prepared.unit);
    if (!applied)
        fillUnit(*prepared.unit, prepared.entry);
    finishUnit(*force, prepared.unit, applied);
    if (callback)
        callback();
}

QCoro::Task<> addForceFromEntry(ArmyListPtr list, Shared<ForceEntry> forceEntry, Shared<GameSystem> gameSystem,
                                QString catalogueName)
{
    ForcePtr force = Force::fromEntry(*forceEntry, catalogueName);
    // The force joins the list before any unit is added. Units are then added one at a time, each
    // awaited before the next.
    list->appendForce(force);
    if (!usesWh40kDefaultHeuristics()) {
        const SharedList<SelectionEntry> required = requiredForceEntries();
        for (const auto &entry : required)
            co_await addSelectionFromEntry(force, entry);
        co_return;
    }
    const DefaultEntries defaults = defaultForceEntries(*forceEntry, gameSystem.get(), catalogueName);
    if (defaults.none)
        co_return;
    for (const auto &entry : defaults.entries) {
        qCDebug(lcRules).noquote() << u"Default Selection Entry: "_qs + entry->name;
        co_await addSelectionFromEntry(force, entry);
    }
    // Daemon toggles are added after the default entries, only when the catalogue name contains
    // Chaos Daemons and the edition's id is not wh40k-11e.
    if (catalogueName.contains(u"Chaos Daemons") && EditionUtils::editionFor(list->gameSystemId).id != u"wh40k-11e") {
        const SharedList<SelectionEntry> toggles = daemonToggles();
        for (const auto &entry : toggles)
            co_await addSelectionFromEntry(force, entry);
    }
}

} // namespace kestrine
