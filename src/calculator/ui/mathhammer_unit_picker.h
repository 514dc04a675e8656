#pragma once

#include "calculator/mathhammer_unit_pick.h"

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QListWidget;

namespace kestrine {

using SelectionCost = std::function<int(const Selection &)>;

// The unit picker sheet: "Search Reference…" when offered, then each side's units under its
// title with their points. Closes with the tapped unit or the reference pick.
class MathhammerUnitPicker final : public QDialog
{
public:
    MathhammerUnitPicker(const std::vector<MathhammerUnitSection> &sections, const QString &title, bool offerReference,
                         const SelectionCost &cost, QWidget *parent = nullptr);

    [[nodiscard]] const std::optional<MathhammerUnitPick> &pick() const { return _pick; }
    [[nodiscard]] QListWidget *list() const { return _list; }
    // Taps the row of the unit with that name; false when no row shows it.
    bool chooseUnit(const QString &name);
    void chooseReference();

private:
    std::vector<MathhammerAttacker> _rows;
    std::optional<MathhammerUnitPick> _pick;
    QListWidget *_list;
};

// Shows the picker over the context's window; nothing when dismissed.
QCoro::Task<std::optional<MathhammerUnitPick>> showMathhammerUnitPicker(QWidget *context,
                                                                        std::vector<MathhammerUnitSection> sections,
                                                                        QString title, bool offerReference = true,
                                                                        SelectionCost cost = {});

} // namespace kestrine
