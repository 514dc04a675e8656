// The display text of an army rule: its components and its behaviour types.
#include "reference/army_rule_building.h"

#include "foundation/errors.h"
#include "reference/reference_ids.h"
#include "reference/reference_tables.h"
#include "reference/rule_components.h"

#include <algorithm>

namespace kestrine::ArmyRuleBuilding {

namespace {

using ReferenceTables::rows;
using ReferenceTables::textOf;
using ReferenceTables::valueOf;

// One labelled column of a behaviour-type row.
struct BehaviourField
{
    const char *column;
    const char *label;
};

// The table's order is the order of the paragraphs in behaviourTypeDescription.
constexpr BehaviourField kBehaviourFields[] = {
    {"eligibleIf", "Eligible if"},           {"setupDistance", "Set-up distance"},
    {"maximumDistance", "Maximum distance"}, {"effect", "Effect"},
    {"beforeMoving", "Before moving"},       {"whileMoving", "While moving"},
    {"afterMoving", "After moving"},         {"beforeShooting", "Before shooting"},
    {"whileShooting", "While shooting"},     {"afterShooting", "After shooting"},
    {"beforeFighting", "Before fighting"},   {"whileFighting", "While fighting"},
    {"afterFighting", "After fighting"},
};

// Only components of these types are kept by ruleComponents; rows of any other type are skipped.
const QStringList kRuleComponentTypes{QStringLiteral("text"), QStringLiteral("header"), QStringLiteral("accordion"),
                                      QStringLiteral("image"), QStringLiteral("triggerEffectAccordion")};

// Linear scan returning the first row whose id matches as text, so later rows with the same id are
// never used; null when none matches.
const Json *firstBehaviourType(const Json *tables, const QString &id)
{
    for (const Json &row : rows(tables, "behaviour_type")) {
        if (ReferenceIds::sameAsText(valueOf(row, "id"), id))
            return &row;
    }
    return nullptr;
}

// Behaviour-type links ordered by display order, absent counting as 0. Any two links compare,
// so a value that is not a number fails as soon as there are two links.
void sortLinks(QList<const Json *> &links)
{
    if (links.size() > 1) {
        for (const Json *link : links) {
            const Json &order = valueOf(*link, "displayOrder");
            if (!order.is_null() && !order.is_number())
                throw FormatError(QStringLiteral("A behaviour type display order is not a number"));
        }
    }
    // The sort is stable, so links with equal display orders, including a missing one and a 0,
    // keep their row order.
    std::stable_sort(links.begin(), links.end(), [](const Json *a, const Json *b) {
        return jsonToDouble(valueOf(*a, "displayOrder")) < jsonToDouble(valueOf(*b, "displayOrder"));
    });
}

} // namespace

const QStringList &exclusionPhrases()
{
    // Matched case-insensitively by matchesAnyPhrase, so the capitals written here do not affect
    // matching.
    static const QStringList phrases{QStringLiteral("you can include"),
                                     QStringLiteral("second Faction keyword"),
                                     QStringLiteral("if they are drawn from"),
                                     QStringLiteral("described in full"),
                                     QStringLiteral("KILL TEAM"),
                                     QStringLiteral("WULFEN"),
                                     QStringLiteral("Codex Supplement: Space Wolves")};
    return phrases;
}

bool matchesAnyPhrase(const QString &description, const QStringList &phrases)
{
    // Both sides are lowercased, so "Kill Team" in a description matches "KILL TEAM".
    const QString lower = description.toLower();
    return std::any_of(phrases.begin(), phrases.end(),
                       [&](const QString &phrase) { return lower.contains(phrase.toLower()); });
}

QString behaviourTypeDescription(const Json *tables, const std::optional<QString> &behaviourTypeId)
{
    if (!behaviourTypeId || !tables)
        return {};
    const Json *row = firstBehaviourType(tables, *behaviourTypeId);
    if (!row)
        return {};
    QStringList paragraphs;
    // Columns that clean to empty are skipped; a row with only an effect of "X" gives "**Effect:**
    // X".
    for (const BehaviourField &field : kBehaviourFields) {
        const QString value = RuleComponents::cleanedColumn(*row, field.column);
        if (!value.isEmpty())
            paragraphs.append(u"**"_qs + QLatin1String(field.label) + u":** "_qs + value);
    }
    return paragraphs.join(u"\n\n"_qs);
}

ArmyRuleTextRows::ArmyRuleTextRows(const Json *tables)
    : tables(tables)
{
    // Components without an army-rule id are dropped once here, so each per-rule lookup scans only
    // rule components.
    for (const Json &row : rows(tables, "rule_container_component")) {
        if (!valueOf(row, "armyRuleId").is_null())
            components.append(&row);
    }
    for (const Json &row : rows(tables, "army_rule_behaviour_type"))
        behaviourLinks.append(&row);
}

QList<const Json *> ruleComponents(const QList<const Json *> &components, const QString &ruleId)
{
    // The text id becomes a JSON string so it can be compared against the stored value.
    const Json id = ruleId.toStdString();
    RuleComponents::Rows kept;
    for (const Json *row : components) {
        if (ReferenceIds::sameAsStored(valueOf(*row, "armyRuleId"), id)
            && kRuleComponentTypes.contains(textOf(*row, "type").value_or(QString())))
            kept.append(row);
    }
    RuleComponents::sortByDisplayOrder(kept);
    return kept;
}

QString armyRuleDescription(const ArmyRuleTextRows &rows, const QString &ruleId)
{
    // The component text is built first and returned unchanged when there are no tables or no
    // behaviour links.
    const QString base = RuleComponents::buildDescriptionFromComponents(ruleComponents(rows.components, ruleId));
    if (!rows.tables)
        return base;
    QList<const Json *> links;
    for (const Json *row : rows.behaviourLinks) {
        if (ReferenceIds::sameAsText(valueOf(*row, "armyRuleId"), ruleId))
            links.append(row);
    }
    if (links.isEmpty())
        return base;
    // sortLinks can throw FormatError, which reaches the caller.
    sortLinks(links);
    QStringList blocks;
    if (!base.isEmpty())
        blocks.append(base);
    for (const Json *link : links) {
        const std::optional<QString> typeId = textOf(*link, "behaviourTypeId");
        // Links with no type id or an id with no behaviour-type row are skipped.
        const Json *type = typeId ? firstBehaviourType(rows.tables, *typeId) : nullptr;
        if (!type)
            continue;
        const QString heading = RuleComponents::cleanedColumn(*type, "name");
        const QString body = behaviourTypeDescription(rows.tables, typeId);
        // A type whose name and fields are all empty adds no block.
        if (heading.isEmpty() && body.isEmpty())
            continue;
        QStringList lines;
        if (!heading.isEmpty())
            lines.append(u"**"_qs + heading + u"**"_qs);
        if (!body.isEmpty())
            lines.append(body);
        // Heading and body are joined by one newline and blocks by a blank line: base "B" with
        // heading "H" and body "**Effect:** X" gives "B\n\n**H**\n**Effect:** X".
        blocks.append(lines.join(u'\n'));
    }
    return blocks.join(u"\n\n"_qs);
}

} // namespace kestrine::ArmyRuleBuilding
