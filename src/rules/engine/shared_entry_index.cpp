/*
 * Builds the engine's shared lookup tables from the current catalogue, game system and libraries.
 * The tables cover flattened selection entries, entry groups, rules, profiles, info groups and
 * category entries, plus the core rule names and ids. Root entry links of the catalogue and of the
 * libraries it imports become the first entries, and shared entries and their nested children
 * follow, each id added once. The results are written to host fields. A rebuild is skipped unless
 * forced or unless one of the three inputs has changed since the last build.
 */
#include "rules/engine/rules_engine.h"

#include "rules/engine/list_helpers.h"
#include "rules/engine/resolve_profiles.h"

#include "foundation/perf_trace.h"

namespace kestrine {

using detail::orEmpty;

namespace {

// Appends from's items after to's existing items, keeping their order.
template <typename T> void append(SharedList<T> &to, const SharedList<T> &from)
{
    to.insert(to.end(), from.begin(), from.end());
}

// An empty optional list appends nothing.
template <typename T> void append(SharedList<T> &to, const OptionalList<T> &from)
{
    if (from)
        append(to, *from);
}

// Working lists filled during one rebuild. candidates holds game-system entries as they are,
// followed by catalogue and library entries with their profiles resolved.
struct Pools
{
    SharedList<SelectionEntry> allSharedEntries;
    SharedList<Profile> profiles;
    SharedList<InfoGroup> infoGroups;
    SharedList<Rule> rules;
    SharedList<CategoryEntry> categoryEntries;
    SharedList<SelectionEntry> candidates;
};

// The libraries whose root entries the catalogue imports, depth-first through their own links.
void collectLinkedLibraries(const Catalogue *catalogue, const SharedList<Catalogue> &libraries,
                            QSet<QString> &visited, SharedList<Catalogue> &result)
{
    // Catalogue ids already visited stop the walk, so libraries that link to each other are each
    // entered once.
    if (!catalogue || visited.contains(catalogue->id))
        return;
    visited.insert(catalogue->id);
    SharedList<Catalogue> direct;
    for (const auto &library : libraries) {
        const bool linked = std::any_of(
            catalogue->catalogueLinks.begin(), catalogue->catalogueLinks.end(),
            [&library](const auto &link) {
                // A link counts only when it both targets this library and imports root entries.
                return link->targetId == library->id && link->importRootEntries;
            });
        if (linked)
            direct.push_back(library);
    }
    // All direct links of this catalogue are added before any of their own links are followed.
    append(result, direct);
    for (const auto &library : direct)
        collectLinkedLibraries(library.get(), libraries, visited, result);
}

} // namespace

// Keeps the first entry for each pair of id and entry link id. (A,L1), (A,L2), (A,L1) keeps the
// first two, so the same entry reached through different links survives.
SharedList<SelectionEntry> RulesEngine::dedupByIdAndEntryLink(const SharedList<SelectionEntry> &entries)
{
    QHash<QString, QSet<QString>> seen;
    SharedList<SelectionEntry> result;
    result.reserve(entries.size());
    for (const auto &entry : entries) {
        QSet<QString> &links = seen[entry->id];
        if (links.contains(entry->entryLinkid))
            continue;
        links.insert(entry->entryLinkid);
        result.push_back(entry);
    }
    return result;
}

// A seen id is skipped along with its whole subtree, because the return comes before the children
// are walked. This also stops cycles between nested entries.
void RulesEngine::addNestedSelectionEntries(const Shared<SelectionEntry> &entry,
                                            SharedList<SelectionEntry> &list, QSet<QString> &seenIds)
{
    if (seenIds.contains(entry->id))
        return;
    list.push_back(flattenedCopy(*entry));
    seenIds.insert(entry->id);
    for (const auto &child : orEmpty(entry->selectionEntries))
        addNestedSelectionEntries(child, list, seenIds);
    for (const auto &group : orEmpty(entry->selectionEntryGroups))
        addEntriesFromGroup(*group, list, seenIds);
}

// Groups are not deduplicated here, only the entries inside them through seenIds.
void RulesEngine::addEntriesFromGroup(const SelectionEntryGroup &group,
                                      SharedList<SelectionEntry> &list, QSet<QString> &seenIds)
{
    for (const auto &entry : group.selectionEntries)
        addNestedSelectionEntries(entry, list, seenIds);
    for (const auto &nested : orEmpty(group.selectionEntryGroups))
        addEntriesFromGroup(*nested, list, seenIds);
}

// Walks the shared groups breadth-first, adding each group's entries to the shared entries. Newly
// found nested groups are appended to the shared group list. Group ids already registered are not
// queued again, which ends the loop when groups nest in a cycle.
void RulesEngine::addNestedSelectionEntryGroups(QSet<QString> &seenIds)
{
    SharedList<SelectionEntryGroup> &groups = *_host.sharedSelectionEntryGroups;
    SharedList<SelectionEntry> &entries = *_host.sharedSelectionEntries;
    QSet<QString> registered;
    for (const auto &group : groups)
        registered.insert(group->id);
    SharedList<SelectionEntryGroup> level = groups;
    while (!level.empty()) {
        SharedList<SelectionEntryGroup> next;
        for (const auto &group : level) {
            for (const auto &entry : group->selectionEntries)
                addNestedSelectionEntries(entry, entries, seenIds);
            for (const auto &nested : orEmpty(group->selectionEntryGroups)) {
                if (registered.contains(nested->id))
                    continue;
                registered.insert(nested->id);
                next.push_back(nested);
            }
        }
        append(groups, next);
        level = std::move(next);
    }
}

// Unless forced, the cached index is reused when the catalogue, game system and libraries compare
// equal to the last build and an index has already been built.
void RulesEngine::populateSharedSelectionEntries(bool force)
{
    const Shared<Catalogue> catalogue = _host.catalogue().value();
    const Shared<GameSystem> gameSystem = _host.gameSystem().value();
    const LibraryList librariesList = _host.libraries().value();
    if (!force && _indexBuilt && catalogue == _lastCatalogue && gameSystem == _lastGameSystem
        && librariesList == _lastLibraries)
        return;

    PerfTrace(QStringLiteral("populateSharedSelectionEntries")).span([&] {
        static const SharedList<Catalogue> noLibraries;
        const SharedList<Catalogue> &libraries = librariesList ? *librariesList : noLibraries;

        Pools pools;
        // Pool order matters for first-match lookups. Entries and profiles go catalogue, game
        // system, libraries. Rules and category entries start with the game system. Info groups
        // leave out the game system.
        if (catalogue)
            append(pools.allSharedEntries, catalogue->sharedSelectionEntries);
        if (gameSystem)
            append(pools.allSharedEntries, gameSystem->sharedSelectionEntries);
        for (const auto &library : libraries)
            append(pools.allSharedEntries, library->sharedSelectionEntries);

        if (catalogue)
            append(pools.profiles, catalogue->sharedProfiles);
        if (gameSystem)
            append(pools.profiles, gameSystem->sharedProfiles);
        for (const auto &library : libraries)
            append(pools.profiles, library->sharedProfiles);

        if (catalogue)
            append(pools.infoGroups, catalogue->sharedInfoGroups);
        for (const auto &library : libraries)
            append(pools.infoGroups, library->sharedInfoGroups);

        if (gameSystem)
            append(pools.rules, gameSystem->sharedRules);
        if (catalogue) {
            append(pools.rules, catalogue->sharedRules);
            append(pools.rules, catalogue->rules);
        }
        for (const auto &library : libraries)
            append(pools.rules, library->sharedRules);
        for (const auto &library : libraries)
            append(pools.rules, library->rules);

        if (gameSystem)
            append(pools.categoryEntries, gameSystem->categoryEntries);
        if (catalogue)
            append(pools.categoryEntries, catalogue->categoryEntries);
        for (const auto &library : libraries)
            append(pools.categoryEntries, library->categoryEntries);

        // Profile resolution reads these pools, so they must be complete before addResolved runs.
        SharedInfoSources sources{&pools.profiles, &pools.allSharedEntries, &pools.infoGroups,
                                  &pools.rules};
        // Game-system entries go into candidates first and unresolved, so they win the first-by-id
        // lookup over a catalogue or library entry with the same id.
        if (gameSystem)
            append(pools.candidates, gameSystem->sharedSelectionEntries);
        const auto addResolved = [&](const SharedList<SelectionEntry> &entries) {
            for (const auto &entry : entries)
                pools.candidates.push_back(resolveProfiles(*entry, sources));
        };
        if (catalogue)
            addResolved(catalogue->sharedSelectionEntries);
        for (const auto &library : libraries)
            addResolved(library->sharedSelectionEntries);

        // Core rule names come from game-system rules and from game-system profiles whose lowered
        // type name contains "abilit". Empty names and ids are left out.
        _host.coreRuleNames.clear();
        _host.coreRuleIds.clear();
        if (gameSystem) {
            for (const auto &rule : gameSystem->sharedRules) {
                if (!rule->name.isEmpty())
                    _host.coreRuleNames.insert(rule->name);
            }
            for (const auto &profile : gameSystem->sharedProfiles) {
                if (!profile->name.isEmpty() && profile->typeName.toLower().contains(u"abilit"))
                    _host.coreRuleNames.insert(profile->name);
            }
            for (const auto &rule : gameSystem->sharedRules) {
                if (!rule->id.isEmpty())
                    _host.coreRuleIds.insert(rule->id);
            }
        }

        // Shared entries and the visibility toggle cache are cleared before rebuilding, so nothing
        // from the previous inputs remains.
        _host.sharedSelectionEntries->clear();
        _visibilityToggleIds.reset();
        SharedList<SelectionEntry> list;

        // Each link becomes an entry built from the candidates and pools. Links whose target is in
        // skipTargets are dropped.
        const auto appendRootLinks = [&](const SharedList<EntryLink> &links,
                                         const QSet<QString> *skipTargets) {
            for (const auto &link : links) {
                if (skipTargets && skipTargets->contains(link->targetId))
                    continue;
                list.push_back(populateSelectionEntryFromEntryLink(
                    *link, pools.candidates, &pools.infoGroups, &pools.profiles, &pools.rules));
            }
        };

        // The catalogue's own root links come first. Imported libraries' links then skip any
        // target the catalogue already links at root. rootTargets is filled after the catalogue's
        // links, so it only filters library links.
        QSet<QString> rootTargets;
        SharedList<Catalogue> linkedLibraries;
        if (catalogue) {
            appendRootLinks(catalogue->entryLinks, nullptr);
            QSet<QString> visited;
            collectLinkedLibraries(catalogue.get(), libraries, visited, linkedLibraries);
            for (const auto &link : catalogue->entryLinks)
                rootTargets.insert(link->targetId);
        }
        for (const auto &library : linkedLibraries)
            appendRootLinks(library->entryLinks, &rootTargets);

        // Duplicates are removed before formatting, so each kept entry is formatted once here.
        list = dedupByIdAndEntryLink(list);
        for (auto &entry : list)
            entry = formatInvulnerableSaves(entry);

        if (gameSystem) {
            QSet<QString> listIds;
            for (const auto &entry : list)
                listIds.insert(entry->id);
            // Three game-system entries are added by name when no entry with the same id came from
            // the links.
            for (const auto &entry : gameSystem->sharedSelectionEntries) {
                const bool named = entry->name == u"Show Legends" || entry->name == u"Battle Size"
                    || entry->name == u"Experience Points";
                if (named && !listIds.contains(entry->id))
                    list.push_back(entry);
            }
        }
        // This snapshot holds only catalogue and imported-library links. The root links of
        // libraries that are not imported are appended afterwards and reach only the shared
        // entries.
        _host.selectionEntriesFromLinks = list;

        QSet<QString> linkedIds;
        for (const auto &library : linkedLibraries)
            linkedIds.insert(library->id);
        for (const auto &library : libraries) {
            if (!linkedIds.contains(library->id))
                appendRootLinks(library->entryLinks, &rootTargets);
        }

        // Ids from the link entries seed the seen set, so the shared passes below skip them and
        // their subtrees.
        QSet<QString> seenIds;
        for (const auto &entry : list)
            seenIds.insert(entry->id);
        QHash<QString, Shared<SelectionEntry>> firstById;
        for (const auto &entry : pools.candidates) {
            if (!firstById.contains(entry->id))
                firstById.insert(entry->id, entry);
        }

        // With lookUp set, an entry is replaced by the first candidate with its id, which is the
        // resolved copy or a game-system entry with that id. Nested children are walked even when
        // the chosen entry itself was already seen; unseen nested ids are still added.
        const auto addShared = [&](const SharedList<SelectionEntry> &entries, bool lookUp) {
            for (const auto &entry : entries) {
                Shared<SelectionEntry> chosen = entry;
                if (lookUp) {
                    if (const auto found = firstById.constFind(entry->id); found != firstById.cend())
                        chosen = *found;
                }
                if (!seenIds.contains(chosen->id)) {
                    list.push_back(flattenedCopy(*chosen));
                    seenIds.insert(chosen->id);
                }
                for (const auto &child : orEmpty(chosen->selectionEntries))
                    addNestedSelectionEntries(child, list, seenIds);
                for (const auto &group : orEmpty(chosen->selectionEntryGroups))
                    addEntriesFromGroup(*group, list, seenIds);
            }
        };
        // Library shared entries are only added when a catalogue is loaded. Game-system entries
        // are taken as they are, without lookup.
        if (catalogue) {
            addShared(catalogue->sharedSelectionEntries, true);
            for (const auto &library : libraries)
                addShared(library->sharedSelectionEntries, true);
        }
        if (gameSystem)
            addShared(gameSystem->sharedSelectionEntries, false);

        *_host.sharedSelectionEntries = std::move(list);
        // Works on the host list in place, so it must follow the move above. Formatting and
        // deduplication then publish a new list object.
        applyHardCodedCases();
        SharedList<SelectionEntry> formatted = *_host.sharedSelectionEntries;
        for (auto &entry : formatted)
            entry = formatInvulnerableSaves(entry);
        _host.sharedSelectionEntries =
            std::make_shared<SharedList<SelectionEntry>>(dedupByIdAndEntryLink(formatted));

        // Shared groups are gathered game system first, then catalogue, then libraries.
        auto groups = std::make_shared<SharedList<SelectionEntryGroup>>();
        if (gameSystem)
            append(*groups, gameSystem->sharedSelectionEntryGroups);
        if (catalogue)
            append(*groups, catalogue->sharedSelectionEntryGroups);
        for (const auto &library : libraries)
            append(*groups, library->sharedSelectionEntryGroups);
        _host.sharedSelectionEntryGroups = groups;
        // Seeding with every current shared entry id keeps group walking from adding entries that
        // are already present.
        QSet<QString> entryIds;
        for (const auto &entry : *_host.sharedSelectionEntries)
            entryIds.insert(entry->id);
        addNestedSelectionEntryGroups(entryIds);

        // The pools are published only after the entries and groups are built, so they all come
        // from the same inputs.
        _host.sharedRules = pools.rules;
        _host.sharedProfiles = pools.profiles;
        _host.sharedInfoGroups = pools.infoGroups;
        _host.sharedCategoryEntries = pools.categoryEntries;
    });

    // The inputs are recorded only after a full rebuild, so the next unforced call with the same
    // inputs returns early.
    _lastCatalogue = catalogue;
    _lastGameSystem = gameSystem;
    _lastLibraries = librariesList;
    _indexBuilt = true;
}

} // namespace kestrine
