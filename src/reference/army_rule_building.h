#pragma once

#include "foundation/json.h"
#include "rules/reference/reference_records.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrine::ArmyRuleBuilding {

// The phrases that withhold an army rule whose description contains one, letter case ignored.
[[nodiscard]] const QStringList &exclusionPhrases();
[[nodiscard]] bool matchesAnyPhrase(const QString &description, const QStringList &phrases);

// The labelled fields of a behaviour type as bold-labelled paragraphs; empty when the id, the
// tables or the row are missing.
[[nodiscard]] QString behaviourTypeDescription(const Json *tables, const std::optional<QString> &behaviourTypeId);
// The rows that carry army-rule text, gathered in one pass for the rules of one query.
struct ArmyRuleTextRows final
{
    explicit ArmyRuleTextRows(const Json *tables);

    const Json *tables;
    // The components that name an army rule, and the links of army rules to behaviour types.
    QList<const Json *> components;
    QList<const Json *> behaviourLinks;
};

// The text components of an army rule (its id matched as stored against the component's rule
// id), in display order.
[[nodiscard]] QList<const Json *> ruleComponents(const QList<const Json *> &components, const QString &ruleId);
// The rule's components rendered, followed by its behaviour types.
[[nodiscard]] QString armyRuleDescription(const ArmyRuleTextRows &rows, const QString &ruleId);

// The rule ids extended by the rules that no faction links to but a publication of the factions
// carries; reordered by the rules' display order when any was added.
[[nodiscard]] QList<Json> withOrphanArmyRuleIds(const ArmyRuleTextRows &rows, QList<Json> ruleIds,
                                                const QSet<QString> &factionKeywordIds);

// The army-rule row of an id (as stored), or null.
[[nodiscard]] const Json *findArmyRule(const Json *tables, const Json &ruleId);
// Whether the rule comes from a Combat Patrol publication.
[[nodiscard]] bool isCombatPatrolRule(const Json *tables, const Json &rule);
[[nodiscard]] ArmyRule armyRuleFrom(const Json &rule, const QString &description);

// Ids in, first occurrences kept.
[[nodiscard]] QList<Json> withoutRepeats(const QList<Json> &ids);

} // namespace kestrine::ArmyRuleBuilding
