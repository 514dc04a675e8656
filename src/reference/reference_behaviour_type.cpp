/*
 * Finds the first behaviour_type row whose id text matches the given id and renders its filled
 * fields as bold-labelled paragraphs, in the fixed order of the fields table. Later rows with the
 * same id are never read. A missing id or missing tables returns the empty text before any lookup.
 */
#include "reference/reference_behaviour_type.h"

#include "reference/reference_ids.h"
#include "reference/reference_row_text.h"

namespace kestrine {

QString behaviourTypeDescription(const Json *tables, const std::optional<QString> &behaviourTypeId)
{
    if (!behaviourTypeId || !tables)
        return {};
    // The pair order sets the paragraph order. A row with only afterMoving and effect filled gives
    // the Effect paragraph first, whatever the row's own key order.
    static const std::pair<const char *, const char *> fields[] = {
        {"eligibleIf", "Eligible if"},         {"setupDistance", "Set-up distance"},
        {"maximumDistance", "Maximum distance"}, {"effect", "Effect"},
        {"beforeMoving", "Before moving"},     {"whileMoving", "While moving"},
        {"afterMoving", "After moving"},       {"beforeShooting", "Before shooting"},
        {"whileShooting", "While shooting"},   {"afterShooting", "After shooting"},
        {"beforeFighting", "Before fighting"}, {"whileFighting", "While fighting"},
        {"afterFighting", "After fighting"}};
    const std::string id = behaviourTypeId->toStdString();
    for (const Json &row : ReferenceTables::rows(tables, "behaviour_type")) {
        if (!ReferenceIds::hasIdText(row, "id", id))
            continue;
        QStringList paragraphs;
        for (const auto &[column, label] : fields) {
            const QString value = ReferenceRows::cleanCell(row, column);
            if (!value.isEmpty())
                paragraphs.append(QStringLiteral("**") + QLatin1String(label) + QStringLiteral(":** ") + value);
        }
        return paragraphs.join(QStringLiteral("\n\n"));
    }
    return {};
}

} // namespace kestrine
