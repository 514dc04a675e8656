#pragma once

#include "gamedata/selection.h"

#include <QDialog>

#include <functional>

namespace kestrine {

// "Kill which unit?": one row per living member of a group and "Kill all", at the foot of the
// window. A row closes the sheet before its action runs; dismissing changes nothing.
class KillSheet final : public QDialog
{
    Q_OBJECT
public:
    KillSheet(const SelectionList &members, std::function<void(const SelectionPtr &)> killOne,
              std::function<void()> killAll, QWidget *parent);

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace kestrine
