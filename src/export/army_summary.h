#pragma once

#include "gamedata/selection.h"

#include <QString>
#include <QStringList>

namespace kestrine {

// One row of a summary table.
struct SummaryRowData
{
    QString name;
    QString unitName;
    qint64 count = 1;
    QStringList values;
    QString keywords;

    // name::values joined by "::"::keywords; equal signatures are the same row.
    [[nodiscard]] QString signature() const;
};

// The rows and abilities of one unit block of the roster PDF.
struct UnitSummaryData
{
    std::vector<SummaryRowData> unitRows;
    std::vector<SummaryRowData> weaponRows;
    ProfileList abilities;
    bool showProfileColumn = false;
};

// The three tables of a list's army summary.
struct ArmySummaryData
{
    std::vector<SummaryRowData> units;
    std::vector<SummaryRowData> ranged;
    std::vector<SummaryRowData> melee;
};

// Statistic and weapon rows of lists and unit blocks, and the cleaning both PDFs use. Pure.
namespace ArmySummary {

[[nodiscard]] ArmySummaryData buildArmySummaryData(const SelectionList &selections);
// The unit first, then the units attached to it.
[[nodiscard]] UnitSummaryData buildUnitSummaryData(const SelectionList &selections);
[[nodiscard]] QString cleanSummaryValue(const QString &text);
[[nodiscard]] QString cleanSummaryDescription(const QString &text);
// The identity of a selection subtree by entries, numbers, types and costs.
[[nodiscard]] QString selectionContentSignature(const Selection &selection);
[[nodiscard]] QString buildArmySummaryText(const QString &title, const ArmySummaryData &data);

} // namespace ArmySummary

} // namespace kestrine
