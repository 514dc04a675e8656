/*
 * Draws styled text runs with a private QTextDocument and takes part in layout as a
 * height-for-width widget. Also provides the helpers that turn a TextLook into a font, a style
 * sheet fragment or a plain label. The document is built from the runs at construction and rebuilt
 * on font or style changes. Its text width follows the widget width on resize and paint.
 * heightForWidth measures at another width and restores the previous one.
 */
#include "reference/ui/styled_text_view.h"

#include "uikit/app_colors.h"
#include "uikit/app_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

namespace kestrine {

namespace {

// Uses the app font family, with the size scaled by scaledFontSize; letter spacing is applied only
// when positive.
QFont fontFor(const TextLook &look)
{
    QFont font(appFontFamily());
    font.setPointSizeF(TextStyleHelpers::scaledFontSize(look.size));
    font.setWeight(QFont::Weight(look.weight));
    font.setItalic(look.italic);
    if (look.letterSpacing > 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, look.letterSpacing);
    return font;
}

// A run style can only make the look bolder or italic, never undo it. An invalid look colour falls
// back to the primary text colour.
QTextCharFormat formatFor(const TextLook &look, const std::optional<RunStyle> &style)
{
    QTextCharFormat format;
    QFont font = fontFor(look);
    if (style == RunStyle::bold)
        font.setWeight(QFont::Bold);
    if (style == RunStyle::italic)
        font.setItalic(true);
    format.setFont(font);
    format.setForeground(look.color.isValid() ? look.color : AppColors::primaryText());
    return format;
}

} // namespace

StyledTextView::StyledTextView(QList<StyledRun> runs, TextLook look, QWidget *parent)
    : QWidget(parent)
    , _runs(std::move(runs))
    , _look(std::move(look))
    , _document(std::make_unique<QTextDocument>())
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    buildDocument();
}

StyledTextView::~StyledTextView() = default;

void StyledTextView::buildDocument()
{
    _document->clear();
    _document->setDocumentMargin(0);
    QTextCursor cursor(_document.get());
    for (const StyledRun &run : _runs)
        cursor.insertText(run.text, formatFor(_look, run.style));
    // Before the first layout the width is 0. A text width of -1 turns wrapping off, so the
    // document reports its unwrapped size.
    _document->setTextWidth(width() > 0 ? width() : -1);
    updateGeometry();
    update();
}

QString StyledTextView::plainText() const
{
    return _document->toPlainText();
}

// The document is re-wrapped at the asked width and then restored, so painting state is unchanged.
// The height is rounded up; for example, 37.2 becomes 38.
int StyledTextView::heightForWidth(int width) const
{
    const double before = _document->textWidth();
    _document->setTextWidth(width);
    const int height = int(std::ceil(_document->size().height()));
    _document->setTextWidth(before);
    return height;
}

QSize StyledTextView::sizeHint() const
{
    // The ideal width is capped at 600, so long text asks for at most 600 pixels and wraps. The
    // width passed to heightForWidth is at least 1.
    const double ideal = std::min(_document->idealWidth(), 600.0);
    const int w = int(std::ceil(ideal));
    return {w, heightForWidth(std::max(w, 1))};
}

QSize StyledTextView::minimumSizeHint() const
{
    // One line: the layout asks heightForWidth for the height at the width it gives.
    return {20, heightForWidth(QWIDGETSIZE_MAX)};
}

void StyledTextView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    _document->setTextWidth(width());
    _document->drawContents(&painter);
}

void StyledTextView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _document->setTextWidth(width());
    // The layout is asked again only when the new width needs a different height, which avoids a
    // needless relayout at the same height.
    if (height() != heightForWidth(width()))
        updateGeometry();
}

void StyledTextView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Fonts are baked into the document's character formats, so they must be rebuilt for a font or
    // style change to show.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        buildDocument();
}

// The same look as a style sheet fragment, for widgets styled with sheets. Letter spacing is added
// in pixels only when positive.
QString lookStyle(const TextLook &look)
{
    TextStyleHelpers::TextStyle style;
    style.fontSize = look.size;
    style.fontWeight = look.weight;
    if (look.italic)
        style.fontStyle = QFont::StyleItalic;
    QString sheet = TextStyleHelpers::textStyle(look.color.isValid() ? look.color : AppColors::primaryText(), style)
                    + QLatin1Char(';');
    if (look.letterSpacing > 0)
        sheet += QStringLiteral(" letter-spacing: %1px;").arg(look.letterSpacing);
    return sheet;
}

// Plain text format shows markup characters literally instead of reading them.
QLabel *plainLabel(const QString &text, const TextLook &look, QWidget *parent, bool wrap)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wrap);
    // Font and palette rather than a style sheet: long lists build hundreds of these.
    label->setFont(fontFor(look));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, look.color.isValid() ? look.color : AppColors::primaryText());
    label->setPalette(palette);
    return label;
}

} // namespace kestrine
