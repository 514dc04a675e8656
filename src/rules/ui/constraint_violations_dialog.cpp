/*
 * Builds a modal dialog that lists constraint violation messages as bulleted plain-text lines in a
 * frameless scroll area, under a bold heading that repeats the window title. Messages that isShown
 * rejects get no line, so shownLines, which reads the labels back from the inner layout, returns
 * only the kept ones. showConstraintViolationsDialog creates the dialog on the heap, opens it
 * without blocking and lets it delete itself when closed.
 */
#include "rules/ui/constraint_violations_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrine {

ConstraintViolationsDialog::ConstraintViolationsDialog(const QStringList &messages, QWidget *parent)
    : QDialog(parent)
{
    const QString title = tr("Constraint Violations");
    setWindowTitle(title);
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(title, this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    auto *body = new QWidget;
    _lines = new QVBoxLayout(body);
    _lines->setContentsMargins(0, 0, 0, 0);
    for (const QString &message : messages) {
        if (!isShown(message))
            continue;
        // Plain-text format stops message text that contains characters such as '<' from being
        // read as rich text.
        auto *line = new QLabel(u"• "_qs + message, body);
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        _lines->addWidget(line);
    }
    // The trailing stretch keeps a short list packed at the top of the scroll area. It holds no
    // widget, so shownLines skips it.
    _lines->addStretch();
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    layout->addWidget(scroll);

    auto *buttons = new QDialogButtonBox(this);
    _close = buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(_close, &QPushButton::clicked, this, &QDialog::reject);
    resize(480, 360);
}

bool ConstraintViolationsDialog::isShown(const QString &message)
{
    // Trimming first means a message with trailing white space still matches and is hidden.
    return !message.trimmed().endsWith(u"Warlord > Warlord: requires min of 1, but has 0");
}

QStringList ConstraintViolationsDialog::shownLines() const
{
    QStringList lines;
    for (int i = 0; i < _lines->count(); ++i) {
        if (const auto *label = qobject_cast<QLabel *>(_lines->itemAt(i)->widget()))
            lines.append(label->text());
    }
    return lines;
}

void showConstraintViolationsDialog(const QStringList &messages, QWidget *parent)
{
    if (messages.isEmpty())
        return;
    auto *dialog = new ConstraintViolationsDialog(messages, parent ? parent : QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace kestrine
