#pragma once

#include <QLabel>

namespace kestrine {

// One line of text that is cut with an ellipsis when the label is narrower than the text; it
// never makes its window wider. text() stays whole.
class ElidingLabel final : public QLabel
{
public:
    explicit ElidingLabel(const QString &text = {}, QWidget *parent = nullptr);

    [[nodiscard]] QSize minimumSizeHint() const override;
    // The text as drawn at the current width.
    [[nodiscard]] QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kestrine
