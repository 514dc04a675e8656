/*
 * Turns per-weapon results into text and lays them out either as a grid with one row per weapon or
 * as a column of cards, one per weapon. Both layouts build their texts with the shared helpers, so
 * the two forms differ only in the separator placed before the devastating figure. With no rows,
 * each layout shows a single message instead.
 */
#include "calculator/ui/mathhammer_weapon_breakdown.h"

#include "calculator/ui/calculator_style.h"

#include "uikit/app_colors.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

namespace mathhammer_breakdown_text {

// Only a name that starts with the marker after trimming is rewritten: the marker is dropped and
// the rest trimmed again. Any other name is returned as given, untrimmed.
QString weaponLabel(const WeaponBreakdown &row)
{
    const QString trimmed = row.name.trimmed();
    if (trimmed.startsWith(QChar(0x27A4)))
        return trimmed.mid(1).trimmed();
    return row.name;
}

// Devastating wounds count only above 0.005, so a devWounds of 0.004 adds no devastating part to
// the texts.
bool hasDevastating(const WeaponBreakdown &row)
{
    return row.devWounds > 0.005;
}

// Example: a totalWoundsToDamage of 3.456 with devWounds 1.2 and a newline separator gives 3.46, a
// line break, then (1.20 dev).
QString failedSavesText(const WeaponBreakdown &row, const QString &separator)
{
    QString text = QString::number(row.totalWoundsToDamage(), 'f', 2);
    if (hasDevastating(row))
        text += separator + QStringLiteral("(") + QString::number(row.devWounds, 'f', 2) + QStringLiteral(" dev)");
    return text;
}

// Same shape as failedSavesText, built from damage and devDamage.
QString damageText(const WeaponBreakdown &row, const QString &separator)
{
    QString text = QString::number(row.damage, 'f', 2);
    if (hasDevastating(row))
        text += separator + QStringLiteral("(") + QString::number(row.devDamage, 'f', 2) + QStringLiteral(" dev)");
    return text;
}

} // namespace mathhammer_breakdown_text

namespace {

QLabel *plainLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    return label;
}

QWidget *noWeapons(QWidget *parent)
{
    return plainLabel(QStringLiteral("No weapons available for calculation"),
                      QStringLiteral("color: %1; font-size: 14px;").arg(calculator_style::css(AppColors::primaryText())),
                      parent);
}

} // namespace

MathhammerBreakdownTable::MathhammerBreakdownTable(const std::vector<WeaponBreakdown> &rows, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("breakdownTable"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // An empty result shows only the message and builds no grid.
    if (rows.empty()) {
        outer->addWidget(noWeapons(this));
        return;
    }
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    outer->addLayout(grid);
    // The headers and stretches are parallel lists of eight, and each row's cells follow the same
    // order. The stretches set each column's share of spare width, with the weapon column widest
    // at 20.
    const QStringList headers = {QStringLiteral("Weapon"), QStringLiteral("Count"), QStringLiteral("Attacks"),
                                 QStringLiteral("Hits"), QStringLiteral("Wounds"), QStringLiteral("Failed Saves"),
                                 QStringLiteral("Damage"), QStringLiteral("Models Killed")};
    const int stretches[] = {20, 8, 10, 10, 10, 12, 12, 10};
    const QString text = calculator_style::css(AppColors::primaryText());
    for (int c = 0; c < headers.size(); ++c) {
        QLabel *header = plainLabel(headers[c], QStringLiteral("color: %1; font-weight: bold;").arg(text), this);
        header->setAlignment(Qt::AlignCenter);
        header->setWordWrap(true);
        grid->addWidget(header, 0, c);
        grid->setColumnStretch(c, stretches[c]);
    }
    using namespace mathhammer_breakdown_text;
    // Data rows start at grid row 1, under the headers. Backgrounds come from stripe with the row
    // index. Only the weapon column wraps.
    for (int r = 0; r < int(rows.size()); ++r) {
        const WeaponBreakdown &row = rows[std::size_t(r)];
        // Attacks show one decimal and the other averages two. The devastating figure goes on its
        // own line to suit the narrow columns.
        const QStringList cells = {weaponLabel(row), QString::number(row.count), QString::number(row.attacks, 'f', 1),
                                   QString::number(row.hits, 'f', 2), QString::number(row.wounds, 'f', 2),
                                   failedSavesText(row, QStringLiteral("\n")), damageText(row, QStringLiteral("\n")),
                                   QString::number(row.modelsKilled, 'f', 2)};
        const QString background = calculator_style::css(calculator_style::stripe(AppColors::secondaryBackground(), r));
        for (int c = 0; c < cells.size(); ++c) {
            QLabel *cell = plainLabel(cells[c], QStringLiteral("color: %1; background: %2; padding: 3px;").arg(text, background),
                                      this);
            cell->setAlignment(Qt::AlignCenter);
            cell->setWordWrap(c == 0);
            grid->addWidget(cell, r + 1, c);
        }
    }
}

MathhammerBreakdownList::MathhammerBreakdownList(const std::vector<WeaponBreakdown> &rows, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("breakdownList"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);
    if (rows.empty()) {
        outer->addWidget(noWeapons(this));
        return;
    }
    using namespace mathhammer_breakdown_text;
    const QString text = calculator_style::css(AppColors::primaryText());
    for (int r = 0; r < int(rows.size()); ++r) {
        const WeaponBreakdown &row = rows[std::size_t(r)];
        auto *card = new QWidget(this);
        card->setObjectName(QStringLiteral("breakdownCard"));
        // A plain QWidget paints its stylesheet background only with WA_StyledBackground set, so
        // the card colour and rounded corners need it.
        card->setAttribute(Qt::WA_StyledBackground, true);
        card->setStyleSheet(QStringLiteral("#breakdownCard { background: %1; border-radius: 8px; }")
                                .arg(calculator_style::css(calculator_style::stripe(AppColors::secondaryBackground(), r))));
        auto *layout = new QVBoxLayout(card);
        layout->setContentsMargins(10, 8, 10, 8);
        layout->setSpacing(2);
        QLabel *title = plainLabel(weaponLabel(row), QStringLiteral("color: %1; font-size: 15px; font-weight: bold;").arg(text), card);
        title->setWordWrap(true);
        layout->addWidget(title);
        // Same values and order as the table's columns, except that a space rather than a line
        // break comes before the devastating figure.
        const std::pair<QString, QString> stats[] = {
            {QStringLiteral("Count"), QString::number(row.count)},
            {QStringLiteral("Attacks"), QString::number(row.attacks, 'f', 1)},
            {QStringLiteral("Hits"), QString::number(row.hits, 'f', 2)},
            {QStringLiteral("Wounds"), QString::number(row.wounds, 'f', 2)},
            {QStringLiteral("Failed Saves"), failedSavesText(row, QStringLiteral(" "))},
            {QStringLiteral("Damage"), damageText(row, QStringLiteral(" "))},
            {QStringLiteral("Models Killed"), QString::number(row.modelsKilled, 'f', 2)},
        };
        // Each stat is one line: the label at the left, a stretch, and the bold value at the
        // right.
        for (const auto &[label, value] : stats) {
            auto *line = new QHBoxLayout;
            line->addWidget(plainLabel(label + QStringLiteral(":"), QStringLiteral("color: %1; font-size: 13px;").arg(text), card));
            line->addStretch(1);
            line->addWidget(plainLabel(value, QStringLiteral("color: %1; font-size: 13px; font-weight: bold;").arg(text), card));
            layout->addLayout(line);
        }
        outer->addWidget(card);
    }
}

} // namespace kestrine
