/*
 * Turns a rule's description into the rich text of a dialog and shows it. ruleDialogText fills in
 * a placeholder for an empty description and straightens curly quotes, ruleDialogHtml turns the
 * parsed runs into escaped HTML, and the RuleDialog constructor keeps that HTML and sets it under
 * a bold heading with a single Close button. The dialog filters application-wide events so that a
 * press outside it closes it, and showRuleDialog opens it window-modal and lets it delete itself
 * when closed.
 */
#include "uikit/rule_dialog.h"

#include "foundation/text_utils.h"
#include "uikit/app_theme.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace kestrine {

QString ruleDialogText(const QString &description)
{
    QString text = description.isEmpty() ? QStringLiteral("No description available.")
                                         : description;
    // Both single curly quotes become an apostrophe, and below both double ones become a plain
    // double quote; replace returns the string, so the calls chain.
    text.replace(QChar(0x2018), QLatin1Char('\'')).replace(QChar(0x2019), QLatin1Char('\''));
    text.replace(QChar(0x201C), QLatin1Char('"')).replace(QChar(0x201D), QLatin1Char('"'));
    return text;
}

QString ruleDialogHtml(const QString &text, double runFontSize)
{
    QString html;
    // Each run is escaped before markup is added, so a '<' in a description shows as text;
    // newlines become <br> because HTML would collapse them.
    for (const StyledRun &run : TextUtils::parseRichText(text)) {
        QString escaped = run.text.toHtmlEscaped();
        escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        if (!run.style) {
            html += escaped;
            continue;
        }
        // Only styled runs get a span with an explicit size: a bold run "a<b" at size 14 gives
        // <span style="font-size: 14pt; font-weight: bold">a&lt;b</span>. Any other style keeps
        // just the size.
        QString css = QStringLiteral("font-size: %1pt").arg(runFontSize);
        if (*run.style == RunStyle::bold)
            css += QStringLiteral("; font-weight: bold");
        else if (*run.style == RunStyle::italic)
            css += QStringLiteral("; font-style: italic");
        html += QStringLiteral("<span style=\"%1\">%2</span>").arg(css, escaped);
    }
    return html;
}

RuleDialog::RuleDialog(const QString &description, const QString &title, QWidget *parent)
    : QDialog(parent)
    , _html(ruleDialogHtml(ruleDialogText(description), TextStyleHelpers::scaledFontSize(14)))
{
    setObjectName(QStringLiteral("ruleDialog"));
    setWindowTitle(title);
    setMinimumWidth(280);
    setMaximumWidth(760);

    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("ruleDialogTitle"));
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(TextStyleHelpers::scaledFontSize(16));
    heading->setFont(headingFont);
    heading->setWordWrap(true);

    auto *body = new QTextBrowser(this);
    body->setObjectName(QStringLiteral("ruleDialogBody"));
    body->setFrameShape(QFrame::NoFrame);
    QFont bodyFont = body->font();
    bodyFont.setPointSizeF(TextStyleHelpers::scaledFontSize(14));
    body->setFont(bodyFont);
    body->setHtml(_html);

    auto *buttons = new QDialogButtonBox(this);
    auto *close = buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("close"));
    close->setFlat(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(body, 1);
    layout->addWidget(buttons);
    // Installed on the application, the filter sees presses on every widget of every window, not
    // only this dialog's.
    qApp->installEventFilter(this);
}

bool RuleDialog::eventFilter(QObject *watched, QEvent *event)
{
    // A press whose global position lies outside the dialog's geometry rejects it; the filter
    // itself doesn't consume the press.
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!geometry().contains(mouse->globalPosition().toPoint()))
            reject();
    }
    return QDialog::eventFilter(watched, event);
}

RuleDialog *UIUtils::showRuleDialog(QWidget *context, const QString &description,
                                    const QString &title)
{
    // The parent is the context's top-level window, not the context itself; with no context the
    // dialog has none. open() returns at once, so the caller gets the live dialog.
    auto *dialog = new RuleDialog(description, title, context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

} // namespace kestrine
