#pragma once

#include "export/army_summary.h"

#include "gamedata/army_list.h"

#include <QDialog>

namespace kestrine {

// The army summary as a share card, copied as text or as a PNG image from the dialog's buttons.
class ArmySummaryShareDialog final : public QDialog
{
    Q_OBJECT
public:
    ArmySummaryShareDialog(const ArmyList &list, ArmySummaryData data, QWidget *parent = nullptr);

    // The captured part of the dialog.
    [[nodiscard]] QWidget *card() const { return _card; }

private:
    QWidget *_card = nullptr;
};

// Opens the dialog and returns at once.
void showArmySummaryShareDialog(QWidget *context, const ArmyList &list, const ArmySummaryData &data);

} // namespace kestrine
