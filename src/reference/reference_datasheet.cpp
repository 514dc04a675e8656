// The datasheet map of one unit: its rows, models, abilities, keywords, composition and points
// steps; the wargear and attachment sections come from their own builders.
#include "reference/reference_datasheet_parts.h"

#include "app/stack_trace.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "reference/reference_row_text.h"
#include "reference/reference_unit_lists.h"
#include "reference/stratagem_service.h"

#include <QSet>

#include <algorithm>
#include <unordered_map>

namespace kestrine {

namespace ReferenceDatasheet {

using ReferenceIds::hasIdText;
using ReferenceIds::IdSet;
using ReferenceIds::idIn;
using ReferenceIds::idText;
using ReferenceRows::cleanCell;
using ReferenceRows::isTrue;
using ReferenceTables::textOf;
using ReferenceTables::valueOf;

// Reads a JSON number as a 64-bit integer. Null gives the fallback, so wholeNumber(null, 1) is 1,
// and a non-number such as "2" throws FormatError naming the value.
std::int64_t wholeNumber(const Json &value, std::int64_t fallback)
{
    if (value.is_null())
        return fallback;
    if (!value.is_number())
        throw FormatError(QStringLiteral("Expected a number, got ") + QString::fromStdString(value.dump()));
    return jsonToInt64(value);
}

namespace {

// Collects the id texts of one column across the rows. Rows without an id are skipped, and repeats
// collapse into one entry.
IdSet idsOf(const std::vector<const Json *> &rows, const char *column)
{
    IdSet ids;
    for (const Json *row : rows) {
        if (std::optional<std::string> id = idText(*row, column))
            ids.insert(std::move(*id));
    }
    return ids;
}

Json rowList(const std::vector<const Json *> &rows)
{
    Json list = Json::array();
    for (const Json *row : rows)
        list.push_back(*row);
    return list;
}

// Rows of the loadout models first, then the unit's own models, each id once.
std::vector<const Json *> unitModels(const DatasheetSource &source)
{
    const IdSet loadoutModels = idsOf(source.unitRows("base_miniature_loadout"),
                                      "miniatureId");
    std::vector<const Json *> models;
    IdSet taken;
    // take keeps a row only when it has an id not seen before. So with loadout model m2 and unit
    // models m1 and m2, the result is m2 then m1. Rows without an id are dropped.
    const auto take = [&](const Json *row) {
        std::optional<std::string> id = idText(*row, "id");
        if (id && taken.insert(*id).second)
            models.push_back(row);
    };
    for (const Json *row : source.rowsIn("miniature", "id", loadoutModels))
        take(row);
    for (const Json *row : source.unitRows("miniature"))
        take(row);
    return models;
}

// The joined texts of a container's components: textContent, else text, empty ones dropped.
QString containerText(const DatasheetSource &source, const std::optional<std::string> &containerId)
{
    // Empty texts are skipped, so the single-space join never produces doubled spaces.
    QStringList texts;
    for (const Json *row : source.rowsWith("rule_container_component", "ruleContainerId", containerId)) {
        const Json &component = *row;
        QString text = cleanCell(component, "textContent");
        if (text.isEmpty())
            text = cleanCell(component, "text");
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts.join(u' ');
}

// Returns a copy of the ability, filling "rule" and "rules" from the first datasheet_rule row
// linked to it. Text from the rule's container components is written first. The rule's own text or
// rules field then overrides "rule", so container text survives only when the rule has no text of
// its own. An ability with no id or no linked rule comes back unchanged.
Json enrichedAbility(const DatasheetSource &source, const Json &ability)
{
    Json copy = ability;
    const std::optional<std::string> abilityId = idText(ability, "id");
    const Json *rule = abilityId ? source.firstWith("datasheet_rule", "datasheetAbilityId", *abilityId) : nullptr;
    if (!rule)
        return copy;
    if (const std::optional<std::string> ruleId = idText(*rule, "id")) {
        if (const Json *container = source.firstWith("rule_container", "ruleId", *ruleId)) {
            const QString text = containerText(source, idText(*container, "id"));
            if (!text.isEmpty())
                copy["rule"] = text.toStdString();
        }
    }
    std::optional<QString> text = textOf(*rule, "text");
    if (!text)
        text = textOf(*rule, "rules");
    if (text && !text->isEmpty()) {
        const std::string clean = cleanReferenceText(text).toStdString();
        copy["rule"] = clean;
        copy["rules"] = clean;
    }
    return copy;
}

// The clean names of a table's rows whose id is among the ids, in table order.
QStringList namesOf(const DatasheetSource &source, const char *table, const IdSet &ids)
{
    QStringList names;
    for (const Json *row : source.rowsIn(table, "id", ids))
        names.append(cleanCell(*row, "name"));
    return names;
}

// Joins names as prose: one name gives "A", two give "A and B", three give "A, B and C". Callers
// pass at least one name, since keywordModelRestrictions skips empty holder lists before calling.
QString namesPhrase(const QStringList &names)
{
    if (names.size() == 1)
        return names.front();
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.back();
}

// Keywords that some but not all of the unit's models carry, named with the models that do.
Json keywordModelRestrictions(const DatasheetSource &source, const std::vector<const Json *> &models,
                              const IdSet &modelIds, const std::vector<std::string> &modelKeywordIds)
{
    // Maps each keyword name to the phrase of model names holding it; a unit with fewer than two
    // models has no restrictions.
    Json restrictions = Json::object();
    if (models.size() < 2)
        return restrictions;
    // keywordsOf maps each model id to the set of keyword ids linked to it, read once so the loop
    // below needs no table scans.
    std::unordered_map<std::string, IdSet> keywordsOf;
    for (const Json *row : source.rowsIn("miniature_keyword", "miniatureId", modelIds)) {
        if (std::optional<std::string> keyword = idText(*row, "keywordId"))
            keywordsOf[*idText(*row, "miniatureId")].insert(std::move(*keyword));
    }
    // modelNames holds distinct non-empty names, so two rows sharing one name count once.
    QSet<QString> modelNames;
    for (const Json *model : models) {
        const QString name = cleanCell(*model, "name");
        if (!name.isEmpty())
            modelNames.insert(name);
    }
    for (const std::string &keywordId : modelKeywordIds) {
        QStringList holders;
        bool everyModel = true;
        for (const Json *model : models) {
            const auto set = keywordsOf.find(idText(*model, "id").value_or(""));
            if (set != keywordsOf.end() && set->second.count(keywordId)) {
                const QString name = cleanCell(*model, "name");
                if (!name.isEmpty() && !holders.contains(name))
                    holders.append(name);
            } else {
                everyModel = false;
            }
        }
        // A keyword is skipped when every model has it, when no named model has it, or when its
        // holders already cover every distinct model name. Example: with models Sergeant and
        // Trooper and the keyword only on Sergeant, the holders are just Sergeant, one of two
        // names, so the entry is kept.
        if (everyModel || holders.isEmpty() || holders.size() >= modelNames.size())
            continue;
        const Json *keyword = source.firstWith("keyword", "id", keywordId);
        const QString name = keyword ? cleanCell(*keyword, "name") : QString();
        // A keyword whose row is missing or whose name is empty adds nothing.
        if (!name.isEmpty())
            restrictions[name.toStdString()] = namesPhrase(holders).toStdString();
    }
    return restrictions;
}

// Builds one model entry of a composition line. min falls back from "min" to "minCount" to 1, and
// max from "max" to "maxCount", possibly staying null. count is "3" for min 3 when max is null or
// also 3, and "1-5" for min 1 and max 5.
Json compositionModel(const Json &link, const Json &model)
{
    Json min = valueOf(link, "min");
    if (min.is_null())
        min = valueOf(link, "minCount");
    if (min.is_null())
        min = 1;
    Json max = valueOf(link, "max");
    if (max.is_null())
        max = valueOf(link, "maxCount");
    QString count = ReferenceTables::textOf(min).value_or(QString());
    if (!max.is_null() && max != min)
        count += u'-' + ReferenceTables::textOf(max).value_or(QString());
    Json entry = Json::object();
    entry["id"] = textOf(link, "miniatureId") ? Json(textOf(link, "miniatureId")->toStdString()) : Json();
    entry["name"] = cleanCell(model, "name").toStdString();
    entry["min"] = min;
    entry["max"] = max;
    entry["count"] = count.toStdString();
    return entry;
}

// The clean names that the link rows of a composition line resolve to, empty ones dropped.
Json requiredNames(const DatasheetSource &source, const char *linkTable, const std::string &lineId,
                   const char *linkColumn, const char *targetTable)
{
    Json names = Json::array();
    // Links whose target column is empty or points at no row are skipped.
    for (const Json *link : source.rowsWith(linkTable, "unitCompositionId", lineId)) {
        const std::optional<std::string> target = idText(*link, linkColumn);
        const Json *row = target ? source.firstWith(targetTable, "id", *target) : nullptr;
        const QString name = row ? cleanCell(*row, "name") : QString();
        if (!name.isEmpty())
            names.push_back(name.toStdString());
    }
    return names;
}

// Returns a copy of the line with added display text, model entries and the names of its required
// faction keywords, detachments and grouping keyword. Example: links to Sergeant (min 1) and
// Trooper (min 4, max 9) give "Sergeant (x1), Trooper (x4-9)". A line without model links but with
// points 90 gives "90 points", and a default line gets a leading bullet.
Json compositionLine(const DatasheetSource &source, const Json &line)
{
    Json copy = line;
    const std::string lineId = idText(line, "id").value_or("");
    Json models = Json::array();
    QStringList parts;
    // Tests the raw id value. A line whose id is absent gets no models and empty required-name
    // lists, without any lookup.
    const bool hasLineId = !valueOf(line, "id").is_null();
    for (const Json *link : hasLineId ? source.rowsWith("unit_composition_miniature", "unitCompositionId", lineId)
                                      : std::vector<const Json *>{}) {
        const std::optional<std::string> modelId = idText(*link, "miniatureId");
        const Json *model = modelId ? source.firstWith("miniature", "id", *modelId) : nullptr;
        // Links to a model missing from the miniature table are left out of both the entries and
        // the text.
        if (!model)
            continue;
        Json entry = compositionModel(*link, *model);
        parts.append(QString::fromStdString(entry["name"].get<std::string>()) + QStringLiteral(" (x")
                     + QString::fromStdString(entry["count"].get<std::string>()) + u')');
        models.push_back(std::move(entry));
    }
    QString text;
    if (!parts.isEmpty())
        text = parts.join(QStringLiteral(", "));
    else if (const std::optional<QString> points = textOf(line, "points"))
        text = *points + QStringLiteral(" points");
    // The bullet is added even when no text was built, leaving just the bullet and a space.
    if (isTrue(line, "isDefault"))
        text.prepend(QStringLiteral("\u2022 "));
    copy["text"] = text.toStdString();
    copy["miniatures"] = std::move(models);
    copy["requiredFactionKeywords"] = hasLineId ? requiredNames(source, "unit_composition_required_faction_keyword",
                                                                lineId, "factionKeywordId", "faction_keyword")
                                                : Json::array();
    copy["requiredDetachments"] = hasLineId ? requiredNames(source, "unit_composition_required_detachment", lineId,
                                                            "detachmentId", "detachment")
                                            : Json::array();
    QString grouping;
    const std::optional<QString> groupingId = textOf(line, "referenceGroupingKeywordId");
    // An empty id and the literal text "null" both mean no grouping keyword; an unknown id also
    // leaves it empty.
    if (groupingId && !groupingId->isEmpty() && *groupingId != u"null") {
        if (const Json *keyword = source.firstWith("keyword", "id", groupingId->toStdString()))
            grouping = cleanCell(*keyword, "name");
    }
    copy["groupingKeyword"] = grouping.toStdString();
    return copy;
}

// Copies a rule row with "rules" replaced by its cleaned text, taken from "rules" first and "text"
// second, the reverse of enrichedAbility's order. A row with neither keeps its fields unchanged.
Json transportRule(const Json &row)
{
    Json copy = row;
    std::optional<QString> text = textOf(row, "rules");
    if (!text)
        text = textOf(row, "text");
    if (text && !text->isEmpty())
        copy["rules"] = cleanReferenceText(text).toStdString();
    return copy;
}

Json textList(const QStringList &texts)
{
    Json list = Json::array();
    for (const QString &text : texts)
        list.push_back(text.toStdString());
    return list;
}

} // namespace

// Assembles the datasheet map, key by key, from the unit row and the rows linked to it through
// source. Abilities, keywords and composition are resolved to names and texts here, while
// addWargearSections and addAttachmentSections add their own keys.
Json buildDatasheet(const DatasheetSource &source)
{
    Json map = Json::object();
    // Room for every key: growing the member list would copy the whole tables stored in it.
    map.get_ref<Json::object_t &>().reserve(32);
    map["datasheet"] = source.unit;

    const std::vector<const Json *> models = unitModels(source);
    map["miniatures"] = rowList(models);
    map["datasheetDamages"] = rowList(source.unitRows("datasheet_damage"));
    map["invulnerableSaves"] = rowList(source.unitRows("invulnerable_save"));

    const IdSet abilityIds = idsOf(source.unitRows("datasheet_datasheet_ability"),
                                   "datasheetAbilityId");
    std::vector<const Json *> abilities;
    for (const Json *row : source.rowsIn("datasheet_ability", "id", abilityIds))
        abilities.push_back(row);
    Json enriched = Json::array();
    for (const Json *ability : abilities)
        enriched.push_back(enrichedAbility(source, *ability));
    map["abilities"] = std::move(enriched);
    // The whole rule_container and rule_container_component tables are copied in, not only this
    // unit's rows.
    map["ruleContainers"] = source.table("rule_container");
    map["ruleContainerComponents"] = source.table("rule_container_component");

    // Sub-abilities are the unit's own rows plus rows of its abilities recorded under other
    // datasheets, so rows of this unit are not added twice. Empty ability ids are removed before
    // the match.
    Rows subRows = source.unitRows("datasheet_sub_ability");
    IdSet namedAbilities = abilityIds;
    namedAbilities.erase(std::string());
    for (const Json *row : source.rowsIn("datasheet_sub_ability", "datasheetAbilityId", namedAbilities)) {
        if (!hasIdText(*row, "datasheetId", source.unitId))
            subRows.push_back(row);
    }
    std::sort(subRows.begin(), subRows.end());
    Json subAbilities = rowList(subRows);
    map["subAbilities"] = std::move(subAbilities);

    const QStringList factionKeywords = namesOf(source, "faction_keyword", source.factionKeywordIds);
    map["factionKeywords"] = textList(factionKeywords);

    // Model keyword ids are collected in first-seen order without repeats. The order drives
    // keywordModelRestrictions, and the set feeds the name lookup.
    IdSet modelIds = idsOf(models, "id");
    std::vector<std::string> modelKeywordIds;
    IdSet modelKeywordSet;
    for (const Json *row : source.rowsIn("miniature_keyword", "miniatureId", modelIds)) {
        std::optional<std::string> keyword = idText(*row, "keywordId");
        if (keyword && modelKeywordSet.insert(*keyword).second)
            modelKeywordIds.push_back(std::move(*keyword));
    }
    const QStringList modelKeywords = namesOf(source, "keyword", modelKeywordSet);
    map["keywordModelRestrictions"] = keywordModelRestrictions(source, models, modelIds, modelKeywordIds);

    // Only conditional keyword rows accepted by isUngatedConditionalKeyword join the keyword list.
    IdSet conditionalIds;
    for (const Json *row : source.unitRows("conditional_keyword")) {
        if (!ReferenceUnitLists::isUngatedConditionalKeyword(*row))
            continue;
        if (std::optional<std::string> keyword = idText(*row, "keywordId"))
            conditionalIds.insert(std::move(*keyword));
    }
    QStringList keywords;
    // Faction, model and conditional keyword names are merged, keeping the first copy of each, and
    // "Legends" is added for a Legends unit. The sort then orders the whole list by QString
    // comparison, which is case-sensitive.
    for (const QStringList &names : {factionKeywords, modelKeywords, namesOf(source, "keyword", conditionalIds)}) {
        for (const QString &name : names) {
            if (!keywords.contains(name))
                keywords.append(name);
        }
    }
    if (isTrue(source.unit, "isLegends") && !keywords.contains(u"Legends"))
        keywords.append(QStringLiteral("Legends"));
    std::sort(keywords.begin(), keywords.end());
    map["keywords"] = textList(keywords);

    Json composition = Json::array();
    for (const Json *line : source.unitRows("unit_composition"))
        composition.push_back(compositionLine(source, *line));
    map["unitComposition"] = std::move(composition);

    // Each points step keeps only its stepAt and stepPoints values, copied without conversion.
    Json steps = Json::array();
    for (const Json *row : source.unitRows("datasheet_points_step"))
        steps.push_back(Json{{"stepAt", valueOf(*row, "stepAt")}, {"stepPoints", valueOf(*row, "stepPoints")}});
    map["pointsSteps"] = std::move(steps);

    addWargearSections(map, source);

    // An ability is a faction ability when its abilityType is "faction", when a faction keyword of
    // the unit makes it mandatory, or when an allegiance_ability row has its id. The rest are
    // datasheet abilities. Both lists hold the ability rows as stored, without the rule text that
    // enrichedAbility adds to "abilities".
    IdSet mandatory;
    for (const Json *row : source.rowsIn("faction_keyword_mandatory_allegiance_ability", "factionKeywordId",
                                         source.factionKeywordIds)) {
        if (std::optional<std::string> id = idText(*row, "allegianceAbilityId"))
            mandatory.insert(std::move(*id));
    }
    Json factionAbilities = Json::array();
    Json datasheetAbilities = Json::array();
    for (const Json *ability : abilities) {
        const bool faction = textOf(*ability, "abilityType") == QStringLiteral("faction")
                             || idIn(*ability, "id", mandatory)
                             || source.firstWith("allegiance_ability", "id", idText(*ability, "id"));
        (faction ? factionAbilities : datasheetAbilities).push_back(*ability);
    }
    map["factionAbilities"] = std::move(factionAbilities);
    map["datasheetAbilities"] = std::move(datasheetAbilities);

    // factionName comes from the first faction keyword row found, preferring its commonName; the
    // key is left out when the unit has no faction keywords.
    if (const Rows factions = source.rowsIn("faction_keyword", "id", source.factionKeywordIds); !factions.empty()) {
        QString name = cleanCell(*factions.front(), "commonName");
        if (name.isEmpty())
            name = cleanCell(*factions.front(), "name");
        map["factionName"] = name.toStdString();
    }

    // Attachment sections are built only for a unit with a non-empty name.
    if (!cleanCell(source.unit, "name").isEmpty())
        addAttachmentSections(map, source);

    Json transport = Json::array();
    // Transport rules are the unit's datasheet_rule rows named "transport" in any letter case; the
    // key is always present, possibly as an empty array.
    for (const Json *row : source.unitRows("datasheet_rule")) {
        if (cleanCell(*row, "name").toLower() == u"transport")
            transport.push_back(transportRule(*row));
    }
    map["transportRules"] = std::move(transport);
    return map;
}

} // namespace ReferenceDatasheet

namespace {

const QString kTag = QStringLiteral("[StratagemService] ");

// The datasheet map of a unit of the tables, or none when no datasheet has the id.
std::optional<Json> datasheetOf(ReferenceTableIndex &index, const QString &unitId)
{
    const std::string id = unitId.toStdString();
    const Json *unit = index.firstWith("datasheet", "id", id);
    if (!unit)
        return std::nullopt;
    // factionKeywordIds is filled from the unit's datasheet_faction_keyword links before building,
    // because buildDatasheet reads it for faction names, mandatory abilities and keywords.
    ReferenceDatasheet::DatasheetSource source{index, *unit, id, {}};
    for (const Json *link : source.unitRows("datasheet_faction_keyword")) {
        if (std::optional<std::string> keyword = ReferenceIds::idText(*link, "factionKeywordId"))
            source.factionKeywordIds.insert(std::move(*keyword));
    }
    return ReferenceDatasheet::buildDatasheet(source);
}

} // namespace

// Reuses _datasheetIndex while the loaded tables match the ones it was built from, and builds a
// new index otherwise, so repeated lookups on the same tables share one index. An unknown unit id
// logs a warning, and a std::exception logs its message and a stack trace. Both return an empty
// object, so callers cannot tell them apart.
QCoro::Task<Json> StratagemService::getUnitDetails(QString unitId)
{
    try {
        const TableMap tables = co_await loadedTables();
        if (!_datasheetIndex || _datasheetIndex->tables() != tables)
            _datasheetIndex = std::make_shared<ReferenceTableIndex>(tables);
        std::optional<Json> datasheet = datasheetOf(*_datasheetIndex, unitId);
        if (!datasheet) {
            LoggingService::warning(kTag + QStringLiteral("Datasheet with ID ") + unitId + QStringLiteral(" not found"));
            co_return Json::object();
        }
        Json result = std::move(*datasheet);
        co_return result;
    } catch (const std::exception &error) {
        LoggingService::error(kTag + QStringLiteral("Error loading unit details: ") + errorText(error));
        LoggingService::error(kTag + QStringLiteral("Stack trace: ") + currentStackTrace());
    }
    co_return Json::object();
}

} // namespace kestrine
