#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace kestrine {

// The body of a card while it opens or closes: it shows the top of its content (the body
// itself, or a picture of the body that is going away) and its height follows the animation.
// The animation runs from the moment it is made; it is the card's to remove it when it ends.
class CardExpansion final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;

    // Reveals content from nothing to its full height. The gap is the layout's spacing before the
    // body, which grows and shrinks with it.
    CardExpansion(QWidget *content, int gap, QWidget *parent);
    // Hides a picture of a closed body from its full height to nothing.
    CardExpansion(const QPixmap &closing, int gap, QWidget *parent);

    [[nodiscard]] QVariantAnimation *animation() const { return _animation; }
    [[nodiscard]] QWidget *content() const { return _content; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _start(double from, double to);
    void _show(double share);
    [[nodiscard]] int _fullHeight(int width) const;
    void _placeContent();

    QPointer<QWidget> _content;
    QPixmap _closing;
    int _gap = 0;
    // The share of the full height shown.
    double _shown = 0;
    QVariantAnimation *_animation = nullptr;
};

} // namespace kestrine
