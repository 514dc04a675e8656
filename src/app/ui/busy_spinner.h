#pragma once

#include "foundation/clock.h"

#include <QWidget>

namespace kestrine {

// An indeterminate progress spinner: a turning arc in the accent colour.
class BusySpinner final : public QWidget
{
public:
    explicit BusySpinner(int size = 36, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    ClockTimer _timer;
    int _angle = 0;
};

} // namespace kestrine
