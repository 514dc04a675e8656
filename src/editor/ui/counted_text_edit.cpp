/*
 * Wraps a plain-text editor capped at maxLength characters, with a right-aligned "n/max" counter
 * beneath it. The constructor truncates the initial text and sizes the editor from visibleLines.
 * Every text change goes through enforceLimit, which cuts overflow and refreshes the counter.
 */
#include "editor/ui/counted_text_edit.h"

#include "uikit/app_colors.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

namespace kestrine {

CountedTextEdit::CountedTextEdit(const QString &text, int maxLength, int visibleLines, QWidget *parent)
    : QWidget(parent)
    , _maxLength(maxLength)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    _editor = new QPlainTextEdit(text.left(maxLength), this);
    const QFontMetrics metrics(_editor->font());
    // The document margin and frame count on both sides, so heights fit whole lines.
    const int margins = static_cast<int>(_editor->document()->documentMargin() * 2) + _editor->frameWidth() * 2;
    _editor->setMaximumHeight(metrics.lineSpacing() * visibleLines + margins);
    // The editor may shrink to at most three lines, or fewer when visibleLines is smaller.
    _editor->setMinimumHeight(metrics.lineSpacing() * std::min(visibleLines, 3) + margins);
    layout->addWidget(_editor);
    _counter = new QLabel(this);
    _counter->setAlignment(Qt::AlignRight);
    _counter->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(AppColors::secondaryText().name()));
    layout->addWidget(_counter);
    connect(_editor, &QPlainTextEdit::textChanged, this, &CountedTextEdit::enforceLimit);
    enforceLimit();
}

QString CountedTextEdit::text() const
{
    return _editor->toPlainText();
}

void CountedTextEdit::enforceLimit()
{
    const QString current = _editor->toPlainText();
    if (current.size() > _maxLength) {
        // Blocking signals keeps setPlainText from re-entering this slot through textChanged; the
        // cursor goes to the end after the reset.
        QSignalBlocker block(_editor);
        _editor->setPlainText(current.left(_maxLength));
        _editor->moveCursor(QTextCursor::End);
    }
    // The count is capped, so 130 typed characters under a 120 limit show "120/120".
    _counter->setText(QStringLiteral("%1/%2").arg(std::min<qsizetype>(current.size(), _maxLength)).arg(_maxLength));
}

} // namespace kestrine
