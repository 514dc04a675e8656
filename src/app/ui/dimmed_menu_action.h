#pragma once

#include <QWidgetAction>

namespace kestrine {

// A menu entry whose text is drawn at a reduced opacity in the menu's own style; hovering,
// clicking and the keyboard choose it like any other entry.
class DimmedMenuAction final : public QWidgetAction
{
    Q_OBJECT
public:
    DimmedMenuAction(const QString &text, qreal opacity, QObject *parent);

    [[nodiscard]] qreal opacity() const { return _opacity; }

protected:
    QWidget *createWidget(QWidget *parent) override;

private:
    qreal _opacity;
};

} // namespace kestrine
