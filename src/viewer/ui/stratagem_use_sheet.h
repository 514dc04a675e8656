#pragma once

#include <QDialog>

#include <functional>

namespace kestrine {

// "Use stratagem": the name, the cost against the side's command points and "Confirm" (or "Log
// anyway" when the points are too few), at the foot of the window. Confirming closes the sheet
// before onConfirm runs; "Cancel" and dismissing change nothing.
class StratagemUseSheet final : public QDialog
{
    Q_OBJECT
public:
    StratagemUseSheet(const QString &name, int cost, int available, bool isOpponent, std::function<void()> onConfirm,
                      QWidget *parent);

    // "<cost> CP   (you have <points> CP)", or "(opponent has ...)" on the opponent's side.
    [[nodiscard]] static QString costLine(int cost, int available, bool isOpponent);

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace kestrine
