/*
 * Builds new picks from their entries and fills each pick's default children recursively, and
 * offers helpers that remove picks and classify entries by cost, associations or name.
 * addSelectionToSelection builds the pick with selectionFromEntry, puts a placeholder copy under
 * the parent for the length of the fill, and calls fillDefaults. fillDefaults fills option groups
 * at once and queues child entries and linked entries for fillPending, which calls
 * addSelectionToSelection again for each entry it keeps. The thread-local fill path behind
 * DefaultFillPath holds the ids of the entries being filled, and its Scope objects must be opened
 * and closed in nested order. The fill reads the installed rules host through rulesHost().
 */
#include "rules/picks/selection_edits.h"

#include "rules/picks/default_fill.h"
#include "rules/engine/effective_constraints.h"
#include "rules/engine/list_helpers.h"
#include "rules/picks/mandatory_warlord.h"
#include "rules/engine/path_segments.h"
#include "rules/picks/pick_limits.h"
#include "rules/engine/resolve_profiles.h"
#include "rules/engine/rules_host.h"
#include "rules/engine/rules_logging.h"
#include "rules/engine/saturating.h"

#include "gamedata/game_profile.h"
#include "gamedata/selection_id.h"

#include <QStringList>

#include <algorithm>

namespace kestrine {

using detail::orEmpty;

namespace {

// The stack of entry ids whose defaults are being filled, one per thread; Scope pushes and pops it
// and contains searches it.
QStringList &fillPath()
{
    thread_local QStringList path;
    return path;
}

// Reads a cost value as a number after trimming whitespace; text that does not parse counts as 0,
// so it is never above 0.
double numberOf(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

// Matches the points-limit override entry by name, with or without the question mark, ignoring
// surrounding whitespace.
bool isPointsOverride(const QString &name)
{
    const QString trimmed = name.trimmed();
    return trimmed == u"Override points limit?" || trimmed == u"Override points limit";
}

// The host's shared profiles, entries, info groups and rules, bundled for resolveProfiles.
SharedInfoSources infoSources(RulesHost &host)
{
    return {&host.sharedProfiles, host.sharedSelectionEntries.get(), &host.sharedInfoGroups, &host.sharedRules};
}

// Takes the placeholder out of the parent's children however the fill ends.
class PlaceholderGuard final
{
public:
    // Appends the placeholder only when the parent has a child list; the destructor removes the
    // first child that is the same pointer, so other picks of the same entry stay.
    PlaceholderGuard(Selection &parent, SelectionPtr placeholder)
        : _parent(parent), _placeholder(std::move(placeholder))
    {
        if (_parent.selections)
            _parent.selections->push_back(_placeholder);
    }
    ~PlaceholderGuard()
    {
        if (!_parent.selections)
            return;
        auto &children = *_parent.selections;
        if (const auto found = std::find(children.begin(), children.end(), _placeholder); found != children.end())
            children.erase(found);
    }
    PlaceholderGuard(const PlaceholderGuard &) = delete;
    PlaceholderGuard &operator=(const PlaceholderGuard &) = delete;

private:
    Selection &_parent;
    SelectionPtr _placeholder;
};

// An entry waiting to be filled; count only sets the queue order, because fillPending works the
// number out again from the effective constraints.
struct Pending
{
    Shared<SelectionEntry> entry;
    qint64 count = 0;
};

// A positive "min" on selections, whatever its scope, marks an entry as required by the data.
bool isRequiredPick(const Constraint &constraint)
{
    return constraint.type == u"min" && constraint.field == u"selections" && constraint.value > 0;
}

// Adds the queued entries to node in ascending count order, the stable sort keeping data order on
// ties. Each entry passes the filters in turn: hidden entries, unrequired entries under any other
// game system, unrequired entries with a points cost, entries with associations whose own
// unmodified constraints hold no required pick, and unrequired models with a selections max are
// all skipped.
void fillPending(Selection &parent, Selection &node, const Shared<SelectionEntry> &added, std::vector<Pending> pending,
                 const AddSelectionOptions &options)
{
    RulesHost &host = rulesHost();
    std::stable_sort(pending.begin(), pending.end(), [](const Pending &a, const Pending &b) { return a.count < b.count; });
    const Shared<GameSystem> gameSystem = host.gameSystem().value();
    const bool otherSystem = gameSystem && !GameProfiles::isWh40kGameSystem(gameSystem->id, gameSystem->name);
    for (const auto &[entry, initialCount] : pending) {
        qCDebug(lcRules).noquote() << u"Processing "_qs + entry->name + u" with number: "_qs << initialCount;
        if (host.isEntryHidden(entry.get(), options.topLevelSection)) {
            qCWarning(lcRules).noquote() << u"Entry "_qs + entry->name + u" is hidden, skipping"_qs;
            continue;
        }
        // Constraints with their modifiers applied in the parent's context; required and parentMin
        // read these, while the association check below reads the entry's unmodified constraints.
        const SharedList<Constraint> effective =
            processConstraintModifiers(orEmpty(entry->constraints), parent, entry.get(), parent);
        const Constraint *parentMin = firstConstraint(effective, [](const Constraint &c) {
            return c.type == u"min" && c.value > 0 && c.scope == u"parent";
        });
        const bool required = std::any_of(effective.begin(), effective.end(),
                                          [](const auto &c) { return isRequiredPick(*c); });
        if (!required && otherSystem)
            continue;
        if (!required && entryCostsPoints(*entry)) {
            qCDebug(lcRules).noquote() << u"Skipping optional costed entry "_qs + entry->name;
            continue;
        }
        const auto &own = orEmpty(entry->constraints);
        if (entry->associations && !entry->associations->empty()
            && std::none_of(own.begin(), own.end(), [](const auto &c) { return isRequiredPick(*c); })) {
            qCDebug(lcRules).noquote() << u"Skipping optional model-associated entry "_qs + entry->name;
            continue;
        }
        if (!required && entry->type == u"model"
            && std::any_of(effective.begin(), effective.end(),
                           [](const auto &c) { return c->type == u"max" && c->field == u"selections"; })) {
            qCDebug(lcRules).noquote() << u"Skipping optional model entry "_qs + entry->name;
            continue;
        }
        // The first positive parent min times the requested count, e.g. min 2 and numberToAdd 3
        // give 6, else the requested count; the saturating multiply keeps huge values from
        // overflowing.
        qint64 count = parentMin ? saturating::mul(parentMin->value, options.numberToAdd) : options.numberToAdd;
        // With a unit to count in, the count is cut to what the pick limits still allow, with
        // added supplying the top-level entry's modifiers; without one it stays uncapped.
        if (options.topLevelSection)
            count = getMaxAllowedToAdd(parent, *entry, count, *options.topLevelSection, added.get());
        if (count < 1)
            continue;
        qCDebug(lcRules).noquote() << u"Adding "_qs + entry->name + u" with number: "_qs << count;
        // The child gets only the count and the unit; link id, group id and warlord permission
        // keep their defaults.
        AddSelectionOptions childOptions;
        childOptions.numberToAdd = count;
        childOptions.topLevelSection = options.topLevelSection;
        addSelectionToSelection(node, entry, childOptions);
    }
}

// Collects the default children of entry into node: child entries and linked entries are queued
// for fillPending, while linked and own option groups are filled straight away, so their picks
// land in node before the queued ones.
void fillDefaults(Selection &parent, Selection &node, const Shared<SelectionEntry> &entry,
                  const AddSelectionOptions &options)
{
    RulesHost &host = rulesHost();
    std::vector<Pending> pending;
    for (const auto &child : orEmpty(entry->selectionEntries)) {
        // The host's processed form of the child; its first parent-scoped min, even a zero one,
        // sets the queue order count.
        const Shared<SelectionEntry> processed = host.getProcessedSelectionEntry(child);
        const Constraint *parentMin = firstConstraint(orEmpty(processed->constraints), [](const Constraint &c) {
            return c.type == u"min" && c.scope == u"parent";
        });
        const qint64 count = parentMin ? saturating::mul(parentMin->value, options.numberToAdd) : options.numberToAdd;
        qCDebug(lcRules).noquote() << u"  Child "_qs + processed->name + u":"_qs << "Initial childNumber:" << count;
        pending.push_back({processed, count});
    }
    for (const auto &link : orEmpty(entry->entryLinks)) {
        // Resolves the link to an entry or a group; null and id-less results are skipped.
        const EntryOrGroup resolved = host.getSelectionEntryFromEntryLink(*link, true);
        if (const auto *target = std::get_if<Shared<SelectionEntry>>(&resolved)) {
            if (!*target)
                continue;
            const Shared<SelectionEntry> linked = resolveProfiles(**target, infoSources(host));
            if (linked->id.isEmpty())
                continue;
            // A linked entry without constraints counts 1; with constraints it counts node.number
            // times its first positive parent min (a node of 5 and min 1 give 5), or 0 without
            // such a min, which only affects queue order since fillPending recomputes the count.
            qint64 count = 1;
            if (linked->constraints) {
                const Constraint *parentMin = firstConstraint(*linked->constraints, [](const Constraint &c) {
                    return c.type == u"min" && c.value > 0 && c.scope == u"parent";
                });
                count = parentMin ? saturating::mul(node.number, parentMin->value) : 0;
            }
            // This entry is added at once with the computed count, so none of fillPending's
            // filters or limit caps apply to it, and a count below 1 makes addSelectionToSelection
            // add nothing.
            if (linked->name == u"Twin Lightning Claws") {
                AddSelectionOptions claws;
                claws.numberToAdd = count;
                claws.topLevelSection = options.topLevelSection;
                addSelectionToSelection(node, linked, claws);
            } else {
                pending.push_back({linked, count});
            }
        } else if (const auto *group = std::get_if<Shared<SelectionEntryGroup>>(&resolved)) {
            if (!*group)
                continue;
            const Shared<SelectionEntryGroup> linked = resolveProfiles(**group, infoSources(host));
            if (linked->id.isEmpty())
                continue;
            // Linked groups fill with the requested count as parent number and no top-level entry;
            // the entry's own groups below also pass entry as the top-level entry.
            DefaultFillOptions fill;
            fill.parentNumber = options.numberToAdd;
            addDefaultSelectionsInGroup(node, *linked, parent, fill);
        }
    }
    for (const auto &group : orEmpty(entry->selectionEntryGroups)) {
        DefaultFillOptions fill;
        fill.parentNumber = options.numberToAdd;
        fill.topLevelSelectionEntry = entry.get();
        addDefaultSelectionsInGroup(node, *group, parent, fill);
    }
    // Runs after every group has been filled, so the queued picks are limited against the group
    // picks already in node.
    fillPending(parent, node, entry, std::move(pending), options);
}

} // namespace

// True while a Scope for this id is open on this thread, at any depth.
bool DefaultFillPath::contains(const QString &entryId)
{
    return fillPath().contains(entryId);
}

// Scopes must end in reverse order of creation, since the destructor pops the last id whatever it
// is.
DefaultFillPath::Scope::Scope(QString entryId)
{
    fillPath().push_back(std::move(entryId));
}

DefaultFillPath::Scope::~Scope()
{
    fillPath().pop_back();
}

// Builds a fresh pick with a new unique id and an empty child list. Profiles and rules the host
// reports hidden are left out; profiles are deep copies and costs are new Cost objects, while
// rules, info links and constraints keep the entry's shared objects.
SelectionPtr selectionFromEntry(const SelectionEntry &entry, QString entryIdPath, qint64 number, bool keepAbsentLists)
{
    RulesHost &host = rulesHost();
    auto selection = std::make_shared<Selection>(generateUniqueId(), entry.name, std::move(entryIdPath), number);
    selection->type = entry.type;
    std::vector<Category> categories;
    for (const auto &link : orEmpty(entry.categoryLinks))
        categories.push_back(Category::fromCategoryLink(*link));
    selection->categories = std::move(categories);
    ProfileList profiles;
    for (const auto &profile : orEmpty(entry.profiles)) {
        if (!host.isEntryHidden(profile.get()))
            profiles.push_back(profile->deepCopy());
    }
    selection->profiles = std::move(profiles);
    selection->selections = SelectionList();
    // With keepAbsentLists false an entry without costs still gets an empty cost list; with it
    // true and no entry costs, the pick's cost list is not assigned.
    if (entry.costs || !keepAbsentLists) {
        SharedList<Cost> costs;
        for (const auto &cost : orEmpty(entry.costs))
            costs.push_back(std::make_shared<Cost>(*cost));
        selection->costs = std::move(costs);
    }
    selection->publicationId = entry.publicationId;
    selection->page = entry.page;
    selection->infoLinks = entry.infoLinks;
    selection->constraints = entry.constraints;
    if (entry.rules || !keepAbsentLists) {
        SharedList<Rule> rules;
        for (const auto &rule : orEmpty(entry.rules)) {
            if (!host.isEntryHidden(rule.get()))
                rules.push_back(rule);
        }
        selection->rules = std::move(rules);
    }
    return selection;
}

void addSelectionToSelection(Selection &parent, const Shared<SelectionEntry> &entry, const AddSelectionOptions &options)
{
    qCDebug(lcRules).noquote() << u"Adding selection: "_qs + entry->name + u" with numberToAdd:"_qs << options.numberToAdd;
    // Checked first, so a count of 0 or below returns before any name or path check.
    if (options.numberToAdd < 1) {
        qCDebug(lcRules) << "    Number to add is less than 1, skipping";
        return;
    }
    if (isPointsOverride(entry->name)) {
        qCDebug(lcRules).noquote() << u"Entry "_qs + entry->name + u" is suppressed, skipping add"_qs;
        return;
    }
    // These two names are added only with warlordAllowed or when MandatoryWarlord::requiredUnder
    // holds for this parent and entry.
    if ((entry->name == u"Warlord" || entry->name == u"Trygon Character upgrade") && !options.warlordAllowed
        && !MandatoryWarlord::requiredUnder(parent, *entry)) {
        qCDebug(lcRules).noquote() << u"Tried to add warlord to "_qs + parent.name + u", skipping"_qs;
        return;
    }
    // Stops an entry from being added inside its own fill, which would otherwise recurse without
    // end when entries require each other.
    if (DefaultFillPath::contains(entry->id)) {
        qCWarning(lcRules).noquote() << u"Default fill stopped: "_qs + entry->name + u" requires itself"_qs;
        return;
    }
    const QString linkId = options.entryLinkId.value_or(QString());
    // The pick's path is the parent's path, then the link id if one was given, then the entry id:
    // parent "p", link "l", entry "e" give "p::l::e"; without a link, "p::e".
    const QString leafPath = linkId.isEmpty() ? entry->id : linkId + u"::"_qs + entry->id;
    // A parent without a group path passes the option's group id on as is; a parent with one
    // prefixes it to a non-empty option id, and leaves the path empty when the option id is empty.
    QString groupPath;
    if (!parent.entryGroupId)
        groupPath = options.selectionEntryGroupId;
    else if (!options.selectionEntryGroupId.isEmpty())
        groupPath = *parent.entryGroupId + u"::"_qs + options.selectionEntryGroupId;
    const QString path = parent.entryId + u"::"_qs + leafPath;
    const qint64 number = std::max<qint64>(options.numberToAdd, 1);

    SelectionPtr node;
    {
        // The placeholder stands among the parent's children only while the defaults are filled,
        // so anything counting the parent's children during the fill sees a pick of this entry
        // with the same path, number and group; the guard removes it at the end of the block, also
        // on throw.
        SelectionPtr placeholder = selectionFromEntry(*entry, path, number, false);
        placeholder->entryGroupId = groupPath;
        PlaceholderGuard guard(parent, std::move(placeholder));
        // node is a separate copy that receives the default children; it is not under the parent
        // while they are filled.
        node = selectionFromEntry(*entry, path, number, false);
        node->entryGroupId = groupPath;
        if (!options.skipDefaults) {
            // Pushes this entry's id on the fill path for the length of the fill, so a nested add
            // of the same entry stops.
            DefaultFillPath::Scope onPath(entry->id);
            fillDefaults(parent, *node, entry, options);
        }
    }
    // A pick named "Default Entry" is built and filled but not kept, and nothing is appended to a
    // parent without a child list.
    if (node->name == u"Default Entry" || !parent.selections)
        return;
    parent.selections->push_back(node);
}

void removeSelectionFromSelection(Selection &parent, const QString &entryId)
{
    // Matches the last segment of each child's entry id path, so every pick of the entry goes,
    // whichever link or parent path it came through.
    if (parent.selections)
        std::erase_if(*parent.selections,
                      [&entryId](const auto &child) { return pathLastSegmentIs(child->entryId, entryId); });
}

void clearSelections(Selection &parent, const QString &groupId)
{
    // Children without a group id are always kept.
    if (parent.selections)
        std::erase_if(*parent.selections, [&groupId](const auto &child) {
            return child->entryGroupId && pathLastSegmentIs(*child->entryGroupId, groupId);
        });
}

// Searches child entries recursively, not entry links or groups.
bool entryIsEnhancement(const SelectionEntry &entry)
{
    const auto &costs = orEmpty(entry.costs);
    if (std::any_of(costs.begin(), costs.end(),
                    [](const auto &cost) { return cost->name == u"Enhancements" && numberOf(cost->value) > 0; }))
        return true;
    const auto &children = orEmpty(entry.selectionEntries);
    return std::any_of(children.begin(), children.end(), [](const auto &child) { return entryIsEnhancement(*child); });
}

// Reads the entry's own constraints, without modifiers.
bool entryIsOptionalAssociation(const SelectionEntry &entry)
{
    if (!entry.associations || entry.associations->empty())
        return false;
    const auto &constraints = orEmpty(entry.constraints);
    return std::none_of(constraints.begin(), constraints.end(), [](const auto &c) { return isRequiredPick(*c); });
}

// A case-insensitive substring test, so "Upgrades" and "Weapon Enhancement" both match.
bool nameLooksLikeEnhancementOrUpgrade(const QString &name)
{
    const QString lower = name.toLower();
    return lower.contains(u"enhancement") || lower.contains(u"upgrade");
}

// Only the entry's direct costs count; a child entry's points cost does not.
bool entryCostsPoints(const SelectionEntry &entry)
{
    const auto &costs = orEmpty(entry.costs);
    return std::any_of(costs.begin(), costs.end(),
                       [](const auto &cost) { return cost->name == u"pts" && numberOf(cost->value) > 0; });
}

} // namespace kestrine
