#pragma once

#include "export/army_summary.h"
#include "export/pdf_flow.h"

#include "gamedata/army_list.h"

#include <QSet>
#include <QStringList>

namespace kestrine {

// What the roster PDF needs beside the list.
struct RosterPdfInputs
{
    QStringList displayCategories;
    QSet<QString> coreRuleNames;
    QSet<QString> coreRuleIds;
    bool keepTogether = false;
};

// The roster PDF and the army summary PDF: the header line, then one block per unit group in
// export order (attached units of 11th-edition lists together, identical groups merged, rules
// the reader knows anyway by name only), or the summary's three tables.
namespace RosterPdf {

inline constexpr double kContentHeight = 777.8897637795275;

// Top-level selections in export order: by display category position, then name; without
// "Show/Hide Options" and, in Crusade lists, undeployed units.
[[nodiscard]] SelectionList collectSortedSelections(const ArmyList &list, const QStringList &displayCategories);
[[nodiscard]] bool isCoreRule(const QString &name, const QString &id, const QSet<QString> &coreRuleNames,
                              const QSet<QString> &coreRuleIds);
[[nodiscard]] std::vector<PdfBlock> buildContent(const ArmyList &list, const RosterPdfInputs &inputs,
                                                 const PdfFonts &fonts);
[[nodiscard]] QByteArray render(const ArmyList &list, const RosterPdfInputs &inputs);

[[nodiscard]] ArmySummaryData armySummaryData(const ArmyList &list, const QStringList &displayCategories);
[[nodiscard]] QByteArray renderArmySummary(const ArmyList &list, const ArmySummaryData &data);

// "<name> with blanks and path separators as _" + suffix.
[[nodiscard]] QString fileNameFor(const QString &listName, const QString &suffix);

} // namespace RosterPdf

} // namespace kestrine
