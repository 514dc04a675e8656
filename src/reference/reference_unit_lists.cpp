/*
 * Supplies the filters and orderings that the unit lists apply to datasheet rows. Publication rows
 * are indexed by id, so a datasheet's publication can be checked against fixed excluded ids or a
 * box-set name. Units are reordered so legends come last. Publication names and conditional
 * keyword rows are reduced to what the faction and keyword look-ups compare.
 */
#include "reference/reference_unit_lists.h"

#include "foundation/pattern.h"
#include "reference/reference_tables.h"

#include <QRegularExpression>

namespace kestrine::ReferenceUnitLists {

bool isExcludedPublication(const std::optional<std::string> &publicationId)
{
    // A datasheet without a publication id is never excluded here.
    return publicationId && (*publicationId == "vUMAdjkfDBc" || *publicationId == "Cw8Q6-20t5I");
}

bool isBoxSetPublication(const Json &publication)
{
    // A publication with no name gives empty text and is not a box set.
    const QString name = ReferenceTables::textOf(publication, "name").value_or(QString()).toLower();
    return name.contains(QLatin1String("combat patrol")) || name.contains(QLatin1String("boarding action"));
}

RowsById firstRowsById(const Json &rows, const char *column)
{
    RowsById byId;
    for (const Json &row : rows) {
        if (std::optional<std::string> id = ReferenceIds::idText(row, column))
            byId.emplace(std::move(*id), &row);
    }
    return byId;
}

bool belongsToBoxSet(const Json &datasheet, const RowsById &publications)
{
    const std::optional<std::string> id = ReferenceIds::idText(datasheet, "publicationId");
    if (!id)
        return false;
    const auto found = publications.find(*id);
    return found != publications.end() && isBoxSetPublication(*found->second);
}

QList<Unit> currentBeforeLegends(const QList<Unit> &units)
{
    QList<Unit> ordered;
    ordered.reserve(units.size());
    for (const Unit &unit : units) {
        if (!unit.isLegends())
            ordered.append(unit);
    }
    for (const Unit &unit : units) {
        if (unit.isLegends())
            ordered.append(unit);
    }
    return ordered;
}

QString stripPublicationPrefix(const QString &name)
{
    // Compiled once per thread. "Index: Alpha" and "CODEX SUPPLEMENT : Alpha" both give "Alpha".
    thread_local const QRegularExpression prefix =
        compilePattern(u"^(?:codex supplement|codex|index)\\s*:\\s*", QRegularExpression::CaseInsensitiveOption);
    QString stripped = name;
    stripped.remove(prefix);
    return trimWhiteSpace(stripped);
}

bool isUngatedConditionalKeyword(const Json &row)
{
    if (!row.is_object())
        return false;
    for (auto it = row.begin(); it != row.end(); ++it) {
        // rfind at position 0 is a prefix test: only columns whose names start with "required" are
        // checked.
        if (it.key().rfind("required", 0) != 0)
            continue;
        // Null, empty or absent requirement values leave the row ungated. A row with no "required"
        // columns at all counts as ungated, while a non-object row does not.
        if (!ReferenceTables::textOf(it.value()).value_or(QString()).isEmpty())
            return false;
    }
    return true;
}

} // namespace kestrine::ReferenceUnitLists
