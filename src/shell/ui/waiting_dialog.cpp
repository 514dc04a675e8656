/*
 * Shows a frameless modal dialog with a spinner and a line of text on the modal background colour.
 * Every key press is swallowed and reject does nothing, so neither Escape nor a reject call closes
 * it.
 */
#include "shell/ui/waiting_dialog.h"

#include "shell/ui/shell_style.h"
#include "uikit/app_colors.h"
#include "uikit/app_theme.h"
#include "uikit/busy_spinner.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

namespace kestrine {

WaitingDialog::WaitingDialog(const QString &text, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("waitingDialog"));
    setModal(true);
    // The object name scopes the rule, so the background and corner radius do not cascade to the
    // label or spinner.
    setStyleSheet(QStringLiteral("QDialog#waitingDialog { background-color: %1; border-radius: 8px; }")
                      .arg(cssColor(AppColors::modalBackground())));
    auto *spinner = new BusySpinner(32, this);
    auto *label = new QLabel(text, this);
    label->setStyleSheet(TextStyleHelpers::textStyle(AppColors::primaryText()));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(16);
    layout->addWidget(spinner);
    layout->addWidget(label);
}

void WaitingDialog::keyPressEvent(QKeyEvent *event)
{
    // Accepting without calling QDialog::keyPressEvent skips its Escape handling, which would
    // otherwise call reject.
    event->accept();
}

} // namespace kestrine
