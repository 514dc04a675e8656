/*
 * Turns a list of profiles into a stacked section of widgets. buildSelectionProfileList makes one
 * block per profile through profileBlock, which puts an optional name-and-type heading over a
 * two-column grid of characteristic names and values. plainLabel styles the literal text pieces,
 * and selectionRichTextLabel renders the values. When a keyword action is given, a Keywords
 * characteristic becomes a row of chip buttons from keywordChips, each calling the action with its
 * own keyword.
 */
#include "editor/ui/selection_profile_list.h"

#include "editor/ui/selection_rich_text.h"

#include "uikit/app_colors.h"
#include "uikit/flow_layout.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {
namespace {

// Shows the text literally, not as markup, in the given colour, point size and numeric font weight
// (400 and 700 below).
QLabel *plainLabel(const QString &text, const QColor &color, int points, int weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2pt; font-weight: %3; background: transparent; border: none;")
                             .arg(color.name())
                             .arg(points)
                             .arg(weight));
    return label;
}

// Trimming after the split drops parts made only of spaces, which SkipEmptyParts alone keeps, so
// "Infantry, , Battleline" gives two chips.
QWidget *keywordChips(const QString &value, const ProfileKeywordAction &onKeyword, QWidget *parent)
{
    auto *chips = new QWidget(parent);
    chips->setObjectName(QStringLiteral("profileKeywords"));
    auto *flow = new FlowLayout(chips, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &part : value.split(u',', Qt::SkipEmptyParts)) {
        const QString keyword = part.trimmed();
        if (keyword.isEmpty())
            continue;
        auto *chip = new QPushButton(keyword, chips);
        chip->setObjectName(QStringLiteral("keywordChip"));
        chip->setProperty("keyword", keyword);
        chip->setCursor(Qt::PointingHandCursor);
        // The lambda holds its own copies of the action and keyword, and the chip is the
        // connection's context, so the connection ends with the chip.
        QObject::connect(chip, &QPushButton::clicked, chip, [onKeyword, keyword] { onKeyword(keyword); });
        flow->addWidget(chip);
    }
    return chips;
}

QWidget *profileBlock(const Profile &profile, bool titled, const ProfileKeywordAction &onKeyword, QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("genericProfile"));
    block->setProperty("profileName", profile.name);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (titled) {
        auto *heading = new QWidget(block);
        auto *row = new QHBoxLayout(heading);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        QLabel *name = plainLabel(profile.name, AppColors::primaryText(), 14, 700, heading);
        name->setObjectName(QStringLiteral("profileName"));
        row->addWidget(name, 1);
        // The type label appears only when the profile has a type name, and it never wraps, so it
        // stays on one line beside the stretching name.
        if (!profile.typeName.isEmpty()) {
            QLabel *type = plainLabel(profile.typeName, AppColors::secondaryText(), 12, 400, heading);
            type->setObjectName(QStringLiteral("profileType"));
            type->setWordWrap(false);
            row->addWidget(type, 0, Qt::AlignTop);
        }
        column->addWidget(heading);
    }
    auto *grid = new QWidget(block);
    grid->setObjectName(QStringLiteral("characteristicGrid"));
    auto *cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setHorizontalSpacing(12);
    cells->setVerticalSpacing(4);
    // Counts only shown rows, so skipped blank characteristics leave no gaps in the grid.
    int row = 0;
    for (const Characteristic &characteristic : profile.characteristics) {
        if (characteristic.value.trimmed().isEmpty())
            continue;
        QLabel *name = plainLabel(characteristic.name, AppColors::secondaryText(), 12, 700, grid);
        name->setWordWrap(false);
        cells->addWidget(name, row, 0, Qt::AlignTop | Qt::AlignLeft);
        // Chips replace the value only when an action exists and the name is Keywords in any
        // letter case; otherwise keywords show as text like any other value.
        if (onKeyword && characteristic.name.compare(QStringLiteral("Keywords"), Qt::CaseInsensitive) == 0) {
            cells->addWidget(keywordChips(characteristic.value, onKeyword, grid), row, 1);
            ++row;
            continue;
        }
        QLabel *value = selectionRichTextLabel(characteristic.value, 14, grid);
        value->setObjectName(QStringLiteral("characteristicValue"));
        value->setProperty("characteristic", characteristic.name);
        cells->addWidget(value, row, 1);
        ++row;
    }
    // Column 1 takes all spare width, so the name column stays as narrow as its widest name.
    cells->setColumnStretch(1, 1);
    column->addWidget(grid);
    return block;
}

} // namespace

QWidget *buildSelectionProfileList(const std::vector<std::shared_ptr<Profile>> &profiles, const Profile *ownProfile,
                                   const ProfileKeywordAction &onKeyword)
{
    // No profiles gives null rather than an empty section.
    if (profiles.empty())
        return nullptr;
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("profiles"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(12);
    for (const auto &profile : profiles)
        column->addWidget(profileBlock(*profile, profile.get() != ownProfile, onKeyword, section));
    return section;
}

} // namespace kestrine
