#pragma once

#include "foundation/text_utils.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <memory>

class QLabel;
class QTextDocument;

namespace kestrine {

// The base look of a text: size in points before the user's text scale, colour and weight.
struct TextLook
{
    double size = 14;
    QColor color;
    int weight = QFont::Normal;
    bool italic = false;
    double letterSpacing = 0;
};

// Styled runs drawn as written: every run is inserted as plain text with a character format, so
// no markup of the text is ever read. Wraps to its width.
class StyledTextView final : public QWidget
{
    Q_OBJECT

public:
    StyledTextView(QList<StyledRun> runs, TextLook look, QWidget *parent = nullptr);
    ~StyledTextView() override;

    // The text as the reader sees it.
    [[nodiscard]] QString plainText() const;
    [[nodiscard]] const QList<StyledRun> &runs() const { return _runs; }
    [[nodiscard]] const TextLook &look() const { return _look; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildDocument();

    QList<StyledRun> _runs;
    TextLook _look;
    std::unique_ptr<QTextDocument> _document;
};

// One line of plain text in a look (Qt::PlainText), optionally wrapping.
[[nodiscard]] QLabel *plainLabel(const QString &text, const TextLook &look, QWidget *parent = nullptr,
                                 bool wrap = true);

// The style sheet fragment of a look (colour, scaled size, weight, italics).
[[nodiscard]] QString lookStyle(const TextLook &look);

} // namespace kestrine
