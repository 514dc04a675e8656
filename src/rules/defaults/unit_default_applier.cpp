/*
 * Saves a configured unit as a JSON record and replays it onto a newly added selection. recordOf
 * and stamp build a record from the unit's children, count and notes, plus the data fingerprint
 * and revisions. storageKey files that record under game system, catalogue and entry id.
 * applySavedUnitDefault finds the record for an entry and replays it only when
 * UnitDefaultFreshness reports it current or unstamped. apply first validates every field type,
 * then sets count and notes and adds the saved children level by level through
 * addSelectionToSelection. After each add, the new child is located so that its own saved children
 * can be added beneath it.
 */
#include "rules/defaults/unit_default_applier.h"

#include "rules/engine/resolve_profiles.h"
#include "rules/engine/rules_host.h"
#include "rules/engine/rules_logging.h"
#include "rules/picks/selection_edits.h"

#include "gamedata/army_list.h"

#include "foundation/errors.h"

namespace kestrine {

namespace {

// Empty segments are skipped: "a::b::c" gives "c", "a::" gives "a", and an empty path gives an
// empty string.
QString lastSegment(const QString &path)
{
    const QStringList segments = path.split(QStringLiteral("::"), Qt::SkipEmptyParts);
    return segments.isEmpty() ? QString() : segments.last();
}

// Reads the value as a string; callers reach this only for fields already checked as strings, or
// for keys they have confirmed exist.
QString text(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

// The group id is always written, as an empty string when absent. childSelections appears only
// when there are grandchildren, recursively.
Json childRecord(const Selection &child)
{
    Json record = Json::object();
    record["entryId"] = child.entryId.toStdString();
    record["number"] = child.number;
    record["entryGroupId"] = child.entryGroupId.value_or(QString()).toStdString();
    if (child.selections && !child.selections->empty()) {
        Json children = Json::array();
        for (const SelectionPtr &grandchild : *child.selections)
            children.push_back(childRecord(*grandchild));
        record["childSelections"] = std::move(children);
    }
    return record;
}

// Non-array input and non-object elements are ignored. An absent key is accepted; only a key that
// is present with the wrong type raises FormatError.
void checkChildTypes(const Json &children)
{
    if (!children.is_array())
        return;
    for (const Json &element : children) {
        if (!element.is_object())
            continue;
        // True only when the key exists and its value fails the given type test.
        const auto wrong = [&element](const char *key, bool (Json::*test)() const noexcept) {
            const auto found = element.find(key);
            return found != element.end() && !((*found).*test)();
        };
        // The entry id is read only when it is a string, so the later error messages can name the
        // child.
        const QString entryId = element.contains("entryId") && element["entryId"].is_string()
            ? text(element["entryId"])
            : QString();
        if (wrong("entryId", &Json::is_string))
            throw FormatError(QStringLiteral("Saved default child has an entryId that is not a string"));
        if (wrong("number", &Json::is_number_integer))
            throw FormatError(QStringLiteral("Saved default child ") + entryId
                              + QStringLiteral(" has a number that is not an integer"));
        if (wrong("entryGroupId", &Json::is_string))
            throw FormatError(QStringLiteral("Saved default child ") + entryId
                              + QStringLiteral(" has an entryGroupId that is not a string"));
        if (const auto nested = element.find("childSelections"); nested != element.end())
            checkChildTypes(*nested);
    }
}

} // namespace

UnitDefaultApplier::UnitDefaultApplier(RulesHost &host)
    : _host(host)
{
}

// Example: system "S", catalogue "C", entry "E" gives "S::C::E".
QString UnitDefaultApplier::storageKey(const QString &gameSystemName, const QString &catalogue,
                                       const QString &entryId)
{
    return gameSystemName + QStringLiteral("::") + catalogue + QStringLiteral("::") + entryId;
}

// The count is written only when it differs from 1, and notes and children only when non-empty. A
// plain unit therefore yields an empty object, which applySavedUnitDefault treats as having no
// saved default.
Json UnitDefaultApplier::recordOf(const Selection &unit)
{
    Json record = Json::object();
    if (unit.selections && !unit.selections->empty()) {
        Json children = Json::array();
        for (const SelectionPtr &child : *unit.selections)
            children.push_back(childRecord(*child));
        record["childSelections"] = std::move(children);
    }
    if (unit.number != 1)
        record["number"] = unit.number;
    if (unit.notes && !unit.notes->isEmpty())
        record["notes"] = unit.notes->toStdString();
    return record;
}

// Overwrites any earlier stamp with the fingerprint and a map of data id to revision.
void UnitDefaultApplier::stamp(Json &record, const UnitOptions &options, const DataRevisions &revisions)
{
    record["dataFingerprint"] = options.dataFingerprint.toStdString();
    Json saved = Json::object();
    for (const auto &[id, revision] : revisions)
        saved[id.toStdString()] = revision;
    record["dataRevisions"] = std::move(saved);
}

// Either the catalogue or the libraries may be absent; revisions come from whichever are loaded.
DataRevisions UnitDefaultApplier::loadedDataRevisions() const
{
    SharedList<Catalogue> catalogues;
    if (const auto catalogue = _host.catalogue().value())
        catalogues.push_back(catalogue);
    if (const auto libraries = _host.libraries().value())
        catalogues.insert(catalogues.end(), libraries->begin(), libraries->end());
    return UnitDefaultFreshness::revisionsOf(catalogues);
}

std::optional<UnitOptions> UnitDefaultApplier::optionsOf(const QString &entryId,
                                                         const Shared<SelectionEntry> &fallback) const
{
    // Falls back to the given entry when the id does not resolve, or resolves to an entry with an
    // empty id.
    Shared<SelectionEntry> entry = _host.getSharedEntryByPathSegments({entryId}, 0);
    if (!entry || entry->id.isEmpty())
        entry = fallback;
    if (!entry)
        return std::nullopt;
    RulesHost &host = _host;
    // Linked targets with empty ids are reported as unresolved (null).
    const UnitDefaultFreshness::ResolveEntry resolve = [&host](const QString &targetId) -> Shared<SelectionEntry> {
        auto target = host.getSharedEntryByPathSegments({targetId}, 0);
        return target && !target->id.isEmpty() ? target : nullptr;
    };
    return UnitDefaultFreshness::optionsOf(*entry, resolve, *_host.sharedSelectionEntryGroups);
}

// Runs before any change to the selection, so a badly typed record leaves the selection untouched.
void UnitDefaultApplier::_checkTypes(const Json &record)
{
    if (!record.is_object())
        return;
    if (const auto number = record.find("number"); number != record.end() && !number->is_number_integer())
        throw FormatError(QStringLiteral("Saved default has a number that is not an integer"));
    if (const auto notes = record.find("notes"); notes != record.end() && !notes->is_string())
        throw FormatError(QStringLiteral("Saved default has notes that are not a string"));
    if (const auto children = record.find("childSelections"); children != record.end())
        checkChildTypes(*children);
}

void UnitDefaultApplier::apply(const Shared<SelectionEntry> &entry, Selection &selection, const Json &record)
{
    _checkTypes(record);
    if (!record.is_object())
        return;
    if (const auto number = record.find("number"); number != record.end())
        selection.number = jsonToInt64(*number);
    if (const auto notes = record.find("notes"); notes != record.end())
        selection.notes = text(*notes);
    const auto children = record.find("childSelections");
    if (children == record.end() || !children->is_array())
        return;
    // One flag covers the whole record: if any top-level child has its own childSelections array,
    // every add at every depth runs with skipDefaults set.
    _applySavedChildSelections(entry, selection, *children, selection, _anyChildHasNestedConfig(*children));
}

bool UnitDefaultApplier::_anyChildHasNestedConfig(const Json &children)
{
    for (const Json &element : children) {
        if (element.is_object() && element.contains("childSelections") && element["childSelections"].is_array())
            return true;
    }
    return false;
}

// Removes the parent's group prefix and any leading separators. Example: saved "g1::g2" under
// parent group "g1" gives "::g2", then "g2". With no parent group, only the leading "::" pairs are
// removed.
QString UnitDefaultApplier::_localGroupIdForAdd(const QString &savedGroupId,
                                                const std::optional<QString> &parentGroupId)
{
    QString local = savedGroupId;
    const QString parent = parentGroupId.value_or(QString());
    if (!parent.isEmpty() && local.startsWith(parent))
        local = local.mid(parent.size());
    while (local.startsWith(QStringLiteral("::")))
        local = local.mid(2);
    return local;
}

// Scans only the children appended after countBefore, newest first, and matches on the last path
// segment. Example: countBefore 2 and size 4 checks indices 3 then 2. Returns null when none
// match.
SelectionPtr UnitDefaultApplier::_findJustAddedChild(const Selection &parent, std::size_t countBefore,
                                                     const QString &entryId)
{
    if (!parent.selections)
        return nullptr;
    const SelectionList &children = *parent.selections;
    for (std::size_t index = children.size(); index > countBefore; --index) {
        const SelectionPtr &child = children[index - 1];
        if (lastSegment(child->entryId) == entryId)
            return child;
    }
    return nullptr;
}

// Tries three sources in order: shared entries by id, then the parent's entry links, then a
// recursive search under the parent. A link that throws while resolving is skipped. A result with
// an empty id counts as not found.
Shared<SelectionEntry> UnitDefaultApplier::_resolveChildEntry(const SelectionEntry &parentEntry, const QString &id)
{
    Shared<SelectionEntry> found;
    for (const auto &shared : *_host.sharedSelectionEntries) {
        if (shared->id == id) {
            found = shared;
            break;
        }
    }
    if (!found && parentEntry.entryLinks) {
        for (const auto &link : *parentEntry.entryLinks) {
            try {
                const EntryOrGroup resolved = _host.getSelectionEntryFromEntryLink(*link, false);
                const auto *entry = std::get_if<Shared<SelectionEntry>>(&resolved);
                if (entry && *entry && (*entry)->id == id) {
                    qCDebug(lcRules).noquote() << QStringLiteral("Found child entry ") + id
                            + QStringLiteral(" via EntryLink: ") + link->name;
                    found = *entry;
                    break;
                }
            } catch (const std::exception &) {
                continue;
            }
        }
    }
    if (!found) {
        qCDebug(lcRules).noquote() << QStringLiteral("Child ") + id
                + QStringLiteral(" not in shared or direct EntryLinks of ") + parentEntry.name
                + QStringLiteral("; searching recursively.");
        found = _host.findChildEntryRecursively(parentEntry, id);
    }
    if (!found || found->id.isEmpty())
        return nullptr;
    return found;
}

void UnitDefaultApplier::_applySavedChildSelections(const Shared<SelectionEntry> &parentEntry, Selection &parent,
                                                    const Json &children, Selection &unit, bool skipDefaults)
{
    for (const Json &element : children) {
        if (!element.is_object())
            continue;
        // Missing keys default to an empty id, a count of 1 and no group; elements without an
        // entry id are skipped.
        const QString entryId = element.contains("entryId") ? text(element["entryId"]) : QString();
        const qint64 number = element.contains("number") ? jsonToInt64(element["number"]) : 1;
        const QString groupId = element.contains("entryGroupId") ? text(element["entryGroupId"]) : QString();
        if (entryId.isEmpty())
            continue;
        // Lookup uses only the last segment of the saved path, not the full path.
        const QString id = lastSegment(entryId);
        const Shared<SelectionEntry> childEntry = parentEntry ? _resolveChildEntry(*parentEntry, id) : nullptr;
        // A child the catalogue no longer has is logged and skipped; the remaining siblings are
        // still applied.
        if (!childEntry) {
            qCWarning(lcRules).noquote() << QStringLiteral("Could not find SelectionEntry for saved child: ") + id
                    + QStringLiteral(" (full path: ") + entryId + QStringLiteral(") under ")
                    + (parentEntry ? parentEntry->name : QString()) + QStringLiteral(". Catalog may have changed.");
            continue;
        }
        const SharedInfoSources sources{&_host.sharedProfiles, _host.sharedSelectionEntries.get(),
                                        &_host.sharedInfoGroups, &_host.sharedRules};
        // Resolves linked profiles and rules into the entry before it is added.
        const Shared<SelectionEntry> completed = resolveProfiles(*childEntry, sources);
        // Taken before the add, so the later search covers only children appended by this add.
        const std::size_t countBefore = parent.selections ? parent.selections->size() : 0;
        try {
            addSelectionToSelection(parent, completed,
                                    AddSelectionOptions{.numberToAdd = number,
                                                        .selectionEntryGroupId =
                                                            _localGroupIdForAdd(groupId, parent.entryGroupId),
                                                        .skipDefaults = skipDefaults,
                                                        .topLevelSection = &unit});
            qCInfo(lcRules).noquote() << QStringLiteral("Applied saved child selection: ") + completed->name
                    + QStringLiteral(" (number: ") + QString::number(number) + u')';
        } catch (const std::exception &error) {
            // A failed add is logged and its nested children are not attempted; the loop moves on
            // to the next sibling.
            qCWarning(lcRules).noquote() << QStringLiteral("Error applying saved child selection ") + completed->name
                    + QStringLiteral(": ") + QString::fromUtf8(error.what());
            continue;
        }
        const auto nested = element.find("childSelections");
        if (nested == element.end() || !nested->is_array() || nested->empty())
            continue;
        const SelectionPtr added = _findJustAddedChild(parent, countBefore, completed->id);
        if (!added) {
            qCWarning(lcRules).noquote() << QStringLiteral("Saved default: could not locate freshly-added child ")
                    + completed->name + QStringLiteral(" to recurse into.");
            continue;
        }
        // Recurses with the added child as parent, its completed entry for lookups, and the same
        // unit as top-level section.
        _applySavedChildSelections(completed, *added, *nested, unit, skipDefaults);
    }
}

// Returns false when there is no entry, no non-empty record, no unit options, a freshness verdict
// other than current or unstamped, or an exception from apply. Returns true after the record is
// applied.
bool applySavedUnitDefault(RulesHost &host, const QHash<QString, Json> &records, const Shared<SelectionEntry> &entry,
                           Selection &selection)
{
    if (!entry)
        return false;
    const std::shared_ptr<ArmyList> list = host.armyList().value();
    // Without an army list, the game system and catalogue parts are empty strings, giving a key of
    // the form "::::id".
    const QString key = UnitDefaultApplier::storageKey(list ? list->gameSystemName : QString(),
                                                       list ? list->catalogue : QString(), entry->id);
    const auto found = records.constFind(key);
    if (found == records.constEnd() || !found->is_object() || found->empty())
        return false;
    const Json record = *found;
    UnitDefaultApplier applier(host);
    const auto options = applier.optionsOf(entry->id, entry);
    if (!options)
        return false;
    const UnitDefaultVerdict verdict =
        UnitDefaultFreshness::check(record, *options, applier.loadedDataRevisions());
    if (verdict != UnitDefaultVerdict::current && verdict != UnitDefaultVerdict::unstamped)
        return false;
    try {
        applier.apply(entry, selection, record);
    } catch (const std::exception &error) {
        qCWarning(lcRules).noquote() << QStringLiteral("Error applying unit default config: ")
                + QString::fromUtf8(error.what());
        return false;
    }
    return true;
}

} // namespace kestrine
