/*
 * Builds one unit from loaded game data so its defaults can be sent back as roster XML. build
 * loads the game system and catalogues when the requested system changes. It then ranks catalogue
 * names against the requested factions and tries up to three, each in a fresh roster holding one
 * force. findEntry picks the matching unit entry and buildUnit adds it. If the request wants more
 * models than the default build gives, buildUnit temporarily raises a "selections" min constraint
 * and rebuilds the unit. The host and the names of the loaded system and catalogue persist between
 * calls, so repeated requests skip reloading.
 */
#include "calculator/mathhammer_list_defaults_builder.h"

#include "rules/picks/force_building.h"
#include "rules/headless_rules_host.h"
#include "rules/engine/rules_engine.h"

#include "gamedata/army_list.h"
#include "gamedata/catalog_text_utils.h"
#include "gamedata/roster_xml.h"
#include "gamedata/selection_id.h"

#include "foundation/logging_service.h"
#include "foundation/pattern.h"
#include "foundation/storage_core.h"

#include <QHash>

#include <algorithm>

namespace kestrine {

namespace {

// A max constraint with a negative value is treated here as unbounded and given this large
// headroom, so it ranks ahead of bounded candidates.
constexpr qint64 kNoLimitHeadroom = 1'048'576;

// Maps a faction key, in nameKey form, to catalogue name parts that also count for it. An alias
// match scores 2, while a direct match scores 3.
const QHash<QString, QStringList> &factionAliases()
{
    static const QHash<QString, QStringList> aliases{
        {QStringLiteral("adeptus astartes"), {QStringLiteral("space marines")}},
        {QStringLiteral("heretic astartes"), {QStringLiteral("chaos space marines")}},
        {QStringLiteral("legiones daemonica"), {QStringLiteral("chaos daemons"), QStringLiteral("daemons")}},
        {QStringLiteral("asuryani"), {QStringLiteral("aeldari")}},
        {QStringLiteral("harlequins"), {QStringLiteral("aeldari")}},
        {QStringLiteral("ynnari"), {QStringLiteral("aeldari")}},
        {QStringLiteral("anathema psykana"), {QStringLiteral("adeptus custodes")}},
        {QStringLiteral("blood legions"), {QStringLiteral("chaos daemons"), QStringLiteral("daemons")}},
        {QStringLiteral("plague legions"), {QStringLiteral("chaos daemons"), QStringLiteral("daemons")}},
        {QStringLiteral("legions of excess"), {QStringLiteral("chaos daemons"), QStringLiteral("daemons")}},
        {QStringLiteral("scintillating legions"), {QStringLiteral("chaos daemons"), QStringLiteral("daemons")}},
    };
    return aliases;
}

// The constraint list that one candidate would raise, and its room.
struct RangeCandidate
{
    // Points into the loaded game data, not owned. minIndex is the position of the first
    // "selections" min constraint in that list.
    SharedList<Constraint> *constraints = nullptr;
    std::size_t minIndex = 0;
    qint64 headroom = 0;
};

// A link counts only when it resolves to a selection entry of type "model"; a link that resolves
// to a group, or a lookup that throws, does not count.
bool isModelEntry(HeadlessRulesHost &host, const EntryLink &link)
{
    try {
        const EntryOrGroup target = host.getSelectionEntryFromEntryLink(link);
        const auto *entry = std::get_if<Shared<SelectionEntry>>(&target);
        return entry && *entry && (*entry)->type == u"model";
    } catch (const std::exception &) {
        return false;
    }
}

// Looks only at this group's own entries and links; collectGroups handles nested groups
// separately.
bool holdsModel(HeadlessRulesHost &host, const SelectionEntryGroup &group)
{
    for (const auto &entry : group.selectionEntries) {
        if (entry && entry->type == u"model")
            return true;
    }
    if (group.entryLinks) {
        for (const auto &link : *group.entryLinks) {
            if (link && isModelEntry(host, *link))
                return true;
        }
    }
    return false;
}

// Loaded game data is shared read-only; the worker's own copy is the one place where a
// constraint list is changed, for the length of one add.
SharedList<Constraint> *editable(const SharedList<Constraint> &list)
{
    return const_cast<SharedList<Constraint> *>(&list);
}

// Uses the first "selections" min and the first "selections" max in the list, and needs both. For
// example, min 5 with max 10 gives headroom 5: a shortfall of 3 qualifies, but a shortfall of 6
// does not.
void consider(std::vector<RangeCandidate> &candidates, SharedList<Constraint> *list, qint64 shortfall)
{
    std::optional<std::size_t> min;
    const Constraint *max = nullptr;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Constraint *constraint = (*list)[i].get();
        if (!constraint || constraint->field != u"selections")
            continue;
        if (!min && constraint->type == u"min")
            min = i;
        if (!max && constraint->type == u"max")
            max = constraint;
    }
    if (!min || !max)
        return;
    const qint64 headroom = max->value < 0 ? kNoLimitHeadroom : qint64(max->value) - (*list)[*min]->value;
    if (headroom >= shortfall)
        candidates.push_back(RangeCandidate{list, *min, headroom});
}

void collectGroups(HeadlessRulesHost &host, const OptionalList<SelectionEntryGroup> &groups,
                   std::vector<RangeCandidate> &candidates, qint64 shortfall)
{
    if (!groups)
        return;
    // Recursion into nested groups happens whether or not this group itself qualified.
    for (const auto &group : *groups) {
        if (!group)
            continue;
        if (group->constraints && holdsModel(host, *group))
            consider(candidates, editable(*group->constraints), shortfall);
        collectGroups(host, group->selectionEntryGroups, candidates, shortfall);
    }
}

} // namespace

MathhammerListDefaultsBuilder::MathhammerListDefaultsBuilder() = default;
MathhammerListDefaultsBuilder::~MathhammerListDefaultsBuilder() = default;

// Dashes and apostrophes are folded first, then the text is lowercased, so the lowercase legends
// pattern matches any case. For example, "  Iron   Guard [Legends] " becomes "iron guard".
QString MathhammerListDefaultsBuilder::nameKey(const QString &text)
{
    static const QRegularExpression legends = compilePattern(u"\\s*\\[legends\\]\\s*");
    static const QRegularExpression spaces = compilePattern(u"\\s+");
    QString key = CatalogTextUtils::foldApostrophes(CatalogTextUtils::foldDashes(text)).toLower();
    key.replace(legends, QStringLiteral(" "));
    key.replace(spaces, QStringLiteral(" "));
    return trimWhiteSpace(key);
}

// Library catalogues are skipped. Each name is split on " - ", and every requested faction adds 3
// for an exact part or 2 for an alias part. A total of zero drops the catalogue, and a "
// [Homebrew]" suffix costs 1. With faction "Foo", "Foo - Bar [Homebrew]" scores 3 - 1 = 2. In "Bar
// - Foo [Homebrew]", the last part keeps its suffix ("foo [homebrew]"), so that name scores
// nothing.
QStringList MathhammerListDefaultsBuilder::candidateCatalogues(const QStringList &catalogueNames,
                                                               const QStringList &factions)
{
    QStringList factionKeys;
    for (const QString &faction : factions)
        factionKeys.append(nameKey(faction));
    std::vector<std::pair<int, QString>> scored;
    for (const QString &name : catalogueNames) {
        const QString key = nameKey(name);
        if (key.contains(u"library"))
            continue;
        QStringList parts = key.split(QStringLiteral(" - "));
        for (QString &part : parts)
            part = trimWhiteSpace(part);
        int score = 0;
        for (const QString &faction : factionKeys) {
            if (parts.contains(faction)) {
                score += 3;
                continue;
            }
            const QStringList aliases = factionAliases().value(faction);
            if (std::any_of(aliases.begin(), aliases.end(), [&parts](const QString &alias) { return parts.contains(alias); }))
                score += 2;
        }
        if (score <= 0)
            continue;
        if (name.endsWith(QStringLiteral(" [Homebrew]")))
            score -= 1;
        scored.emplace_back(score, name);
    }
    // The stable sort keeps the host's catalogue order among equal scores.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList names;
    for (const auto &[score, name] : scored)
        names.append(name);
    return names;
}

// Adds the number of every selection of type "model" at any depth; for example, children with
// numbers 4 and 1 give 5.
qint64 MathhammerListDefaultsBuilder::modelCount(const Selection &selection)
{
    qint64 count = selection.type == u"model" ? selection.number : 0;
    if (selection.selections) {
        for (const SelectionPtr &child : *selection.selections) {
            if (child)
                count += modelCount(*child);
        }
    }
    return count;
}

// Returns a closure that undoes the raise, or an empty function when no model constraint has room
// for the shortfall. The largest headroom wins; ties go to the first found: nested groups, then
// direct model entries, then model links. For example, min 5 with max 10 and a shortfall of 3 sets
// min to 8.
std::function<void()> MathhammerListDefaultsBuilder::raiseModelRange(HeadlessRulesHost &host,
                                                                      const SelectionEntry &entry, qint64 shortfall)
{
    std::vector<RangeCandidate> candidates;
    collectGroups(host, entry.selectionEntryGroups, candidates, shortfall);
    if (entry.selectionEntries) {
        for (const auto &child : *entry.selectionEntries) {
            if (child && child->type == u"model" && child->constraints)
                consider(candidates, editable(*child->constraints), shortfall);
        }
    }
    if (entry.entryLinks) {
        for (const auto &link : *entry.entryLinks) {
            if (link && isModelEntry(host, *link))
                consider(candidates, editable(link->constraints), shortfall);
        }
    }
    if (candidates.empty())
        return {};
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const RangeCandidate &a, const RangeCandidate &b) { return a.headroom > b.headroom; });
    const RangeCandidate chosen = candidates.front();
    // The original shared constraint is kept so the restore puts back the very same object;
    // copyWith builds the raised copy beside it.
    Shared<Constraint> original = (*chosen.constraints)[chosen.minIndex];
    (*chosen.constraints)[chosen.minIndex] =
        copyWith(*original, [shortfall](Constraint &c) { c.value = int(c.value + shortfall); });
    return [list = chosen.constraints, index = chosen.minIndex, original] { (*list)[index] = original; };
}

// Matches unit and model entries by nameKey. It prefers entries whose "[legends]" marker agrees
// with the request, then entries that are not hidden. Each filter falls back to the previous set
// when it would leave nothing, so null comes back only when no name matches at all.
Shared<SelectionEntry> MathhammerListDefaultsBuilder::findEntry(const ListDefaultsRequest &request) const
{
    const QString key = nameKey(request.name);
    SharedList<SelectionEntry> matches;
    for (const auto &entry : _host->selectionEntriesFromLinks) {
        if (entry && (entry->type == u"unit" || entry->type == u"model") && nameKey(entry->name) == key)
            matches.push_back(entry);
    }
    SharedList<SelectionEntry> legendsFiltered;
    for (const auto &entry : matches) {
        if (entry->name.toLower().contains(u"[legends]") == request.legends)
            legendsFiltered.push_back(entry);
    }
    if (legendsFiltered.empty())
        legendsFiltered = matches;
    SharedList<SelectionEntry> visible;
    for (const auto &entry : legendsFiltered) {
        if (!_host->isEntryHidden(entry.get()))
            visible.push_back(entry);
    }
    if (visible.empty())
        visible = legendsFiltered;
    return visible.empty() ? nullptr : visible.front();
}

namespace {

// Puts a raised constraint back on every way out of the scope.
class RestoreGuard final
{
public:
    // Copying is deleted so the restore closure runs exactly once, when the guard leaves scope.
    explicit RestoreGuard(std::function<void()> restore)
        : _restore(std::move(restore))
    {
    }
    ~RestoreGuard()
    {
        if (_restore)
            _restore();
    }
    RestoreGuard(const RestoreGuard &) = delete;
    RestoreGuard &operator=(const RestoreGuard &) = delete;

private:
    std::function<void()> _restore;
};

// Outside the coroutines: GCC 12 mishandles capturing lambdas made in a coroutine body.
void logDebug(const QString &message)
{
    // The lambda holds its own copy of the message.
    LoggingService::debug([message] { return message; });
}

// A non-object value gives no records; otherwise each top-level member becomes a record under its
// key.
QHash<QString, Json> recordsOf(const Json &defaults)
{
    QHash<QString, Json> records;
    if (!defaults.is_object())
        return records;
    for (const auto &[key, value] : defaults.items())
        records.insert(QString::fromStdString(key), value);
    return records;
}

} // namespace

QCoro::Task<std::optional<ListDefaultsResult>>
MathhammerListDefaultsBuilder::buildUnit(std::shared_ptr<ArmyList> roster, Shared<SelectionEntry> entry,
                                         ListDefaultsRequest request)
{
    const ForcePtr force = roster->forces().front();
    // Saved unit defaults are offered only when the request names no model count.
    // savedDefaultApplied is reset before the add and read after it.
    _host->unitDefaults = request.models == 0 ? recordsOf(request.unitDefaults) : QHash<QString, Json>();
    _host->savedDefaultApplied = false;
    co_await addSelectionFromEntry(force, entry, [] {});
    // The newly added unit is taken to be the last selection of the force.
    SelectionPtr unit = force->selections.back();
    qint64 count = modelCount(*unit);
    const bool savedDefault = _host->savedDefaultApplied;
    // The defaults are cleared right after the add, so the rebuild below and later requests do not
    // see them.
    _host->unitDefaults.clear();

    // The first unit is removed and re-added while the raised constraint is in place. The guard
    // restores the constraint at the end of this block, before the final count and the roster
    // update.
    if (request.models > count) {
        std::function<void()> restore = raiseModelRange(*_host, *entry, request.models - count);
        // If no constraint can be raised, the requested size cannot be reached, so this gives
        // nothing.
        if (!restore)
            co_return std::nullopt;
        RestoreGuard guard(std::move(restore));
        force->removeSelection(unit);
        co_await addSelectionFromEntry(force, entry, [] {});
        unit = force->selections.back();
    }
    count = modelCount(*unit);

    // A model count of 0 or less accepts whatever the default build gives; otherwise the count
    // must match exactly. A request for 8 that builds 8 returns XML, and one that builds 6 is
    // logged and gives nothing.
    if (request.models <= 0 || request.models == count) {
        _host->selectedSelection().setValue(unit);
        ArmyListUpdateOptions options;
        options.recalculate = true;
        options.reassessHidden = true;
        // The roster is recalculated and hidden entries are reassessed without saving it, so the
        // generated XML reflects the rules applied to this unit.
        options.persist = false;
        _host->updateArmyList(roster, options);
        ListDefaultsResult result{ArmyListParser::generateXml(*roster), unit->id, savedDefault};
        co_return result;
    }
    logDebug(QStringLiteral("Mathhammer list defaults: ") + request.name + QStringLiteral(" built at ")
             + QString::number(count) + QStringLiteral(" models, not ") + QString::number(request.models));
    co_return std::nullopt;
}

QCoro::Task<std::optional<ListDefaultsResult>> MathhammerListDefaultsBuilder::build(ListDefaultsRequest request)
{
    // The game system name serves as a path segment when loading, so an unsafe name gives nothing
    // before the host is even made.
    if (!isSafePathSegment(request.gameSystem))
        co_return std::nullopt;
    if (!_host)
        _host = std::make_unique<HeadlessRulesHost>();
    // The cached names are cleared before the awaited loads, so a load that throws leaves nothing
    // marked as loaded and the next call reloads.
    if (_loadedSystem != request.gameSystem) {
        _loadedSystem.reset();
        _loadedCatalogue.reset();
        co_await _host->loadGameSystem(request.gameSystem);
        co_await _host->loadCatalogues(request.gameSystem);
        _loadedSystem = request.gameSystem;
    }
    // At most the three best-scored catalogues are tried.
    const QStringList candidates = candidateCatalogues(_host->catalogueNames, request.factions).mid(0, 3);
    for (const QString &catalogue : candidates) {
        // A catalogue is reloaded only when it changes; its shared selection entries are populated
        // after each load.
        if (_loadedCatalogue != catalogue) {
            _loadedCatalogue.reset();
            co_await _host->loadCatalogue(request.gameSystem, catalogue);
            _host->rules().populateSharedSelectionEntries(true);
            _loadedCatalogue = catalogue;
        }
        ArmyList::Fields fields;
        // Each catalogue attempt gets a new roster with a fresh id, so nothing added in an earlier
        // attempt carries over.
        fields.id = generateUniqueId();
        fields.name = QStringLiteral("Mathhammer");
        fields.gameSystemId = request.gameSystem;
        fields.gameSystemName = request.gameSystem;
        fields.catalogue = catalogue;
        auto roster = std::make_shared<ArmyList>(fields);
        _host->armyList().setValue(roster);
        const Shared<GameSystem> system = _host->gameSystem().value();
        Shared<ForceEntry> forceEntry;
        // A force entry whose name contains "Army Roster" is preferred, otherwise the first one is
        // used. With no force entries at all, every remaining catalogue is skipped, since the
        // system is the same for each.
        for (const auto &candidate : system->forceEntries) {
            if (candidate && candidate->name.contains(u"Army Roster")) {
                forceEntry = candidate;
                break;
            }
        }
        if (!forceEntry && !system->forceEntries.empty())
            forceEntry = system->forceEntries.front();
        if (!forceEntry)
            break;
        co_await addForceFromEntry(roster, forceEntry, system, catalogue);
        const Shared<SelectionEntry> entry = findEntry(request);
        // The first catalogue with a matching entry decides the outcome: if buildUnit gives
        // nothing, no further catalogue is tried.
        if (entry) {
            std::optional<ListDefaultsResult> result = co_await buildUnit(roster, entry, request);
            co_return result;
        }
    }
    logDebug(QStringLiteral("Mathhammer list defaults: no catalogue holds ") + request.name);
    co_return std::nullopt;
}

} // namespace kestrine
