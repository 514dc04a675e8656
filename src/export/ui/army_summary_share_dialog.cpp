/*
 * Shows an army summary as a fixed-width share card inside a scroll area, with buttons that share
 * or copy it as text or as a PNG. The constructor lays out a logo, a title and up to three stat
 * tables (units, ranged and melee weapons) through addSection. addSection turns each summary row
 * into a table row and passes weights adjusted by cardWeights to the shared table builder. The
 * card widget is kept in _card so that the image capture covers only the card.
 * showArmySummaryShareDialog creates the dialog, opens it and leaves its deletion to Qt on close.
 */
#include "export/ui/army_summary_share_dialog.h"
#include "uikit/dialog_parent.h"

#include "export/ui/shareable_export.h"
#include "export/ui/web_share_dialogs.h"

#include "foundation/app_snackbar.h"
#include "foundation/homebrew_names.h"
#include "uikit/app_colors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// The card's weights: weapon tables drop their keywords column; Range, BS and WS widen by 1.3.
std::vector<double> cardWeights(const QStringList &columns, std::vector<double> weights, bool hasKeywords)
{
    // Weights hold one entry for the name column, one per stat column, and, for weapon tables, a
    // last one for keywords. That last entry is dropped because the keyword text travels in each
    // StatBlockRow instead of a column. For example, the 8 ranged weights become 7, for Weapon
    // plus its 6 stats.
    if (hasKeywords)
        weights.pop_back();
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i] == u"Range" || columns[i] == u"BS" || columns[i] == u"WS")
            weights[std::size_t(i) + 1] *= 1.3;
    }
    return weights;
}

void addSection(QVBoxLayout *column, QWidget *card, const QString &title, const QString &label,
                const QStringList &columns, const std::vector<double> &weights,
                const std::vector<SummaryRowData> &rows, bool hasKeywords)
{
    // An empty section adds nothing, not even its heading, so a list without melee weapons shows
    // no Melee Weapons title.
    if (rows.empty())
        return;
    const QString accent = AppColors::accentColor().name();
    auto *heading = new QLabel(title, card);
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; font-weight: 700;").arg(accent));
    column->addWidget(heading);
    column->addSpacing(2);
    std::vector<StatBlockRow> statRows;
    for (const SummaryRowData &row : rows) {
        // Each row's cells are the name followed by its values, which lines up with the headers
        // built below from the label and the columns. Keywords are passed only for the weapon
        // tables.
        QStringList cells{row.name};
        cells << row.values;
        statRows.push_back({cells, hasKeywords ? row.keywords : QString()});
    }
    QStringList headers{label};
    headers << columns;
    column->addWidget(ShareableExport::buildStatBlockTable(cardWeights(columns, weights, hasKeywords), accent, headers,
                                                           statRows, card));
    column->addSpacing(10);
}

QToolButton *actionButton(const QString &text, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setObjectName(tip);
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: 1px solid %2;"
                                         " border-radius: 6px; padding: 6px 14px; }"
                                         "QToolButton:hover { border-color: %3; }")
                              .arg(AppColors::primaryText().name(), AppColors::cardBorder().name(),
                                   AppColors::accentColor().name()));
    return button;
}

} // namespace

ArmySummaryShareDialog::ArmySummaryShareDialog(const ArmyList &list, ArmySummaryData data, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("armySummaryShareDialog"));
    const QString displayName = homebrewListDisplayName(list.name, list.catalogue);
    setWindowTitle(displayName + QStringLiteral(" - Summary"));
    setStyleSheet(QStringLiteral("QDialog#armySummaryShareDialog { background: %1; }").arg(AppColors::cardBackground().name()));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The card width is derived from the parent window's width, or from 424 when there is no
    // parent.
    const int width = ShareableExport::shareCardWidth(parent ? parent->window()->width() : 424);
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("summaryCard"));
    card->setFixedWidth(width);
    card->setStyleSheet(QStringLiteral("QFrame#summaryCard { background: %1; border-radius: 18px; }")
                            .arg(AppColors::rosterEditorBackground().name()));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addWidget(ShareableExport::buildKestrineLogo(card));
    column->addSpacing(4);
    auto *title = new QLabel(displayName + QStringLiteral(" - Summary"), card);
    title->setObjectName(QStringLiteral("summaryTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: 700;").arg(AppColors::primaryText().name()));
    column->addWidget(title);
    column->addSpacing(12);
    addSection(column, card, QStringLiteral("Units"), QStringLiteral("Name"),
               {QStringLiteral("M"), QStringLiteral("T"), QStringLiteral("Sv"), QStringLiteral("InSv"), QStringLiteral("W"),
                QStringLiteral("Ld"), QStringLiteral("OC")},
               {3.0, 1.0, 1.0, 1.0, 1.2, 1.0, 1.0, 1.0}, data.units, false);
    addSection(column, card, QStringLiteral("Ranged Weapons"), QStringLiteral("Weapon"),
               {QStringLiteral("Range"), QStringLiteral("A"), QStringLiteral("BS"), QStringLiteral("S"), QStringLiteral("AP"),
                QStringLiteral("D")},
               {3.2, 1.1, 0.7, 0.7, 0.7, 0.8, 0.8, 3.2}, data.ranged, true);
    addSection(column, card, QStringLiteral("Melee Weapons"), QStringLiteral("Weapon"),
               {QStringLiteral("A"), QStringLiteral("WS"), QStringLiteral("S"), QStringLiteral("AP"), QStringLiteral("D")},
               {3.2, 0.7, 0.7, 0.7, 0.8, 0.8, 3.2}, data.melee, true);
    column->addStretch();
    scroll->setWidget(card);
    // The card is kept so that the Image button can capture it alone, without the scroll area or
    // the buttons.
    _card = card;
    outer->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(8, 4, 8, 8);
    actions->addStretch();
    QToolButton *text = actionButton(QStringLiteral("Text"), QStringLiteral("Share/Copy Text"), this);
    QToolButton *image = actionButton(QStringLiteral("Image"), QStringLiteral("Share/Copy Image"), this);
    QToolButton *close = actionButton(QStringLiteral("Close"), QStringLiteral("Close"), this);
    // The text is built once here, so the Text button shares the summary as it was when the dialog
    // opened.
    const QString summaryText = ArmySummary::buildArmySummaryText(displayName, data);
    connect(text, &QToolButton::clicked, this, [summaryText] { ShareableExport::shareOrCopyText(summaryText); });
    connect(image, &QToolButton::clicked, this, [this] {
        const QByteArray png = ShareableExport::captureBoundaryPng(_card);
        // An empty PNG means the capture failed. The user gets an error snackbar and nothing is
        // shared.
        if (png.isEmpty()) {
            AppSnackbar::error(QStringLiteral("Export Failed"), QStringLiteral("Could not generate the image."));
            return;
        }
        ShareableExport::shareOrCopyImage(png);
    });
    connect(close, &QToolButton::clicked, this, &QDialog::accept);
    actions->addWidget(text);
    actions->addWidget(image);
    actions->addWidget(close);
    outer->addLayout(actions);
    // The width leaves room for the card, a small margin and a vertical scroll bar, so the
    // fixed-width card is not clipped. The height starts at 640.
    resize(width + 8 + scroll->verticalScrollBar()->sizeHint().width(), 640);
}

void showArmySummaryShareDialog(QWidget *context, const ArmyList &list, const ArmySummaryData &data)
{
    // Without a context widget, the dialog is parented to the application's default dialog parent
    // window.
    auto *dialog = new ArmySummaryShareDialog(list, data, context ? context->window() : dialogParentWindow());
    // Nothing else keeps the pointer, so WA_DeleteOnClose frees the dialog when it closes. open()
    // returns at once.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace kestrine
