// The statistics, invulnerable save and weapon sections of a datasheet.
#include "reference/ui/datasheet_sections.h"

#include "reference/datasheet_reading.h"
#include "reference/ui/reference_widgets.h"
#include "reference/ui/styled_text_view.h"
#include "reference/ui/weapon_table.h"

#include "uikit/app_colors.h"
#include "uikit/flow_layout.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

namespace {

using namespace DatasheetReading;

// A table row that asks for the table box's full width, so that header and rows line up.
class StatTableRow final : public QWidget
{
public:
    using QWidget::QWidget;
    // Each row reports the same width hint of 400 with its natural height. Header and value rows
    // therefore ask for equal widths, and their stretch-based columns line up.
    [[nodiscard]] QSize sizeHint() const override { return {400, QWidget::sizeHint().height()}; }
};

// One table row of cells in relative widths (tenths).
QWidget *tableRow(const QStringList &cells, const QList<int> &stretches, double size, bool header)
{
    // Cells are paired with stretches only up to the shorter of the two lists, so extra cells are
    // dropped. With statistics widths 8, 8, 9, 8, 9, 8 (a total of 50), the third column gets
    // about 9/50 of the row.
    auto *row = new StatTableRow;
    auto *grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    for (int column = 0; column < cells.size() && column < stretches.size(); ++column) {
        QLabel *cell = plainLabel(cells[column], TextLook{size, AppColors::primaryText(), QFont::Bold}, row, false);
        cell->setObjectName(header ? QStringLiteral("statHeader") : QStringLiteral("statCell"));
        cell->setContentsMargins(4, 4, 4, 4);
        grid->addWidget(cell, 0, column, Qt::AlignVCenter);
        grid->setColumnStretch(column, stretches[column]);
    }
    return new StatTableBox(row);
}

// The caller gets the layout back through layout(), as weaponsSection does.
QWidget *column(int spacing = 0)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return holder;
}

QWidget *statisticsSection(const Json &detail)
{
    const QList<StatRow> rows = statRows(detail);
    if (rows.isEmpty())
        return nullptr;
    static const QList<int> widths{8, 8, 9, 8, 9, 8};
    QStringList headings;
    // Headings follow the order of statKeys, the same order statRows uses for each row's values.
    for (const auto &[heading, keys] : statKeys())
        headings.append(heading);
    auto *box = new CardFrame;
    styleCard(box, AppColors::primaryBackground(), AppColors::cardBorder(), 8);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(0);
    layout->addWidget(tableRow(headings, widths, 12, true));
    bool first = true;
    for (const StatRow &row : rows) {
        // A named row gets its name above its values, with 8 before it except for the first row,
        // which keeps the box's top tidy.
        if (!row.name.isEmpty()) {
            if (!first)
                layout->addSpacing(8);
            QLabel *name = plainLabel(row.name, TextLook{14, AppColors::primaryText(), QFont::Bold}, box);
            name->setObjectName(QStringLiteral("statRowName"));
            layout->addWidget(name);
        }
        layout->addWidget(tableRow(row.values, widths, 14, false));
        first = false;
    }
    return DatasheetSections::sectionCard(QStringLiteral("Characteristics"), box);
}

QWidget *invulnerableSection(const Json &detail)
{
    const std::optional<InvulnerableSave> save = invulnerableSave(detail);
    if (!save)
        return nullptr;
    const QString title = QStringLiteral("Invulnerable Save: ") + save->value;
    // When the save has rules, a collapsible card is returned, with an asterisk on the title and
    // the rules as its body. Otherwise a fixed card holds just the title line, with margins 12 and
    // nothing to collapse.
    if (save->rules) {
        QLabel *rules = plainLabel(*save->rules, TextLook{14, AppColors::secondaryText()});
        return DatasheetSections::sectionCard(title + u'*', rules);
    }
    auto *card = new CardFrame;
    card->setObjectName(QStringLiteral("datasheetSection"));
    styleCard(card, AppColors::cardBackground(), AppColors::cardBorder(), 8);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 12);
    QLabel *line = plainLabel(title, TextLook{16, AppColors::primaryText(), QFont::Bold}, card);
    line->setObjectName(QStringLiteral("invulnerableSaveLine"));
    layout->addWidget(line);
    return card;
}

QWidget *weaponsSection(const Json &detail, bool melee)
{
    const QList<WeaponRow> rows = weaponRows(detail, melee);
    if (rows.isEmpty())
        return nullptr;
    // The range column gets 10 against 8 for the others, and the third heading is WS for melee and
    // BS for ranged.
    static const QList<int> widths{10, 8, 8, 8, 8, 8};
    QWidget *content = column(4);
    auto *layout = static_cast<QVBoxLayout *>(content->layout());
    layout->addWidget(tableRow({QStringLiteral("Range"), QStringLiteral("A"), melee ? QStringLiteral("WS") : QStringLiteral("BS"),
                                QStringLiteral("S"), QStringLiteral("AP"), QStringLiteral("D")},
                               widths, 12, true));
    for (const WeaponRow &row : rows) {
        QLabel *name = plainLabel(row.name, TextLook{14, AppColors::primaryText(), QFont::Bold}, content);
        name->setObjectName(QStringLiteral("weaponName"));
        layout->addWidget(name);
        QWidget *values = tableRow(row.values, widths, 14, false);
        values->setObjectName(QStringLiteral("weaponValues"));
        layout->addWidget(values);
        // Weapon abilities become chips that flow under the values row, only when the row has any.
        if (!row.abilities.isEmpty()) {
            auto *chips = new QWidget(content);
            auto *flow = new FlowLayout(chips, 4);
            for (const WeaponAbilityChip &ability : row.abilities)
                flow->addWidget(DatasheetSections::abilityChip(ability.name, ability.description));
            layout->addWidget(chips);
        }
    }
    return DatasheetSections::sectionCard(melee ? QStringLiteral("Melee Weapons") : QStringLiteral("Ranged Weapons"),
                                          content);
}

} // namespace

namespace DatasheetSections {

QList<QWidget *> leftColumn(const DatasheetInput &input)
{
    QList<QWidget *> sections;
    // The left column's order is characteristics, invulnerable save, ranged weapons, then melee
    // weapons. Sections that came back as nullptr are skipped.
    for (QWidget *section : {statisticsSection(input.detail), invulnerableSection(input.detail),
                             weaponsSection(input.detail, false), weaponsSection(input.detail, true)}) {
        if (section)
            sections.append(section);
    }
    return sections;
}

} // namespace DatasheetSections

} // namespace kestrine
