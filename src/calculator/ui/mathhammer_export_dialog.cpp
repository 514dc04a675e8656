/*
 * Builds the calculator's export card and offers it for sharing as text or as an image. The
 * constructor stacks a logo, the attacker names, a ranged or melee heading and three blocks built
 * from mathhammer_summary data for the model. Each block is a column of cellRow lines whose cells
 * stretch by integer shares, so the header and data lines share column widths; entry boxes band
 * the odd rows. The model is held through a QPointer, and the dialog accepts itself when the model
 * is destroyed. exportText checks that pointer before it builds anything.
 */
#include "calculator/ui/mathhammer_export_dialog.h"

#include "calculator/mathhammer_screen_model.h"
#include "calculator/mathhammer_summary.h"
#include "calculator/ui/calculator_style.h"

#include "export/ui/shareable_export.h"
#include "foundation/app_snackbar.h"
#include "foundation/logging_service.h"
#include "uikit/app_colors.h"
#include "uikit/flow_layout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

using calculator_style::css;

namespace {

QString band()
{
    // The primary text colour at 4% opacity gives a faint tint over whatever background lies
    // beneath; HexArgb keeps the alpha in the CSS value.
    QColor shade = AppColors::primaryText();
    shade.setAlphaF(0.04);
    return QStringLiteral("background: %1;").arg(shade.name(QColor::HexArgb));
}

// One line of cells, each taking its share of the width.
QWidget *cellRow(const QStringList &cells, const std::vector<int> &shares, bool header, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Cells past the end of shares get stretch 1. Three cells with shares {20, 12} stretch 20, 12
    // and 1.
    for (int i = 0; i < cells.size(); ++i) {
        QLabel *cell = header ? MathhammerShareDialog::cardText(cells[i], 12, true, true, row)
                              : MathhammerShareDialog::cardText(cells[i], 13, false, false, row);
        cell->setContentsMargins(0, 2, 0, 2);
        cell->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // An Ignored horizontal policy takes a cell's width from its stretch only, not from its
        // text, so a long name cannot widen its column and the lines stay aligned with the header.
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(cell, std::size_t(i) < shares.size() ? shares[std::size_t(i)] : 1);
    }
    return row;
}

// A block of lines that lies on a band at odd positions.
QWidget *entry(int index, QWidget *parent)
{
    auto *box = new QWidget(parent);
    // A plain QWidget paints a style sheet background only with this attribute set.
    box->setAttribute(Qt::WA_StyledBackground, true);
    // Rows at index 1, 3 and so on are banded. The object name selector keeps the band on the box
    // itself rather than cascading to its labels.
    if (index % 2 == 1) {
        box->setObjectName(QStringLiteral("bandedEntry"));
        box->setStyleSheet(QStringLiteral("QWidget#bandedEntry { %1 }").arg(band()));
    }
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return box;
}

} // namespace

MathhammerExportDialog::MathhammerExportDialog(MathhammerScreenModel &model, QWidget *context)
    : MathhammerShareDialog(context), _model(&model)
{
    setProperty("summary", QStringLiteral("calculator"));
    // With the WA_DeleteOnClose set by openFor, accepting here also deletes the dialog once the
    // model is gone.
    connect(&model, &QObject::destroyed, this, &QDialog::accept);
    QFrame *card = this->card();
    QVBoxLayout *column = this->column();
    column->addWidget(ShareableExport::buildKestrineLogo(card));
    column->addSpacing(4);
    QLabel *names = cardText(model.attackers().allNames(), 14, false, true, card);
    names->setObjectName(QStringLiteral("exportAttackers"));
    // Appended to the style sheet set by cardText instead of replacing it.
    names->setStyleSheet(names->styleSheet() + QStringLiteral(" font-weight: 600;"));
    // Caps the names at three text lines plus 4 px; longer lists are clipped.
    names->setMaximumHeight(names->fontMetrics().lineSpacing() * 3 + 4);
    column->addWidget(names);
    column->addSpacing(12);
    column->addWidget(cardText(model.isRanged() ? QStringLiteral("Ranged Summary") : QStringLiteral("Melee Summary"), 17,
                               true, false, card));
    column->addSpacing(8);
    column->addWidget(buildWeaponProfiles());
    // The modifiers block is null when there are no active modifiers, so its spacing is skipped
    // too.
    if (QWidget *modifiers = buildActiveModifiers()) {
        column->addSpacing(12);
        column->addWidget(modifiers);
    }
    column->addSpacing(12);
    column->addWidget(buildDamageResults());

    addAction(QStringLiteral("▤ Text"), QStringLiteral("Share/Copy Text"), [this] { exportText(); });
    addAction(QStringLiteral("⇪ Image"), QStringLiteral("Share/Copy Image"), [this] { exportImage(); });
    addCloseAction();
    // Called after every block has been added.
    fitCard();
}

QWidget *MathhammerExportDialog::buildWeaponProfiles()
{
    auto *block = new QWidget(card());
    block->setObjectName(QStringLiteral("exportWeapons"));
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const std::vector<MathhammerSummaryWeapon> rows = mathhammer_summary::weaponRows(*_model);
    QSet<QString> collected;
    // Characteristic names are collected only from profiles of the same kind, ranged or melee, as
    // the model currently shows.
    for (const ProfilePtr &profile : _model->weaponProfiles()) {
        if (MathhammerLoadout::isRanged(*profile) != _model->isRanged())
            continue;
        for (const Characteristic &c : profile->characteristics)
            collected.insert(c.name);
    }
    QStringList columns;
    // The columns keep this fixed order. A column appears only when at least one matching profile
    // has that characteristic; the skill column's name comes from the summary.
    for (const QString &name : {QStringLiteral("A"), mathhammer_summary::skillColumn(*_model), QStringLiteral("S"),
                                QStringLiteral("AP"), QStringLiteral("D"), QStringLiteral("Type"), QStringLiteral("Ld")}) {
        if (collected.contains(name))
            columns << name;
    }
    // The name column gets 20 and every other column 12. With five columns this gives {20, 12, 12,
    // 12, 12, 12}.
    std::vector<int> shares{20};
    shares.resize(std::size_t(columns.size()) + 1, 12);
    layout->addWidget(cellRow(QStringList{QStringLiteral("Name")} + columns, shares, true, block));
    // The lines come from weaponRows, and their cells follow the header's column order.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QWidget *box = entry(int(i), block);
        QStringList cells{rows[i].name};
        for (const QString &column : columns)
            cells << mathhammer_summary::characteristicCell(*_model, *rows[i].profile, column);
        box->layout()->addWidget(cellRow(cells, shares, false, box));
        const QString keywords = mathhammer_summary::keywordsText(*_model, *rows[i].profile);
        // The keyword line is added only when it has text.
        if (!keywords.isEmpty())
            box->layout()->addWidget(cardText(keywords, 10, false, true, box));
        layout->addWidget(box);
    }
    return block;
}

QWidget *MathhammerExportDialog::buildActiveModifiers()
{
    const QStringList labels = mathhammer_summary::activeModifierLabels(*_model);
    if (labels.isEmpty())
        return nullptr;
    auto *block = new QWidget(card());
    block->setObjectName(QStringLiteral("exportModifiers"));
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(cardText(QStringLiteral("Active Modifiers"), 15, true, false, block));
    auto *chips = new QWidget(block);
    auto *flow = new FlowLayout(chips, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &label : labels)
        flow->addWidget(cardChip(label, chips));
    layout->addWidget(chips);
    return block;
}

QWidget *MathhammerExportDialog::buildDamageResults()
{
    auto *block = new QWidget(card());
    block->setObjectName(QStringLiteral("exportResults"));
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(cardText(QStringLiteral("Damage Results"), 15, true, false, block));
    // Eight shares, one for each header label below.
    const std::vector<int> shares{22, 8, 8, 8, 11, 14, 14, 11};
    layout->addWidget(cellRow({QStringLiteral("Target"), QStringLiteral("T"), QStringLiteral("W"), QStringLiteral("Sv"),
                               QStringLiteral("Invul"), QStringLiteral("Avg Dmg"), QStringLiteral("Avg Kills"),
                               QStringLiteral("Trade")},
                              shares, true, block));
    const std::vector<MathhammerSummaryTarget> rows = mathhammer_summary::targetRows(*_model);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const MathhammerSummaryTarget &row = rows[i];
        QWidget *box = entry(int(i), block);
        // Marks each target box with a property of its own.
        box->setProperty("targetRow", true);
        box->layout()->addWidget(cellRow({row.target, row.toughness, row.wounds, row.save, row.invul, row.damage,
                                          row.kills, row.trade},
                                         shares, false, box));
        if (!row.modifierParts.isEmpty())
            box->layout()->addWidget(cardText(row.modifierParts.join(QStringLiteral(", ")), 11, false, true, box));
        // Group labels are optional. When they are present, the firing order follows them on the
        // same line.
        if (row.groupLabels)
            box->layout()->addWidget(cardText(row.groupLabels->join(QStringLiteral(", ")) + QStringLiteral(". Firing order: ")
                                                  + row.firingOrder.join(QStringLiteral(", ")),
                                              11, false, true, box));
        layout->addWidget(box);
    }
    return block;
}

void MathhammerExportDialog::exportText()
{
    // The QPointer is null once the model is destroyed.
    if (!_model)
        return;
    // Any std::exception from building or sharing the summary is logged and shown as an error
    // snackbar instead of propagating.
    try {
        LoggingService::debug([] { return QStringLiteral("Export: Starting text export"); });
        ShareableExport::shareOrCopyText(mathhammer_summary::textSummary(*_model));
    } catch (const std::exception &error) {
        const QString text = QString::fromUtf8(error.what());
        LoggingService::debug([text] { return QStringLiteral("Export: Text export exception: ") + text; });
        AppSnackbar::error(QStringLiteral("Export Failed"), QStringLiteral("Failed to export summary text: ") + text);
    }
}

MathhammerExportDialog *MathhammerExportDialog::openFor(MathhammerScreenModel &model, QWidget *context)
{
    auto *dialog = new MathhammerExportDialog(model, context);
    // Deleted on close, so the returned pointer stops being valid after the user closes the
    // dialog; open() does not block.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->placeOver(context);
    dialog->open();
    return dialog;
}

} // namespace kestrine
