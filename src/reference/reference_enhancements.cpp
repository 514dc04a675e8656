// Enhancements of a detachment with their rules text, weapons and attach groups, and the light
// index of every enhancement with its detachment.
#include "reference/stratagem_service.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "reference/enhancement_reference_details.h"
#include "reference/reference_ids.h"
#include "reference/reference_log.h"
#include "reference/reference_text_normalizer.h"
#include "reference/rule_components.h"

#include <QSet>

#include <algorithm>

namespace kestrine {

namespace {

using ReferenceTables::rows;
using ReferenceTables::textOf;
using ReferenceTables::valueOf;
using RuleComponents::cleanedColumn;

const QString kTag = QStringLiteral("[StratagemService] ");
// Only rule container components of these types feed an enhancement's description, and rows of any
// other type in that table are passed over.
const QStringList kEnhancementComponentTypes{QStringLiteral("text"), QStringLiteral("header"),
                                             QStringLiteral("accordion"), QStringLiteral("image"),
                                             QStringLiteral("triggerEffectAccordion")};

QString cleanText(const std::optional<QString> &text)
{
    return cleanReferenceText(text);
}

// A row is Combat Patrol only when the flag is a JSON boolean true, so a missing column, the text
// "true" or a number all count as not Combat Patrol.
bool isCombatPatrol(const Json &row)
{
    const Json &flag = valueOf(row, "isCombatPatrol");
    return flag.is_boolean() && flag.get<bool>();
}

// Reads basePointsCost through its text form, so 25 or "25" gives 25, while a missing column or
// text such as "25pts" gives none rather than 0.
std::optional<int> basePoints(const Json &row)
{
    const std::optional<QString> text = textOf(row, "basePointsCost");
    bool ok = false;
    // ok stays false when the column is absent, so this 0 is never returned.
    const int points = text ? text->toInt(&ok) : 0;
    return ok ? std::optional<int>(points) : std::nullopt;
}

bool hasText(const std::optional<QString> &text)
{
    // Absent and empty text are treated alike as no text.
    return text && !text->isEmpty();
}

// The ids (as text) of the rows of a table whose column (as text) is the id.
QSet<QString> idsOfRowsWith(const Json *tables, const char *table, const char *column, const QString &id)
{
    // Rows with no id of their own are skipped even when their column matches, and the match is as
    // text, so a stored 12 matches the id "12".
    QSet<QString> ids;
    for (const Json &row : rows(tables, table)) {
        const std::optional<QString> own = textOf(row, "id");
        if (own && ReferenceIds::sameAsText(valueOf(row, column), id))
            ids.insert(*own);
    }
    return ids;
}

// The rows of a table whose column (as text) is among the ids, optionally of the given types.
RuleComponents::Rows rowsLinkedTo(const Json *tables, const char *table, const char *column, const QSet<QString> &ids,
                                  const QStringList &types = {})
{
    RuleComponents::Rows found;
    for (const Json &row : rows(tables, table)) {
        const std::optional<QString> owner = textOf(row, column);
        // A row whose column is absent never matches, an empty type list accepts every type, and a
        // row with no type is compared as the empty text.
        if (owner && ids.contains(*owner)
            && (types.isEmpty() || types.contains(textOf(row, "type").value_or(QString()))))
            found.append(&row);
    }
    // The pieces are sorted by display order, so the description text follows that order and not
    // the table order.
    RuleComponents::sortByDisplayOrder(found);
    return found;
}

// Rule components, else detail bullets, else the row's own rules and description texts.
std::optional<QString> enhancementDescription(const Json *tables, const Json &row, const std::optional<QString> &id)
{
    // Tries three sources in turn: the rule components linked through enhancement_rule, then the
    // bullets linked through detachment_detail, then the row's own rules and then its description
    // column.
    std::optional<QString> description;
    if (id) {
        const QSet<QString> rules = idsOfRowsWith(tables, "enhancement_rule", "enhancementId", *id);
        if (!rules.isEmpty()) {
            const RuleComponents::Rows components = rowsLinkedTo(tables, "rule_container_component", "enhancementRuleId",
                                                                 rules, kEnhancementComponentTypes);
            if (!components.isEmpty())
                description = RuleComponents::buildDescriptionFromComponents(components);
        }
        // This is also reached when components existed but built an empty text.
        if (!hasText(description)) {
            const QSet<QString> details = idsOfRowsWith(tables, "detachment_detail", "enhancementId", *id);
            const RuleComponents::Rows bullets =
                details.isEmpty() ? RuleComponents::Rows()
                                  : rowsLinkedTo(tables, "detachment_detail_bullet_point", "detachmentDetailId", details);
            if (!bullets.isEmpty()) {
                QStringList texts;
                for (const Json *bullet : bullets) {
                    const QString text = cleanedColumn(*bullet, "text");
                    if (!text.isEmpty())
                        texts.append(text);
                }
                // If every bullet cleans to empty, the result is the empty text, which hasText
                // treats as none, so the row's own columns are still tried.
                description = texts.join(u'\n');
            }
        }
    }
    // These fallbacks also run when the row has no id.
    if (!hasText(description) && hasText(textOf(row, "rules")))
        description = cleanedColumn(row, "rules");
    if (!hasText(description) && hasText(textOf(row, "description")))
        description = cleanedColumn(row, "description");
    return description;
}

Enhancement enhancementOf(const Json *tables, const Json &row, const QString &detachmentId)
{
    const std::optional<QString> id = textOf(row, "id");
    // A missing description is only logged, and the enhancement is still returned with that
    // description.
    std::optional<QString> description = enhancementDescription(tables, row, id);
    if (!hasText(description))
        LoggingService::warning(kTag + QStringLiteral("No description found for enhancement ")
                                + textOf(row, "name").value_or(u"null"_qs) + QStringLiteral(" (ID: ")
                                + id.value_or(u"null"_qs) + u')');
    // An absent id becomes the empty text, both as the record's id and as the key for its weapons
    // and attach groups.
    const QString eid = id.value_or(QString());
    return Enhancement{eid,
                       cleanedColumn(row, "name"),
                       detachmentId,
                       std::move(description),
                       basePoints(row),
                       EnhancementReferenceDetails::weapons(tables, eid, cleanText),
                       EnhancementReferenceDetails::attachGroups(tables, eid, cleanText),
                       row};
}

// By name, in code-unit order.
void sortByName(QList<Enhancement> &enhancements)
{
    // The stable sort keeps table order among equal names, and QString's < compares UTF-16 code
    // units, so "Zeal" sorts before "armour".
    std::stable_sort(enhancements.begin(), enhancements.end(),
                     [](const Enhancement &a, const Enhancement &b) { return a.name < b.name; });
}

// Lists the table keys that contain the given part for the warning, for example
// "[enhancement_rule]" when only that table matched.
QString keysContaining(const Json &tables, const QString &part)
{
    QStringList keys;
    for (auto entry = tables.begin(); entry != tables.end(); ++entry) {
        const QString key = QString::fromStdString(entry.key());
        if (key.contains(part))
            keys.append(key);
    }
    return u'[' + keys.join(u", "_qs) + u']';
}

} // namespace

// Loads the tables, resolves the detachment by name, then keeps the enhancements whose
// detachmentId matches it as text and that are not Combat Patrol, sorted by name. Every failure
// gives an empty list after a warning.
QCoro::Task<QList<Enhancement>> StratagemService::getEnhancementsByDetachment(QString detachmentName)
{
    try {
        const TableMap tables = co_await loadedTables();
        const auto table = tables->find("enhancement");
        // A missing table and a table that is not an array both count as no data.
        if (table == tables->end() || !table->is_array()) {
            LoggingService::warning(kTag + QStringLiteral("No enhancement data found. Available keys: ")
                                    + keysContaining(*tables, QStringLiteral("enhancement")));
            co_return QList<Enhancement>{};
        }
        referenceDebug(kTag + QStringLiteral("Found %1 total enhancements").arg(table->size()));
        const Json *detachment = findDetachmentByName(detachmentName);
        if (!detachment) {
            LoggingService::warning(kTag + QStringLiteral("Detachment \"") + detachmentName + QStringLiteral("\" not found"));
            co_return QList<Enhancement>{};
        }
        const std::optional<QString> detachmentId = textOf(*detachment, "id");
        if (!detachmentId) {
            LoggingService::warning(kTag + QStringLiteral("Detachment has no ID"));
            co_return QList<Enhancement>{};
        }
        QList<Enhancement> enhancements;
        for (const Json &row : *table) {
            // The comparison is as text, so a detachmentId stored as the number 12 matches the id
            // "12".
            if (ReferenceIds::sameAsText(valueOf(row, "detachmentId"), *detachmentId) && !isCombatPatrol(row))
                enhancements.append(enhancementOf(tables.get(), row, *detachmentId));
        }
        sortByName(enhancements);
        co_return enhancements;
    } catch (const std::exception &error) {
        LoggingService::error(kTag + QStringLiteral("Error loading enhancements by detachment: ") + errorText(error));
    }
    co_return QList<Enhancement>{};
}

// Builds a light search index of enhancements paired with their detachment's name. Descriptions
// are left out, and weapons and attach groups are left empty.
QCoro::Task<RecordPairs<Enhancement>> StratagemService::getAllEnhancementsWithDetachments()
{
    try {
        const TableMap tables = co_await loadedTables();
        // Maps a detachment id to its cleaned name, only for rows that have both; a later row with
        // the same id replaces the earlier one.
        QHash<QString, QString> detachmentNames;
        for (const Json &row : rows(tables, "detachment")) {
            const std::optional<QString> id = textOf(row, "id");
            if (id && textOf(row, "name"))
                detachmentNames.insert(*id, cleanedColumn(row, "name"));
        }
        RecordPairs<Enhancement> index;
        for (const Json &row : rows(tables, "enhancement")) {
            if (isCombatPatrol(row))
                continue;
            const std::optional<QString> detachmentId = textOf(row, "detachmentId");
            const QString detachment = detachmentId ? detachmentNames.value(*detachmentId) : QString();
            // Skips enhancements whose detachment is unknown or has an empty cleaned name, and
            // those whose detachment name contains "Combat Patrol" even when the enhancement's own
            // flag is not set; this check is case-sensitive.
            if (detachment.isEmpty() || detachment.contains(u"Combat Patrol"))
                continue;
            const QString name = cleanedColumn(row, "name");
            // Enhancements without a name are left out of the index.
            if (name.isEmpty())
                continue;
            // The second member of each pair is the detachment's display name.
            index.append({Enhancement{textOf(row, "id").value_or(QString()), name, detachmentId.value_or(QString()),
                                      std::nullopt, basePoints(row), {}, {}, row},
                          detachment});
        }
        referenceDebug(kTag + QStringLiteral("Built enhancement search index: %1 entries").arg(index.size()));
        co_return index;
    } catch (const std::exception &error) {
        LoggingService::error(kTag + QStringLiteral("Error building enhancement search index: ") + errorText(error));
    }
    co_return RecordPairs<Enhancement>{};
}

} // namespace kestrine
