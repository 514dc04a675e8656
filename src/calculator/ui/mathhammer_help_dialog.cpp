/*
 * Provides the calculator's help text as paragraphs joined by blank lines, and a dialog that shows
 * it in a scrolling, word-wrapped label with a Close button. The dialog deletes itself on close
 * and is opened without blocking the caller.
 */
#include "calculator/ui/mathhammer_help_dialog.h"

#include "calculator/ui/calculator_style.h"

#include "uikit/app_colors.h"

#include <QDialog>
#include <QStringList>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrine {

using calculator_style::css;

QString mathhammerHelpText()
{
    // Paragraphs in reading order: what the screen estimates, trying changes to weapons, adding
    // units, pinning to compare, simulation and export.
    return QStringList{
        QStringLiteral("This screen estimates your unit's average damage against a range of targets. Weapon keywords are "
                       "already factored in, but other abilities (datasheet abilities, stratagems, auras) need adding as "
                       "modifiers."),
        QStringLiteral("Tap any weapon characteristic (A, BS/WS, S, AP, D) to try a buff or debuff, or tap a weapon's count "
                       "to split fire. Models with a pistol and another ranged weapon fire one or the other, so choose "
                       "which. In melee each model fights with its best weapon plus any Extra Attacks weapons; untick a "
                       "weapon to use the next one."),
        QStringLiteral("Add Unit brings in a unit from your list, your opponent's list or Reference. Reverse on that target "
                       "shows what it does to your unit."),
        QStringLiteral("Pin to compare saves your weapons and modifiers. Change anything, here or in the list builder, and "
                       "each target shows the difference. Tap the snowflake to compare against your current modifiers "
                       "instead."),
        QStringLiteral("For the full spread of outcomes, the simulation button on each target rolls the attack 10,000 "
                       "times."),
        QStringLiteral("Export shares the results as an image, or as text for building comparison spreadsheets.")}
        .join(QStringLiteral("\n\n"));
}

void showMathhammerHelpDialog(QWidget *context)
{
    // Parented to the context's window; a null context makes it a top-level window.
    auto *dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("mathhammerHelp"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setStyleSheet(QStringLiteral("QDialog#mathhammerHelp { background: %1; }").arg(css(AppColors::cardBackground())));
    auto *layout = new QVBoxLayout(dialog);
    auto *icon = new QLabel(QStringLiteral("?"), dialog);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("color: %1; font-size: 28px; font-weight: 700;").arg(css(AppColors::accentColor())));
    layout->addWidget(icon);
    auto *scroll = new QScrollArea(dialog);
    // A resizable widget makes the label wrap to the scroll area's width, so long text scrolls
    // vertically instead of widening the dialog.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *text = new QLabel(mathhammerHelpText());
    text->setObjectName(QStringLiteral("helpText"));
    // Plain text, so the help paragraphs are never read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(css(AppColors::secondaryText())));
    scroll->setWidget(text);
    layout->addWidget(scroll, 1);
    auto *close = new QPushButton(QStringLiteral("Close"), dialog);
    close->setStyleSheet(QStringLiteral("color: %1;").arg(css(AppColors::accentColor())));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    const QWidget *window = context ? context->window() : nullptr;
    // The width is 480, or the window width less 32 when that is smaller: a 400 px window gives
    // 368. The height is always 420.
    dialog->resize(std::min(480, window ? window->width() - 32 : 480), 420);
    // open() returns at once; the dialog removes itself when closed.
    dialog->open();
}

} // namespace kestrine
