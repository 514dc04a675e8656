// Army rules of a faction: the rules its keyword links to, merged with the orphan rules of its
// publications.
#include "reference/stratagem_service.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "reference/army_rule_building.h"
#include "reference/reference_ids.h"
#include "reference/reference_text_normalizer.h"

#include <QSet>

#include <algorithm>

namespace kestrine {

namespace ArmyRuleBuilding {

namespace {

using ReferenceTables::rows;
using ReferenceTables::textOf;
using ReferenceTables::valueOf;

// The display order of an army rule for the orphan merge: a decimal integer, else 0.
int ruleDisplayOrder(const Json &rule)
{
    // An absent or non-numeric displayOrder gives an empty or unparsable string, so toInt fails
    // and the rule sorts as 0; for example, "12" gives 12 and "x" gives 0.
    bool ok = false;
    const int order = textOf(rule, "displayOrder").value_or(QString()).toInt(&ok);
    return ok ? order : 0;
}

// True when any rule-container component or behaviour link row names the rule. An orphan is only
// added when it has text of its own, so that it never shows up without a description.
bool hasRuleText(const ArmyRuleTextRows &rows, const QString &ruleId)
{
    const auto names = [&](const QList<const Json *> &linked) {
        return std::any_of(linked.begin(), linked.end(),
                           [&](const Json *row) { return ReferenceIds::sameAsText(valueOf(*row, "armyRuleId"), ruleId); });
    };
    return names(rows.components) || names(rows.behaviourLinks);
}

} // namespace

// Keeps the first occurrence of each id in input order; for example, [A, B, A] becomes [A, B].
// Each contains call scans the result, so the cost grows quadratically with the list length.
QList<Json> withoutRepeats(const QList<Json> &ids)
{
    QList<Json> unique;
    for (const Json &id : ids) {
        if (!unique.contains(id))
            unique.append(id);
    }
    return unique;
}

// Returns the input unchanged when there are no tables or no keywords. Orphans are army rules
// published for one of the keywords, outside any publication whose name contains "Combat Patrol",
// that no army_rule_faction_keyword row names and that have text rows.
QList<Json> withOrphanArmyRuleIds(const ArmyRuleTextRows &textRows, QList<Json> ruleIds,
                                  const QSet<QString> &factionKeywordIds)
{
    const Json *tables = textRows.tables;
    if (!tables || factionKeywordIds.isEmpty())
        return ruleIds;
    QSet<QString> linked;
    for (const Json &link : rows(tables, "army_rule_faction_keyword")) {
        if (const std::optional<QString> id = textOf(link, "armyRuleId"))
            linked.insert(*id);
    }
    QSet<QString> publications;
    for (const Json &publication : rows(tables, "publication")) {
        const std::optional<QString> faction = textOf(publication, "factionKeywordId");
        const std::optional<QString> id = textOf(publication, "id");
        if (id && faction && factionKeywordIds.contains(*faction)
            && !textOf(publication, "name").value_or(QString()).contains(u"Combat Patrol"))
            publications.insert(*id);
    }
    QList<Json> orphans;
    for (const Json &rule : rows(tables, "army_rule")) {
        const std::optional<QString> id = textOf(rule, "id");
        const std::optional<QString> publication = textOf(rule, "publicationId");
        if (publication && publications.contains(*publication) && !(id && linked.contains(*id))
            && hasRuleText(textRows, id.value_or(QString())))
            orphans.append(valueOf(rule, "id"));
    }
    // Without orphans the caller's order is kept as it is; only a merge is re-sorted.
    if (orphans.isEmpty())
        return ruleIds;
    QHash<QString, int> displayOrders;
    // Rules without an id share the "null" key, so the last of them sets its order.
    for (const Json &rule : rows(tables, "army_rule"))
        displayOrders.insert(textOf(rule, "id").value_or(u"null"_qs), ruleDisplayOrder(rule));
    // The orphans are appended after the caller's ids before the sort, so a repeat keeps its
    // earlier position.
    QList<Json> combined = withoutRepeats(ruleIds + orphans);
    // The sort is stable, so equal orders keep their merged order, and ids with no army_rule row
    // look up as 0. For example, A (order 2) followed by orphan B (order 1) becomes B, A.
    std::stable_sort(combined.begin(), combined.end(), [&](const Json &a, const Json &b) {
        return displayOrders.value(textOf(a).value_or(u"null"_qs)) < displayOrders.value(textOf(b).value_or(u"null"_qs));
    });
    return combined;
}

// Returns a pointer into the rows of tables, so it is only usable while those tables live; it is
// null when no row's id matches.
const Json *findArmyRule(const Json *tables, const Json &ruleId)
{
    for (const Json &rule : rows(tables, "army_rule")) {
        if (ReferenceIds::sameAsStored(valueOf(rule, "id"), ruleId))
            return &rule;
    }
    return nullptr;
}

// The first publication with a matching id decides. A rule whose publication is not found counts
// as not Combat Patrol.
bool isCombatPatrolRule(const Json *tables, const Json &rule)
{
    const Json &publicationId = valueOf(rule, "publicationId");
    for (const Json &publication : rows(tables, "publication")) {
        if (ReferenceIds::sameAsStored(valueOf(publication, "id"), publicationId))
            return textOf(publication, "name").value_or(QString()).contains(u"Combat Patrol");
    }
    return false;
}

ArmyRule armyRuleFrom(const Json &rule, const QString &description)
{
    // A rule without an id gets an empty id, and its name goes through cleanReferenceText.
    return ArmyRule{textOf(rule, "id").value_or(QString()), cleanReferenceText(textOf(rule, "name")), description};
}

} // namespace ArmyRuleBuilding

namespace {

const QString kTag = QStringLiteral("[StratagemService] ");

// Rule links for the keyword are taken in table order, deduplicated, and merged with that
// keyword's orphans. Each id is then built unless it has no army_rule row, belongs to a Combat
// Patrol publication, or its description matches an exclusion phrase. Missing rows are skipped
// without a log entry.
QList<ArmyRule> factionArmyRules(const Json *tables, const QString &factionKeywordId)
{
    QList<Json> ids;
    for (const Json &link : ReferenceTables::rows(tables, "army_rule_faction_keyword")) {
        if (ReferenceIds::sameAsText(ReferenceTables::valueOf(link, "factionKeywordId"), factionKeywordId))
            ids.append(ReferenceTables::valueOf(link, "armyRuleId"));
    }
    const ArmyRuleBuilding::ArmyRuleTextRows textRows(tables);
    ids = ArmyRuleBuilding::withOrphanArmyRuleIds(textRows, ArmyRuleBuilding::withoutRepeats(ids), {factionKeywordId});
    QList<ArmyRule> built;
    for (const Json &id : ids) {
        const Json *rule = ArmyRuleBuilding::findArmyRule(tables, id);
        if (!rule || ArmyRuleBuilding::isCombatPatrolRule(tables, *rule))
            continue;
        const QString description =
            ArmyRuleBuilding::armyRuleDescription(textRows, ReferenceTables::textOf(id).value_or(QString()));
        if (!ArmyRuleBuilding::matchesAnyPhrase(description, ArmyRuleBuilding::exclusionPhrases()))
            built.append(ArmyRuleBuilding::armyRuleFrom(*rule, description));
    }
    return built;
}

} // namespace

// Never throws to the caller: an unknown faction, a keyword without an id, or any std::exception
// all end in a logged message and an empty list.
QCoro::Task<QList<ArmyRule>> StratagemService::getArmyRulesByFaction(QString factionName)
{
    try {
        const TableMap tables = co_await loadedTables();
        const Json *faction = factionKeywordByName(factionName);
        if (!faction) {
            LoggingService::warning(kTag + QStringLiteral("Faction \"") + factionName + QStringLiteral("\" not found"));
            co_return QList<ArmyRule>{};
        }
        const std::optional<QString> id = ReferenceTables::textOf(*faction, "id");
        if (!id) {
            LoggingService::warning(kTag + QStringLiteral("Faction keyword has no ID"));
            co_return QList<ArmyRule>{};
        }
        // tables holds the rows that factionArmyRules reads through tables.get(), so it must
        // outlive that call.
        QList<ArmyRule> rules = factionArmyRules(tables.get(), *id);
        co_return rules;
    } catch (const std::exception &error) {
        LoggingService::error(kTag + QStringLiteral("Error loading army rules by faction: ") + errorText(error));
    }
    co_return QList<ArmyRule>{};
}

} // namespace kestrine
