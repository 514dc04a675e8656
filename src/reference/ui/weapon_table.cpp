/*
 * Turns weapon JSON into Qt widgets showing weapon profiles as two stat tables, ranged first and
 * then melee. Each pass runs over every weapon's object profiles and keeps those whose melee flag
 * matches the pass. For each kept profile it adds a bold header before the first row, then a name
 * label, a stat row, and a flow of ability chips when the profile has abilities. field turns any
 * JSON value into cleaned display text, and tableRow wraps a six-column grid in a StatTableBox.
 * profileGridColumns is a separate helper that picks a grid column count for a width.
 */
#include "reference/ui/weapon_table.h"

#include "reference/ui/styled_text_view.h"

#include "foundation/text_utils.h"
#include "uikit/adaptive_layout.h"
#include "uikit/app_colors.h"
#include "uikit/flow_layout.h"
#include "uikit/layout_utils.h"
#include "uikit/rule_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// Returns empty text for a non-object or a missing key. A string is used as is, any other non-null
// value as its JSON dump (the number 4 becomes "4"), and null stays empty; every result is passed
// through cleanTextForDisplay.
QString field(const Json &map, const char *key)
{
    if (!map.is_object() || !map.contains(key))
        return {};
    const Json &value = map[key];
    QString text;
    if (value.is_string())
        text = QString::fromStdString(value.get<std::string>());
    else if (!value.is_null())
        text = QString::fromStdString(value.dump());
    return TextUtils::cleanTextForDisplay(text);
}

bool isMelee(const Json &profile)
{
    // The check ignores case, and either field is enough: a profile with range "12" and type
    // "Melee" goes to the melee table.
    return field(profile, "range").toLower() == QLatin1String("melee")
           || field(profile, "type").toLower() == QLatin1String("melee");
}

QList<Json> profilesOf(const Json &weapon)
{
    QList<Json> profiles;
    // A missing or non-array "profiles" gives an empty list, and non-object entries are skipped,
    // so such weapons add no rows.
    if (weapon.is_object() && weapon.contains("profiles") && weapon["profiles"].is_array()) {
        for (const Json &profile : weapon["profiles"]) {
            if (profile.is_object())
                profiles.append(profile);
        }
    }
    return profiles;
}

QWidget *tableRow(const QStringList &cells, bool bold)
{
    auto *row = new QWidget;
    auto *grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    // Relative widths: the first column (range) gets 10 parts and each of the other five gets 8.
    const int stretches[] = {10, 8, 8, 8, 8, 8};
    // Cells beyond the sixth are dropped, which keeps the index inside stretches. A shorter list
    // leaves the trailing columns out.
    for (int column = 0; column < cells.size() && column < 6; ++column) {
        // Empty values show as "-". Header rows use 12 pt bold and data rows 14 pt normal.
        QLabel *cell = plainLabel(cells[column].isEmpty() ? QStringLiteral("-") : cells[column],
                                  TextLook{bold ? 12.0 : 14.0, AppColors::primaryText(), bold ? QFont::Bold : QFont::Normal},
                                  row, false);
        cell->setContentsMargins(4, 4, 4, 4);
        grid->addWidget(cell, 0, column, Qt::AlignVCenter);
        grid->setColumnStretch(column, stretches[column]);
    }
    // The row widget is handed to StatTableBox, which reparents it to the box.
    return new StatTableBox(row);
}

} // namespace

StatTableBox::StatTableBox(QWidget *table, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Reparenting ties the table's lifetime to the box.
    table->setParent(this);
    // When wide layouts are on, the table is capped at 400 and kept left by a trailing stretch.
    // Otherwise it spans the full width.
    if (WideLayoutPreference::enabled()) {
        table->setMaximumWidth(400);
        layout->addWidget(table, 1, Qt::AlignLeft);
        layout->addStretch(0);
    } else {
        layout->addWidget(table, 1);
    }
}

ReferenceWeaponTable::ReferenceWeaponTable(const QList<Json> &weapons, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Two passes, ranged (false) then melee (true). Because of this, _names lists every ranged
    // profile before any melee profile. A weapon with both kinds of profile appears in both
    // tables.
    for (const bool melee : {false, true}) {
        // Reset on each pass, so a table gets a header only when at least one of its profiles is
        // shown.
        bool header = false;
        for (const Json &weapon : weapons) {
            const QList<Json> profiles = profilesOf(weapon);
            for (const Json &profile : profiles) {
                if (isMelee(profile) != melee)
                    continue;
                if (!header) {
                    column->addWidget(tableRow({QStringLiteral("Range"), QStringLiteral("A"),
                                                melee ? QStringLiteral("WS") : QStringLiteral("BS"),
                                                QStringLiteral("S"), QStringLiteral("AP"), QStringLiteral("D")},
                                               true));
                    header = true;
                }
                QString name = field(weapon, "name");
                const QString profileName = field(profile, "name");
                // The profile name is appended only when the weapon has more than one object
                // profile and the profile has a name, giving for example "Rifle - Burst".
                if (profiles.size() > 1 && !profileName.isEmpty())
                    name += QStringLiteral(" - ") + profileName;
                _names.append(name);
                column->addWidget(plainLabel(name, TextLook{14, AppColors::primaryText(), QFont::Bold}, this));
                column->addWidget(tableRow({field(profile, "range"), field(profile, "attacks"),
                                            field(profile, melee ? "weaponSkill" : "ballisticSkill"),
                                            field(profile, "strength"), field(profile, "armourPenetration"),
                                            field(profile, "damage")},
                                           false));
                // Chips are built only when "abilities" is a non-empty array. Otherwise the
                // profile ends with its stat row.
                if (!profile.contains("abilities") || !profile["abilities"].is_array() || profile["abilities"].empty())
                    continue;
                auto *chips = new QWidget(this);
                auto *flow = new FlowLayout(chips, 4);
                flow->setContentsMargins(0, 0, 0, 0);
                for (const Json &ability : profile["abilities"]) {
                    const QString label = field(ability, "name");
                    const QString description = field(ability, "description");
                    auto *chip = new QPushButton(label, chips);
                    // The style combines the 11 pt dark text look with the chip background written
                    // as a hex ARGB colour.
                    chip->setStyleSheet(QStringLiteral("QPushButton { %1 background: %2; border-radius: 8px; padding: 1px 6px; }")
                                            .arg(lookStyle(TextLook{11, AppColors::darkText()}),
                                                 AppColors::chipBackground().name(QColor::HexArgb)));
                    // A chip without a description is still shown, but clicking it does nothing.
                    if (!description.isEmpty()) {
                        // The chip is the connection's context, so the handler is dropped with the
                        // chip. The description and label are captured by value.
                        QObject::connect(chip, &QPushButton::clicked, chip, [chip, description, label] {
                            UIUtils::showRuleDialog(chip, description, label);
                        });
                    }
                    flow->addWidget(chip);
                }
                column->addWidget(chips);
            }
        }
    }
    // With no rows at all the widget collapses to zero size and takes no space.
    if (_names.isEmpty())
        setFixedSize(0, 0);
}

// Example with icons false (minimum 60, one-row width 52, limit 12). Width 200 with 4 cells gives
// 3 columns, and 200/4 = 50 < 52, so it stays 3. Width 220 gives 3, but 220/4 = 55 ≥ 52, so the
// result is 4.
int profileGridColumns(double width, int cells, bool icons)
{
    const double minimum = icons ? 36 : 60;
    const double oneRow = icons ? 30 : 52;
    const int limit = icons ? 16 : 12;
    int columns = std::clamp(int(width / minimum), 1, limit);
    // Because columns is at least 1, this branch needs cells ≥ 2. It can return more than limit:
    // 20 cells in width 1100 give 20 columns, not 12.
    if (columns < cells && cells > 0 && width / cells >= oneRow)
        columns = cells;
    return columns;
}

} // namespace kestrine
