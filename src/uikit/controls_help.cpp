/*
 * Builds the controls help from controlsHelpSections as a column of section titles and hint rows.
 * The column is rebuilt on each show, and on a resize that crosses kSideBySideMinWidth or changes
 * isWideLayout. rebuild deletes every direct child widget and layout item before adding new ones,
 * so between builds only the three flags hold state.
 */
#include "uikit/controls_help.h"

#include "uikit/app_shortcuts.h"
#include "uikit/app_theme.h"
#include "uikit/layout_utils.h"

#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kestrine {

namespace {

QLabel *styledLabel(const QString &text, double size, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    // Sizes follow the user's text scale.
    font.setPointSizeF(TextStyleHelpers::scaledFontSize(size));
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

} // namespace

ControlsHelp::ControlsHelp(QWidget *parent)
    : QWidget(parent)
{
    new QVBoxLayout(this);
}

void ControlsHelp::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    rebuild();
}

void ControlsHelp::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // _built keeps resizes before the first show from building. A rebuild happens only when a
    // layout choice flips: going from 600 to 500 px wide crosses 520.
    if (_built && ((width() >= kSideBySideMinWidth) != _sideBySide || isWideLayout(this) != _wide))
        rebuild();
}

void ControlsHelp::rebuild()
{
    _built = true;
    _sideBySide = width() >= kSideBySideMinWidth;
    _wide = isWideLayout(this);
    // The widgets go first; the layout items that remain, such as spacing and stretch, are then
    // freed.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete child;
    auto *column = static_cast<QVBoxLayout *>(layout());
    while (column->count() > 0)
        delete column->takeAt(0);

    for (const HintSection &section : controlsHelpSections(_wide)) {
        column->addSpacing(12);
        auto *title = styledLabel(section.title, 15, QFont::Bold, this);
        title->setObjectName(QStringLiteral("controlsSectionTitle"));
        column->addWidget(title);
        column->addSpacing(6);
        for (const Hint &hint : section.hints) {
            auto *row = new QWidget(this);
            auto *keys = styledLabel(hint.keys, 12, QFont::DemiBold, row);
            keys->setObjectName(QStringLiteral("keyHint"));
            auto *action = styledLabel(hint.action, 13, QFont::Normal, row);
            action->setProperty("role", QStringLiteral("secondary"));
            action->setWordWrap(true);
            auto *grid = new QGridLayout(row);
            grid->setContentsMargins(0, 4, 0, 4);
            // Side by side, the keys sit in a column at least 200 px wide and the action takes the
            // rest. Otherwise the action goes below its keys.
            if (_sideBySide) {
                grid->setColumnMinimumWidth(0, 200);
                grid->addWidget(keys, 0, 0, Qt::AlignLeft | Qt::AlignTop);
                grid->addWidget(action, 0, 1);
                grid->setHorizontalSpacing(12);
                grid->setColumnStretch(1, 1);
            } else {
                grid->addWidget(keys, 0, 0, Qt::AlignLeft);
                grid->addWidget(action, 1, 0);
                grid->setVerticalSpacing(4);
            }
            column->addWidget(row);
        }
    }
    // The trailing stretch keeps the rows at the top.
    column->addStretch();
}

} // namespace kestrine
