/*
 * Builds a modal dialog that shows one share card and a row of icon buttons under it. The card is
 * a fixed-size frame inside a scroll area that does not resize it, so it keeps its own size.
 * Callers fill `column()`, call `fitCard()` once the content is in, and add buttons with
 * `addAction`; `exportImage` then captures the card. `reject()` is emptied, so `addCloseAction`,
 * which calls `accept()`, is the way out that this code provides. The static helpers build labels
 * in the card's colours for callers to put in the column.
 */
#include "calculator/ui/mathhammer_share_dialog.h"

#include "calculator/ui/calculator_style.h"

#include "export/ui/shareable_export.h"
#include "foundation/app_snackbar.h"
#include "uikit/app_colors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

using calculator_style::css;

MathhammerShareDialog::MathhammerShareDialog(QWidget *context)
    : QDialog(context ? context->window() : nullptr)
{
    setObjectName(QStringLiteral("mathhammerShareDialog"));
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog#mathhammerShareDialog { background: %1; }").arg(css(AppColors::cardBackground())));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not resizable: the scroll area keeps the card at the size `fitCard` gives it instead of
    // stretching it to the viewport, so the captured image has the card's own size.
    scroll->setWidgetResizable(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, #qt_scrollarea_viewport { background: %1; border: none; }")
                              .arg(css(AppColors::cardBackground())));
    // Created without a parent; `setWidget` below hands it to the scroll area.
    _card = new QFrame;
    _card->setObjectName(QStringLiteral("shareCard"));
    // Whatever minimum width these constraints set becomes the card's width in `fitCard`.
    ShareableExport::shareCardConstraints(context).applyTo(_card);
    _card->setStyleSheet(QStringLiteral("QFrame#shareCard { background: %1; border-radius: 18px; }")
                             .arg(css(AppColors::rosterEditorBackground())));
    _column = new QVBoxLayout(_card);
    _column->setContentsMargins(16, 16, 16, 16);
    _column->setSpacing(0);
    scroll->setWidget(_card);
    outer->addWidget(scroll, 1);
    _actions = new QHBoxLayout;
    _actions->setContentsMargins(8, 4, 8, 8);
    // The stretch goes in first, so every button added later sits at the right end of the row.
    _actions->addStretch(1);
    outer->addLayout(_actions);
}

QToolButton *MathhammerShareDialog::addAction(const QString &glyph, const QString &tooltip, std::function<void()> action)
{
    auto *button = new QToolButton(this);
    button->setText(glyph);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 14px; padding: 4px 10px; }")
                              .arg(css(AppColors::accentColor())));
    // The callable is moved into the slot and runs on each click; with `this` as context the
    // connection ends when the dialog is destroyed.
    connect(button, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
    _actions->addWidget(button);
    return button;
}

void MathhammerShareDialog::addCloseAction()
{
    // Closes through `accept()` because `reject()` is overridden to do nothing.
    addAction(QStringLiteral("✕ Close"), QStringLiteral("Close"), [this] { accept(); });
}

void MathhammerShareDialog::fitCard()
{
    // Wrapped cells need their height for the card's fixed width.
    _card->ensurePolished();
    // Measures at the minimum width. With wrapped labels the column's `heightForWidth(width)`
    // gives the true height, and without them the size hint's height is used. The height is then
    // fixed so later layout passes cannot shrink it.
    const int width = _card->minimumWidth();
    _card->resize(width, _column->hasHeightForWidth() ? _column->heightForWidth(width) : _column->sizeHint().height());
    _card->setFixedHeight(_card->height());
}

void MathhammerShareDialog::exportImage()
{
    const QByteArray png = ShareableExport::captureBoundaryPng(_card);
    // An empty byte array means the capture failed: the user sees an error and nothing is shared.
    if (png.isEmpty()) {
        AppSnackbar::error(QStringLiteral("Export Failed"), QStringLiteral("Could not generate the image."));
        return;
    }
    ShareableExport::shareOrCopyImage(png);
}

QLabel *MathhammerShareDialog::cardText(const QString &text, int size, bool bold, bool secondary, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text format keeps any markup-like characters in the text from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Colour comes from the secondary or primary text palette, and weight is 700 when bold,
    // otherwise 400.
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
                             .arg(css(secondary ? AppColors::secondaryText() : AppColors::primaryText()))
                             .arg(size)
                             .arg(bold ? 700 : 400));
    return label;
}

QLabel *MathhammerShareDialog::cardChip(const QString &text, QWidget *parent)
{
    auto *chip = new QLabel(text, parent);
    chip->setTextFormat(Qt::PlainText);
    chip->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; background: %2; border-radius: 12px; padding: 3px 10px;")
                            .arg(css(AppColors::primaryText()), css(AppColors::secondaryCardBackground())));
    return chip;
}

void MathhammerShareDialog::placeOver(QWidget *context)
{
    // With no context or window the current geometry stays.
    const QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return;
    const QRect area = window->geometry();
    // `adjusted` insets each edge: a window at (0,0) sized 400×800 gives (4,24) sized 392×752.
    setGeometry(area.adjusted(4, 24, -4, -24));
}

void MathhammerShareDialog::reject()
{
    // Escape and a tap beside the dialog do not close it.
}

} // namespace kestrine
