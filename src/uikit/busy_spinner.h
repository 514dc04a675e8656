#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace kestrine {

// An indeterminate progress spinner: a turning arc, in the accent colour unless another is given.
// It turns only while shown.
class BusySpinner final : public QWidget
{
public:
    explicit BusySpinner(int size = 36, QWidget *parent = nullptr);

    void setArcColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation _turn;
    std::optional<QColor> _arcColor;
};

} // namespace kestrine
