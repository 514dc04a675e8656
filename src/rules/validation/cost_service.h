#pragma once

#include "gamedata/common_elements.h"

#include <QString>

#include <optional>

namespace kestrine {

class ArmyList;
class Selection;
struct ArmyListMetadata;
struct Force;
struct SelectionEntry;

// Sums the points, Crusade points and detachment points that the selections of a roster carry and
// writes the short cost labels of units, category headings, catalogue entries and lists. Keeps no
// state and caches nothing: every call walks the tree again. One instance per process.
class CostService final
{
public:
    static const CostService &instance();

    // Subtree sums: each selection's matching costs times max(1, number), plus its children's.
    [[nodiscard]] qint64 calculateSelectionPoints(const Selection &selection) const;
    [[nodiscard]] qint64 calculateSelectionCrusadePoints(const Selection &selection) const;
    [[nodiscard]] qint64 calculateSelectionDetachmentPoints(const Selection &selection) const;
    // The sum when the selection is deployed, else 0.
    [[nodiscard]] qint64 calculateDeployedSelectionPoints(const Selection &selection) const;
    [[nodiscard]] qint64 calculateDeployedSelectionCrusadePoints(const Selection &selection) const;

    // Over the top-level selections of every force; the Crusade sums are 0 outside a Crusade list.
    [[nodiscard]] qint64 calculateTotalPoints(const ArmyList &list) const;
    [[nodiscard]] qint64 calculateTotalDetachmentPoints(const ArmyList &list) const;
    [[nodiscard]] qint64 calculateTotalCrusadePoints(const ArmyList &list) const;
    [[nodiscard]] qint64 calculateDeployedPoints(const ArmyList &list) const;
    [[nodiscard]] qint64 calculateDeployedCrusadePoints(const ArmyList &list) const;

    // Over the force's top-level selections whose primary category is the entry.
    [[nodiscard]] qint64 calculateCategoryPoints(const CategoryEntry &category, const Force &force) const;
    [[nodiscard]] qint64 calculateCategoryCrusadePoints(const CategoryEntry &category, const Force &force,
                                                        const ArmyList &list) const;

    // The first force was made from the Crusade force entry, or its name holds "Crusade".
    [[nodiscard]] bool isCrusadeForce(const ArmyList &list) const;
    // "Detachment Points" or "DP", case and surrounding white space ignored.
    [[nodiscard]] static bool isDetachmentPointsCostName(const std::optional<QString> &name);

    [[nodiscard]] QString getSelectionCostText(const Selection &selection, const ArmyList &list,
                                               bool includeDetachmentPoints = false) const;
    [[nodiscard]] QString getCategoryCostText(const CategoryEntry &category, const Force &force,
                                              const ArmyList &list) const;
    // The game data's value texts as written.
    [[nodiscard]] QString getSelectionEntryCostText(const SelectionEntry &entry, const ArmyList &list) const;
    [[nodiscard]] QString getTotalCostText(const ArmyList &list, bool includeDetachmentPoints = false) const;
    // "<points> pts" of the summary row.
    [[nodiscard]] QString getSimpleCostTextFromMetadata(const ArmyListMetadata &row) const;

    // A cost value text as a whole number: read as a real number (0 when unreadable) and rounded
    // half away from zero.
    [[nodiscard]] static qint64 costValue(const QString &text);

    static inline const QString crusadeForceEntryId = QStringLiteral("cac3-71d1-ea4b-795d");

private:
    CostService() = default;
};

} // namespace kestrine
