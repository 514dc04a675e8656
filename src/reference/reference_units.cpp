// Unit lists of the tables: by faction (cached per table map), all units, units with their
// faction, the keyword index and the weapon abilities.
#include "reference/stratagem_service.h"

#include "app/stack_trace.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "gamedata/catalog_text_utils.h"
#include "reference/reference_ids.h"
#include "reference/reference_log.h"
#include "reference/reference_row_text.h"
#include "reference/reference_unit_lists.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace kestrine {

namespace {

using ReferenceIds::idText;
using ReferenceRows::cleanCell;
using ReferenceRows::isTrue;
using ReferenceTables::rows;
using ReferenceTables::textOf;
using ReferenceTables::valueOf;
using namespace ReferenceUnitLists;

// Prefix of every log line written by this file.
const QString kTag = QStringLiteral("[StratagemService] ");

// Writes two error lines: the message with the exception's text, then the current stack trace.
void logFailure(const QString &what, const std::exception &error)
{
    LoggingService::error(kTag + what + errorText(error));
    LoggingService::error(kTag + QStringLiteral("Stack trace: ") + currentStackTrace());
}

// The datasheet table, or null when the store has none or it is not a list.
const Json *datasheetTable(const TableMap &tables)
{
    // Unlike ReferenceTables::rows, which throws for a non-list table, this returns null so
    // callers can log and return an empty result.
    if (!tables || !tables->is_object())
        return nullptr;
    const auto found = tables->find("datasheet");
    return found != tables->end() && found->is_array() ? &*found : nullptr;
}

// The datasheet table; null after a warning naming the store's tables when there is none.
const Json *datasheetTableOrWarning(const TableMap &tables)
{
    if (const Json *datasheets = datasheetTable(tables))
        return datasheets;
    // Lists the map's table names so the warning shows what the store did hold.
    QStringList keys;
    if (tables && tables->is_object()) {
        for (auto it = tables->begin(); it != tables->end(); ++it)
            keys.append(QString::fromStdString(it.key()));
    }
    LoggingService::warning(kTag + QStringLiteral("No datasheet data found. Available keys: [") + keys.join(u", ")
                            + u']');
    return nullptr;
}

// A link's display order; absent counts as 0, anything but a number fails the comparison.
std::int64_t linkOrder(const Json &link)
{
    const Json &order = valueOf(link, "displayOrder");
    if (order.is_null())
        return 0;
    // The FormatError leaves through PrimaryFactionLinks::of to the public method's catch, which
    // returns an empty result for the whole call.
    if (!order.is_number())
        throw FormatError(QStringLiteral("displayOrder is not an integer"));
    return jsonToInt64(order);
}

// The faction link of highest display order of each datasheet (the last of equal ones).
class PrimaryFactionLinks
{
public:
    // Groups links by datasheet id in table order and skips links without one. It stores pointers
    // into the links table, so the table map must be held while this object is used.
    explicit PrimaryFactionLinks(const Json &links)
    {
        for (const Json &link : links) {
            if (std::optional<std::string> id = idText(link, "datasheetId"))
                _links[*id].push_back(&link);
        }
    }

    [[nodiscard]] const Json *of(const Json &datasheet) const
    {
        const std::optional<std::string> id = idText(datasheet, "id");
        if (!id)
            return nullptr;
        const auto found = _links.find(*id);
        if (found == _links.end())
            return nullptr;
        const std::vector<const Json *> &links = found->second;
        // A sole link is returned without reading its displayOrder, so a non-numeric order only
        // throws when a datasheet has several links.
        if (links.size() == 1)
            return links.front();
        const Json *primary = links.front();
        std::int64_t highest = linkOrder(*primary);
        for (std::size_t i = 1; i < links.size(); ++i) {
            const std::int64_t order = linkOrder(*links[i]);
            // >= lets the later of equal orders win. Orders 2, 5, 5 pick the third link, and two
            // links without an order pick the second.
            if (order >= highest) {
                highest = order;
                primary = links[i];
            }
        }
        return primary;
    }

private:
    std::unordered_map<std::string, std::vector<const Json *>> _links;
};

// A datasheet that the general unit lists show.
bool isListable(const Json &datasheet, const RowsById &publications)
{
    // Drops combat patrol datasheets, the fixed excluded publications and datasheets of box-set
    // publications.
    return !isTrue(datasheet, "isCombatPatrol") && !isExcludedPublication(idText(datasheet, "publicationId"))
           && !belongsToBoxSet(datasheet, publications);
}

// Legends after current units, one unit per lower-cased name, sorted by name.
QList<Unit> distinctSortedUnits(const QList<Unit> &units)
{
    QList<Unit> distinct;
    QSet<QString> seen;
    // Legends come after current units, so a current unit wins over a legends unit whose name
    // differs only in case. The sort then compares names as QString does, by code unit, so
    // upper-case names precede lower-case ones.
    for (const Unit &unit : currentBeforeLegends(units)) {
        const QString key = unit.name.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        distinct.append(unit);
    }
    std::sort(distinct.begin(), distinct.end(), [](const Unit &a, const Unit &b) { return a.name < b.name; });
    return distinct;
}

QList<Unit> withLegends(const QList<Unit> &units, bool includeLegends)
{
    // The cached list always holds legends, so both settings are served from one cache entry.
    if (includeLegends)
        return units;
    QList<Unit> current;
    for (const Unit &unit : units) {
        if (!unit.isLegends())
            current.append(unit);
    }
    return current;
}

QString foldedLower(const QString &text)
{
    // Faction name and stripped publication name are compared with apostrophe forms folded and
    // case ignored.
    return CatalogTextUtils::foldApostrophes(text).toLower();
}

// Admitted datasheet rows of a faction: those whose primary link is the faction, or is a keyword
// left out of the army builder while the publication is the faction's own book.
QList<Unit> factionUnits(const TableMap &tables, const Json &datasheets, const std::string &factionId,
                         const QString &factionName)
{
    // The link, keyword and publication look-ups are rebuilt on each call, then a single pass over
    // the datasheets uses them.
    const PrimaryFactionLinks primaryLinks(rows(tables, "datasheet_faction_keyword"));
    const RowsById keywords = firstRowsById(rows(tables, "faction_keyword"));
    const RowsById publications = firstRowsById(rows(tables, "publication"));
    const QString wanted = foldedLower(factionName);
    QList<Unit> units;
    for (const Json &row : datasheets) {
        const Json *link = primaryLinks.of(row);
        if (!link)
            continue;
        const std::optional<std::string> fk = idText(*link, "factionKeywordId");
        const std::optional<std::string> pub = idText(row, "publicationId");
        bool matches = fk && *fk == factionId;
        // Fallback: the primary keyword is flagged excludedFromArmyBuilder, and the datasheet's
        // publication names the faction. For example, "Codex: Alpha" strips to "Alpha" and matches
        // the faction name "alpha".
        if (!matches && fk) {
            const auto keyword = keywords.find(*fk);
            const auto publication = pub ? publications.find(*pub) : publications.end();
            if (keyword != keywords.end() && isTrue(*keyword->second, "excludedFromArmyBuilder")
                && publication != publications.end()) {
                const QString stripped =
                    stripPublicationPrefix(textOf(*publication->second, "name").value_or(QString()));
                // An empty stripped name never matches, even when the faction name is empty.
                matches = !stripped.isEmpty() && foldedLower(stripped) == wanted;
            }
        }
        if (!matches || isExcludedPublication(pub) || belongsToBoxSet(row, publications))
            continue;
        // Rows Unit::fromJson cannot read are left out.
        if (std::optional<Unit> unit = Unit::fromJson(row))
            units.append(std::move(*unit));
    }
    return distinctSortedUnits(units);
}

// Inserts into an ordered set kept as a list.
void addOnce(QStringList &list, QSet<QString> &seen, const QString &value)
{
    // Empty values are never added, and the list keeps first-seen order.
    if (!value.isEmpty() && !seen.contains(value)) {
        seen.insert(value);
        list.append(value);
    }
}

using IdSets = std::unordered_map<std::string, std::vector<std::string>>;

void addLink(IdSets &sets, const Json &row, const char *keyColumn, const char *valueColumn)
{
    std::optional<std::string> key = idText(row, keyColumn);
    std::optional<std::string> value = idText(row, valueColumn);
    if (!key || !value)
        return;
    std::vector<std::string> &set = sets[*key];
    // A linear search keeps each key's ids unique and in first-seen order; that order decides the
    // order of the names built from them.
    if (std::find(set.begin(), set.end(), *value) == set.end())
        set.push_back(std::move(*value));
}

std::unordered_map<std::string, QString> cleanNames(const Json &table)
{
    std::unordered_map<std::string, QString> names;
    for (const Json &row : table) {
        std::optional<std::string> id = idText(row, "id");
        // Rows without an id or with a null name are skipped, and a later row of the same id
        // overwrites an earlier one.
        if (id && !valueOf(row, "name").is_null())
            names[std::move(*id)] = cleanCell(row, "name");
    }
    return names;
}

void addNames(QStringList &list, QSet<QString> &seen, const IdSets &sets, const std::string &key,
              const std::unordered_map<std::string, QString> &names)
{
    const auto found = sets.find(key);
    if (found == sets.end())
        return;
    // Ids with no known name add nothing.
    for (const std::string &id : found->second) {
        const auto name = names.find(id);
        if (name != names.end())
            addOnce(list, seen, name->second);
    }
}

} // namespace

QCoro::Task<QList<Unit>> StratagemService::getUnitsByFaction(QString factionName, bool includeLegends)
{
    try {
        const TableMap tables = co_await loadedTables();
        const Json *datasheets = datasheetTableOrWarning(tables);
        if (!datasheets)
            co_return QList<Unit>{};
        // A refresh installs a new table map object, so a pointer change alone means the cached
        // lists are stale and must be dropped.
        if (_unitsByFactionSource != tables) {
            _unitsByFactionCache.clear();
            _unitsByFactionSource = tables;
        }
        // Lower-casing the key lets "Alpha" and "ALPHA" share one entry.
        const QString key = factionName.toLower();
        const auto cached = _unitsByFactionCache.constFind(key);
        if (cached != _unitsByFactionCache.cend())
            co_return withLegends(*cached, includeLegends);
        const Json *faction = factionKeywordByName(factionName);
        // An unknown faction is not cached, so each later call repeats the look-up.
        if (!faction)
            co_return QList<Unit>{};
        const std::optional<std::string> factionId = idText(*faction, "id");
        if (!factionId) {
            LoggingService::warning(kTag + QStringLiteral("Faction keyword has no ID"));
            co_return QList<Unit>{};
        }
        const QList<Unit> units = factionUnits(tables, *datasheets, *factionId, factionName);
        // The full list, legends included, is cached before the legends filter is applied. Nothing
        // is cached when an exception is thrown, because the insert comes after factionUnits.
        _unitsByFactionCache.insert(key, units);
        co_return withLegends(units, includeLegends);
    } catch (const std::exception &error) {
        // Thrown errors, such as a non-list table or a non-numeric displayOrder, end as an empty
        // list after logging.
        logFailure(QStringLiteral("Error loading units by faction: "), error);
    }
    co_return QList<Unit>{};
}

QCoro::Task<QList<Unit>> StratagemService::getAllUnits()
{
    try {
        const TableMap tables = co_await loadedTables();
        const Json *datasheets = datasheetTableOrWarning(tables);
        if (!datasheets)
            co_return QList<Unit>{};
        const RowsById publications = firstRowsById(rows(tables, "publication"));
        QList<Unit> units;
        for (const Json &row : *datasheets) {
            if (!isListable(row, publications))
                continue;
            if (std::optional<Unit> unit = Unit::fromJson(row))
                units.append(std::move(*unit));
        }
        QList<Unit> all = distinctSortedUnits(units);
        referenceDebug(kTag + QStringLiteral("Found %1 total units").arg(all.size()));
        co_return all;
    } catch (const std::exception &error) {
        logFailure(QStringLiteral("Error loading all units: "), error);
    }
    co_return QList<Unit>{};
}

QCoro::Task<RecordPairs<Unit, QStringList>> StratagemService::getUnitsWithFactions()
{
    try {
        const TableMap tables = co_await loadedTables();
        // Unlike the two lists above, a missing datasheet table gives an empty result without a
        // warning.
        const Json *datasheets = datasheetTable(tables);
        if (!datasheets)
            co_return RecordPairs<Unit, QStringList>{};
        const RowsById publications = firstRowsById(rows(tables, "publication"));
        const RowsById keywords = firstRowsById(rows(tables, "faction_keyword"));
        const PrimaryFactionLinks primaryLinks(rows(tables, "datasheet_faction_keyword"));
        RecordPairs<Unit, QStringList> index;
        for (const Json &row : *datasheets) {
            if (!isListable(row, publications))
                continue;
            std::optional<Unit> unit = Unit::fromJson(row);
            // Rows without an id are skipped even when a unit could be read from them.
            if (!unit || valueOf(row, "id").is_null())
                continue;
            const Json *link = primaryLinks.of(row);
            const std::optional<std::string> fk = link ? idText(*link, "factionKeywordId") : std::nullopt;
            const auto keyword = fk ? keywords.find(*fk) : keywords.end();
            // Datasheets without a primary link, or whose link names no known faction keyword, are
            // left out.
            if (keyword == keywords.end())
                continue;
            // The keyword's commonName is preferred, with name as fallback; each unit is paired
            // with that one name, and names are not deduplicated here.
            QString name = ReferenceRows::cellText(*keyword->second, "commonName");
            if (name.isEmpty())
                name = ReferenceRows::cellText(*keyword->second, "name");
            if (!name.isEmpty())
                index.append({std::move(*unit), QStringList{name}});
        }
        co_return index;
    } catch (const std::exception &error) {
        logFailure(QStringLiteral("Error loading units with factions: "), error);
    }
    co_return RecordPairs<Unit, QStringList>{};
}

QCoro::Task<QHash<QString, QStringList>> StratagemService::getUnitKeywordsIndex()
{
    try {
        const TableMap tables = co_await loadedTables();
        const std::unordered_map<std::string, QString> keywordNames = cleanNames(rows(tables, "keyword"));
        const std::unordered_map<std::string, QString> factionNames = cleanNames(rows(tables, "faction_keyword"));
        IdSets modelKeywords;
        for (const Json &row : rows(tables, "miniature_keyword"))
            addLink(modelKeywords, row, "miniatureId", "keywordId");
        IdSets modelsOf;
        // A datasheet's models come from its loadouts first, then from the miniature table;
        // addLink lists a model found in both only once.
        for (const Json &row : rows(tables, "base_miniature_loadout"))
            addLink(modelsOf, row, "datasheetId", "miniatureId");
        for (const Json &row : rows(tables, "miniature"))
            addLink(modelsOf, row, "datasheetId", "id");
        IdSets conditional;
        for (const Json &row : rows(tables, "conditional_keyword")) {
            // Only conditional keywords with no requirement set are counted as a datasheet's own.
            if (isUngatedConditionalKeyword(row))
                addLink(conditional, row, "datasheetId", "keywordId");
        }
        IdSets factionsOf;
        for (const Json &row : rows(tables, "datasheet_faction_keyword"))
            addLink(factionsOf, row, "datasheetId", "factionKeywordId");

        QHash<QString, QStringList> index;
        for (const Json &row : rows(tables, "datasheet")) {
            const std::optional<std::string> id = idText(row, "id");
            if (!id)
                continue;
            // Names are gathered in a fixed order: model keywords, then conditional keywords, then
            // faction names, then "Legends". The shared seen set keeps each name once across all
            // four.
            QStringList names;
            QSet<QString> seen;
            if (const auto models = modelsOf.find(*id); models != modelsOf.end()) {
                for (const std::string &model : models->second)
                    addNames(names, seen, modelKeywords, model, keywordNames);
            }
            addNames(names, seen, conditional, *id, keywordNames);
            addNames(names, seen, factionsOf, *id, factionNames);
            if (isTrue(row, "isLegends"))
                addOnce(names, seen, QStringLiteral("Legends"));
            // Datasheets that end with no names get no entry.
            if (!names.isEmpty())
                index.insert(ReferenceRows::fromId(*id), names);
        }
        referenceDebug(kTag + QStringLiteral("Built unit keywords index: %1 units").arg(index.size()));
        co_return index;
    } catch (const std::exception &error) {
        // Unlike logFailure, this writes no stack trace.
        LoggingService::error(kTag + QStringLiteral("Error building unit keywords index: ") + errorText(error));
    }
    co_return QHash<QString, QStringList>{};
}

namespace {

// The description of a weapon ability: its rules, else the texts of its rule container.
QString weaponAbilityDescription(const Json &ability, const Json &containers, const Json &components)
{
    // The ability's own rules text wins when it is non-empty.
    QString description = cleanCell(ability, "rules");
    if (!description.isEmpty())
        return description;
    const std::optional<QString> abilityId = textOf(ability, "id");
    if (!abilityId)
        return description;
    // Only the first container that names this ability, compared as text, is used.
    const auto container = std::find_if(containers.begin(), containers.end(), [&](const Json &c) {
        return ReferenceIds::sameAsText(valueOf(c, "wargearAbilityId"), *abilityId);
    });
    const std::optional<QString> containerId = container != containers.end() ? textOf(*container, "id") : std::nullopt;
    if (!containerId)
        return description;
    QStringList texts;
    // Non-empty component texts of that container are joined with a single space in table order.
    // The result is empty when the ability has no id, no container matches, or no component has
    // text.
    for (const Json &component : components) {
        if (!ReferenceIds::sameAsText(valueOf(component, "ruleContainerId"), *containerId))
            continue;
        const QString text = cleanCell(component, "textContent");
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts.join(u' ');
}

QHash<QString, QString> weaponAbilities(const TableMap &tables)
{
    const Json &containers = rows(tables, "rule_container");
    const Json &components = rows(tables, "rule_container_component");
    QHash<QString, QString> abilities;
    for (const Json &row : rows(tables, "wargear_ability")) {
        // Non-object rows and rows without a name are skipped. A later ability with the same name
        // replaces an earlier one in the hash.
        if (!row.is_object())
            continue;
        const QString name = cleanCell(row, "name");
        if (!name.isEmpty())
            abilities.insert(name, weaponAbilityDescription(row, containers, components));
    }
    return abilities;
}

} // namespace

QCoro::Task<QHash<QString, QString>> StratagemService::getWeaponAbilities()
{
    try {
        const TableMap tables = co_await loadedTables();
        QHash<QString, QString> abilities = weaponAbilities(tables);
        co_return abilities;
    } catch (const std::exception &error) {
        LoggingService::error(kTag + QStringLiteral("Error building weapon abilities: ") + errorText(error));
    }
    co_return QHash<QString, QString>{};
}

} // namespace kestrine
