/*
 * Answers the roster editor's catalogue questions by reading AppController and never writing to
 * it. visibleCategoriesForForce picks the headings a force shows. selectionEntriesForCategory
 * lists the entries whose primary category, after modifyCategory applies any set-primary
 * modifiers, is the given one. addUnitCandidates joins both and prices each entry with
 * findCostRecursively. Hidden checks go through a HiddenCache keyed by entry address, so one pass
 * asks the controller once per entry. The category and entry scans run inside the rules engine's
 * forceCountMemo.
 */
#include "editor/roster_categories.h"

#include "app/app_controller.h"
#include "gamedata/game_profile.h"
#include "gamedata/selection_id.h"
#include "rules/validation/force_unique_use.h"
#include "rules/engine/rules_engine.h"

#include <QMap>

#include <algorithm>
#include <cmath>

namespace kestrine {

namespace {

// The cost name matched both when picking an entry's own cost and when reading it back after
// modifiers.
const QString kPts = QStringLiteral("pts");

// True only when a link is both primary and aimed at categoryId; secondary links never place an
// entry under a category, and an entry without links never matches.
bool hasPrimaryLinkTo(const SelectionEntry &entry, const QString &categoryId)
{
    if (!entry.categoryLinks)
        return false;
    return std::any_of(entry.categoryLinks->begin(), entry.categoryLinks->end(),
                       [&](const auto &link) { return link->primary && link->targetId == categoryId; });
}

// The first "pts" cost whose value text is not exactly "0"; null when there is none, which sends
// findCostRecursively on to the child entries.
const Cost *ownPointsCost(const SelectionEntry &entry)
{
    if (!entry.costs)
        return nullptr;
    for (const auto &cost : *entry.costs) {
        if (cost->name == kPts && cost->value != u"0")
            return cost.get();
    }
    return nullptr;
}

// Text that is not a whole number, such as "12.5" or empty text, gives 0 rather than a rounded
// value.
qint64 wholePoints(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace

RosterCategories::RosterCategories(AppController &controller)
    : _controller(controller)
{
}

// A cache hit skips the controller. A miss asks the controller and stores the answer. With a null
// cache, every call asks the controller.
bool RosterCategories::hidden(const SelectionEntry &entry, HiddenCache *cache)
{
    if (cache) {
        const auto found = cache->constFind(&entry);
        if (found != cache->constEnd())
            return *found;
    }
    const bool result = _controller.isEntryHidden(Subject(&entry));
    if (cache)
        cache->insert(&entry, result);
    return result;
}

SharedList<CategoryEntry> RosterCategories::visibleCategoriesForForce(const Force &force, HiddenCache *cache)
{
    // A local cache stands in when the caller passes none, so hidden checks are still shared
    // within this one call.
    HiddenCache fresh;
    if (!cache)
        cache = &fresh;
    const ArmyListPtr list = _controller.armyList().value();
    // With no roster loaded, the profile is looked up without a system id.
    const GameProfile profile = GameProfiles::forSystemId(list ? std::optional(list->gameSystemId) : std::nullopt);
    const bool fixed = profile.categoriesFromShared;
    const CategoryHeadings headings = _controller.displayCategories();
    SharedList<CategoryEntry> result;
    // Without display headings, no category is shown.
    if (!headings)
        return result;
    _controller.rules().forceCountMemo().run([&] {
        for (const auto &category : *headings) {
            // When the profile takes categories from shared data, "Order of Battle" shows only for
            // a force named "Crusade Force", and "Battleline" always shows, with no entry or unit
            // check.
            if (fixed && category->name == u"Order of Battle" && force.name != u"Crusade Force")
                continue;
            if (fixed && category->name == u"Battleline") {
                result.push_back(category);
                continue;
            }
            // A category shows when it is not hidden and some visible entry has it as primary
            // after modifiers. Failing that, it shows when a unit already in the force has it as a
            // primary category, so even a hidden category stays for units already taken.
            bool shown = false;
            if (!_controller.isEntryHidden(Subject(category.get()))) {
                for (const auto &entry : _controller.selectionEntriesFromLinks) {
                    if (hidden(*entry, cache))
                        continue;
                    if (hasPrimaryLinkTo(*modifyCategory(entry), category->id)) {
                        shown = true;
                        break;
                    }
                }
            }
            if (!shown) {
                shown = std::any_of(force.selections.begin(), force.selections.end(), [&](const auto &unit) {
                    return unit->categories && std::any_of(unit->categories->begin(), unit->categories->end(),
                                                           [&](const Category &c) {
                                                               return c.primary && c.entryId == category->id;
                                                           });
                });
            }
            if (shown)
                result.push_back(category);
        }
    });
    return result;
}

SharedList<SelectionEntry> RosterCategories::selectionEntriesForCategory(const CategoryEntry &category,
                                                                         HiddenCache *cache)
{
    // A hidden category offers no entries.
    if (_controller.isEntryHidden(Subject(&category)))
        return {};
    QStringList order;
    QHash<QString, Shared<SelectionEntry>> byName;
    bool haveDetachment = false;
    _controller.rules().forceCountMemo().run([&] {
        for (const auto &entry : _controller.selectionEntriesFromLinks) {
            // With a cache, checks go through the controller and that cache; without one, the
            // rules engine is asked directly and nothing is shared between entries.
            const bool isHidden = cache ? hidden(*entry, cache)
                                        : _controller.rules().isEntryHidden(Subject(entry.get()), nullptr);
            if (isHidden)
                continue;
            const Shared<SelectionEntry> modified = modifyCategory(entry);
            if (!hasPrimaryLinkTo(*modified, category.id))
                continue;
            const QString &name = modified->name;
            // Entries without a name and the "Show Legends" entry are never offered.
            if (name.isEmpty() || name == u"Show Legends")
                continue;
            // Only the first visible entry whose name contains "Detachment" is kept, so a category
            // offers at most one detachment entry.
            const bool isDetachment = name.contains(u"Detachment");
            if (isDetachment && haveDetachment)
                continue;
            haveDetachment = haveDetachment || isDetachment;
            // A repeated name keeps a single slot in order, but the later entry replaces the
            // stored one, so the last visible entry with that name is the one returned.
            if (!byName.contains(name))
                order << name;
            byName.insert(name, modified);
        }
    });
    // The comparison is by character code, so "Zeta" sorts before "alpha".
    std::sort(order.begin(), order.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    SharedList<SelectionEntry> result;
    for (const QString &name : order)
        result.push_back(byName.value(name));
    return result;
}

// An entry without modifiers comes back as the same shared object, not a copy.
Shared<SelectionEntry> RosterCategories::modifyCategory(const Shared<SelectionEntry> &entry)
{
    if (!entry->modifiers)
        return entry;
    Shared<SelectionEntry> current = entry;
    // Modifiers are evaluated against the currently selected unit, or against an empty placeholder
    // selection with number 0 when none is selected.
    const std::shared_ptr<Selection> selected = _controller.selectedSelection().value();
    const Selection placeholder(QString(), QStringLiteral("Default Selection"), QString(), 0);
    const Selection &anchor = selected ? *selected : placeholder;
    // Each matching modifier works on the result of the one before it, so when several take
    // effect, the last one decides the primary category.
    for (const auto &modifier : *entry->modifiers) {
        if (modifier->type != u"set-primary" || modifier->field != u"category")
            continue;
        const QString &id = modifier->value;
        if (!_controller.evaluateModifier(*modifier, Subject(current.get()), anchor))
            continue;
        // A modifier naming the category that is already primary makes no copy.
        if (hasPrimaryLinkTo(*current, id))
            continue;
        // The links are copied, so the catalogue's entry and links stay unchanged. Only links
        // aimed at id become primary, and every other link loses the flag.
        SharedList<CategoryLink> links;
        bool found = false;
        if (current->categoryLinks) {
            for (const auto &link : *current->categoryLinks) {
                auto copy = std::make_shared<CategoryLink>(*link);
                copy->primary = link->targetId == id;
                found = found || copy->primary;
                links.push_back(std::move(copy));
            }
        }
        // When no link targets id, a new primary link with a fresh id is added. It is named after
        // the shared category entry with that id, or "Unknown Category" when none matches.
        if (!found) {
            auto link = std::make_shared<CategoryLink>();
            link->targetId = id;
            link->id = generateUniqueId();
            link->primary = true;
            link->name = QStringLiteral("Unknown Category");
            for (const auto &shared : _controller.sharedCategoryEntries) {
                if (shared->id == id) {
                    link->name = shared->name;
                    break;
                }
            }
            links.push_back(std::move(link));
        }
        auto copy = std::make_shared<SelectionEntry>(*current);
        copy->categoryLinks = std::move(links);
        current = std::move(copy);
    }
    return current;
}

Cost RosterCategories::findCostRecursively(const SelectionEntry &entry)
{
    if (const Cost *own = ownPointsCost(entry)) {
        // The own cost goes onto a throwaway selection of one, so the rules engine's modifiers
        // apply as they would to a real pick. The first "pts" cost left afterwards is returned,
        // and the unmodified cost is used when none is left.
        Selection probe(generateUniqueId(), entry.name, entry.id, 1);
        probe.costs = SharedList<Cost>{std::make_shared<Cost>(*own)};
        _controller.rules().handleModifiers(probe);
        if (probe.costs) {
            for (const auto &cost : *probe.costs) {
                if (cost->name == kPts)
                    return *cost;
            }
        }
        return *own;
    }
    // Otherwise children are searched depth-first, direct entries before grouped ones, and the
    // first result that is not "0" wins. Example: no own cost, first child "0", second child "85"
    // gives 85.
    if (entry.selectionEntries) {
        for (const auto &child : *entry.selectionEntries) {
            const Cost cost = findCostRecursively(*child);
            if (cost.value != u"0")
                return cost;
        }
    }
    if (entry.selectionEntryGroups) {
        for (const auto &group : *entry.selectionEntryGroups) {
            for (const auto &child : group->selectionEntries) {
                const Cost cost = findCostRecursively(*child);
                if (cost.value != u"0")
                    return cost;
            }
        }
    }
    // When nothing is found, the result is a cost of "0" with its other two fields empty.
    return Cost{QString(), QString(), QStringLiteral("0")};
}

// One cache spans the category scan and every entry scan, so each entry's hidden state is asked
// for once in the whole pass.
std::vector<AddUnitCandidate> RosterCategories::addUnitCandidates(const Force &force)
{
    HiddenCache cache;
    std::vector<AddUnitCandidate> result;
    const SharedList<CategoryEntry> categories = visibleCategoriesForForce(force, &cache);
    // categoryIndex is the position in the visible list with "Configuration" counted, so skipping
    // it leaves a gap rather than renumbering.
    for (int index = 0; index < static_cast<int>(categories.size()); ++index) {
        const auto &category = categories[index];
        if (category->name == u"Configuration")
            continue;
        // An entry with no non-zero cost anywhere, or a cost that is not a whole number, is listed
        // with 0 points.
        for (const auto &entry : selectionEntriesForCategory(*category, &cache))
            result.push_back({entry, category->name, index, wholePoints(findCostRecursively(*entry).value)});
    }
    return result;
}

std::optional<QString> RosterCategories::addBlockedReason(const SelectionEntry &entry)
{
    // Nothing blocks an add when no roster is loaded or the profile is 40k; otherwise only the
    // once-per-force rule can block it.
    const ArmyListPtr list = _controller.armyList().value();
    if (!list)
        return std::nullopt;
    if (GameProfiles::forSystemId(list->gameSystemId).isWh40k())
        return std::nullopt;
    if (ForceUniqueUse::alreadyInForce(entry, *list))
        return QStringLiteral("One per force");
    return std::nullopt;
}

} // namespace kestrine
