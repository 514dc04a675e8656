#pragma once

#include "gamedata/selection.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class ArmyList;

// One pool of a model stack: the picks that share a pool key and what each model carries of them.
// A detached view: changing its rows changes nothing until the slots are stored.
struct LoadoutSlot final
{
    QString key;
    SelectionList picks;
    // One row per model, in model order; each row holds item keys in ascending order.
    std::vector<QStringList> rows;

    // The group id of a "g:" pool, else absent.
    [[nodiscard]] std::optional<QString> groupId() const;
    // "-" for an empty row, else "<n>x <name>" or "<name>" per distinct item, joined by " + ".
    [[nodiscard]] QString cellLabel(int modelIndex) const;
};

// Decides which model of a stack carries which of the picks that are not shared evenly, keeps the
// decision in the stack's `loadout` attribute ("<pool>=<row>|<row>;..." with rows of "+"-joined
// item keys) and reflows it when counts change. Changes nothing but that attribute, except the
// materialising calls, which work on copies.
class ModelLoadoutArrangement final
{
public:
    ModelLoadoutArrangement() = delete;

    // Item keys per model for each pool key.
    using ModelRows = QHash<QString, QStringList>;

    [[nodiscard]] static bool isStack(const Selection &selection);
    [[nodiscard]] static bool isArranged(const Selection &selection);
    [[nodiscard]] static bool hasChoices(const Selection &selection);
    [[nodiscard]] static QString itemKey(const Selection &pick);

    [[nodiscard]] static std::vector<LoadoutSlot> slots(const Selection &selection);
    // One map per model; false, with nothing changed, unless the maps match the pools exactly.
    static bool applyRows(Selection &stack, const std::vector<ModelRows> &models);
    static void swap(Selection &stack, const QString &poolKey, int a, int b);
    // Places the odd loadouts of different pools on different models as far as possible.
    static void spread(Selection &stack);
    // Places the odd loadouts of every pool on the first models.
    static void concentrate(Selection &stack);

    // The selections that replace an arranged stack, one per distinct loadout; absent when there
    // is nothing to split.
    [[nodiscard]] static std::optional<SelectionList> materialize(const Selection &stack);
    // The list itself when nothing in it is arranged, otherwise a copy with every arranged stack
    // split and no `loadout` left anywhere.
    [[nodiscard]] static std::shared_ptr<ArmyList> materializeList(const std::shared_ptr<ArmyList> &list);

private:
    struct Pool
    {
        QString key;
        SelectionList picks;
    };

    static std::vector<Pool> _pools(const Selection &stack);
    static QHash<QString, std::vector<QStringList>> _parse(const std::optional<QString> &attribute);
    static std::vector<QStringList> _reflow(const SelectionList &picks, qint64 modelCount,
                                            const std::vector<QStringList> *stored);
    static void _store(Selection &stack, const std::vector<LoadoutSlot> &slots);
    // Indexes of the non-standard rows, rarest signature first.
    static std::vector<int> _specials(const LoadoutSlot &slot);
    static void _materializeChildren(SelectionList &selections);
};

} // namespace kestrine
