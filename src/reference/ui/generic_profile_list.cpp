/*
 * Lays out any game's profiles alike by sorting each profile's characteristics into keywords,
 * short values and long values. Short values are at most 14 trimmed characters with no line break.
 * They go to a ProfileCellGrid, which places its cells itself in a number of columns that depends
 * on the width. Keywords become chips, or one muted line without a tap handler, and long values
 * become markup paragraphs. The grid reports height-for-width so the parent layout reserves room
 * for the rows its columns need, and it repositions every cell on each resize.
 */
#include "reference/ui/generic_profile_list.h"

#include "reference/ui/keyword_chip.h"
#include "reference/ui/markup_text.h"
#include "reference/ui/reference_widgets.h"
#include "reference/ui/weapon_table.h"

#include "uikit/app_colors.h"
#include "uikit/flow_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// Vertical pixel gap between grid rows, shared by heightForWidth and resizeEvent so the reported
// height matches the placed cells.
constexpr int kRowGap = 6;

// Blank means empty after trimming, or a lone dash.
bool isBlank(const Characteristic &characteristic)
{
    const QString value = characteristic.value.trimmed();
    return value.isEmpty() || value == QLatin1String("-");
}

// For example, " 3+ " that is modified shows "3+*". A blank value shows "-" even when modified.
QString valueText(const Characteristic &characteristic)
{
    return isBlank(characteristic)
               ? QStringLiteral("-")
               : characteristic.value.trimmed() + (characteristic.isModified ? QStringLiteral("*") : QString());
}

// Builds one tappable cell that reports the characteristic's name. With an icon, the icon sits
// centred in an 18-pixel slot above the value; otherwise a small muted name label sits above it.
QWidget *cell(const Characteristic &characteristic, std::function<void(const QString &)> onTermTap, QWidget *icon)
{
    const QString name = characteristic.name;
    auto *box = new TapRow([onTermTap, name] {
        if (onTermTap)
            onTermTap(name);
    });
    box->setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(box);
    if (icon) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        auto *slot = new QWidget(box);
        slot->setFixedHeight(18);
        auto *slotLayout = new QHBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        // Reparenting hands ownership of the icon to the cell.
        icon->setParent(slot);
        slotLayout->addWidget(icon, 0, Qt::AlignCenter);
        layout->addWidget(slot);
        QLabel *value = plainLabel(valueText(characteristic), TextLook{15, AppColors::primaryText(), QFont::DemiBold},
                                   box, false);
        value->setAlignment(Qt::AlignHCenter);
        layout->addWidget(value);
        return box;
    }
    layout->setContentsMargins(0, 0, 6, 0);
    layout->setSpacing(0);
    layout->addWidget(plainLabel(name, TextLook{11, AppColors::mutedText()}, box, false));
    layout->addWidget(plainLabel(valueText(characteristic), TextLook{15, AppColors::primaryText(), QFont::DemiBold}, box,
                                 false));
    return box;
}

} // namespace

ProfileCellGrid::ProfileCellGrid(const std::vector<Characteristic> &cells,
                                 std::function<void(const QString &)> onTermTap, QWidget *parent,
                                 const StatIconFor &statIconFor, const TermTipFor &termTipFor)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    QList<QWidget *> icons;
    if (statIconFor) {
        for (const Characteristic &characteristic : cells)
            icons.append(statIconFor(characteristic.name));
    }
    // Icon mode needs an icon for every cell. No cells, no icon function, or a single null turns
    // it off, and the icons already made are then deleted because none will be parented. For
    // example, icons for two of three characteristics give a list containing null, so _icons is
    // false and both icons are freed.
    _icons = !cells.empty() && !icons.isEmpty() && !icons.contains(nullptr);
    if (!_icons)
        qDeleteAll(icons);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Characteristic &characteristic = cells[i];
        QWidget *view = cell(characteristic, onTermTap, _icons ? icons[qsizetype(i)] : nullptr);
        // Term tips wrap only plain cells, and icon cells are used as built. A null result from
        // the wrapper keeps the bare cell.
        if (!_icons && termTipFor) {
            const QString value = characteristic.value.trimmed();
            if (QWidget *wrapped = termTipFor(characteristic.name, value, view))
                view = wrapped;
        }
        // The cells are children without a layout, so resizeEvent is what positions them.
        view->setParent(this);
        _cells.append(view);
    }
}

int ProfileCellGrid::heightForWidth(int width) const
{
    if (_cells.isEmpty())
        return 0;
    // Every row is as tall as the first cell's hint. For example, 7 cells in 3 columns make 3
    // rows, giving a height of 3 × hint + 2 × kRowGap.
    const int columns = profileGridColumns(width, int(_cells.size()), _icons);
    const int rows = int((_cells.size() + columns - 1) / columns);
    return rows * _cells.front()->sizeHint().height() + (rows - 1) * kRowGap;
}

QSize ProfileCellGrid::sizeHint() const
{
    // The hint assumes a nominal 400-pixel width; the real height comes from heightForWidth once
    // the width is known.
    return {400, heightForWidth(400)};
}

void ProfileCellGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_cells.isEmpty())
        return;
    _columns = profileGridColumns(width(), int(_cells.size()), _icons);
    // Integer division leaves any leftover pixels empty at the right. For example, width 401 in 4
    // columns gives 100-pixel cells.
    const int cellWidth = width() / _columns;
    const int cellHeight = _cells.front()->sizeHint().height();
    for (qsizetype i = 0; i < _cells.size(); ++i) {
        const int row = int(i / _columns);
        const int column = int(i % _columns);
        // Cells fill rows left to right: cell i goes to row i / columns and column i % columns.
        // With 3 columns, cell 4 lands in row 1, column 1.
        _cells[i]->setGeometry(column * cellWidth, row * (cellHeight + kRowGap), cellWidth, cellHeight);
    }
}

GenericProfileList::GenericProfileList(const ProfileList &profiles, Options options, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (const ProfilePtr &profile : profiles) {
        auto *block = new QWidget(this);
        auto *blockLayout = new QVBoxLayout(block);
        blockLayout->setContentsMargins(0, 0, 0, 0);
        blockLayout->setSpacing(6);
        std::optional<Characteristic> keywords;
        std::vector<Characteristic> shortOnes;
        std::vector<Characteristic> longOnes;
        for (const Characteristic &characteristic : profile->characteristics) {
            // "Keywords" is kept out of both groups. A blank one is dropped, and if several
            // appear, the last non-blank one wins.
            if (characteristic.name == QLatin1String("Keywords")) {
                if (!isBlank(characteristic))
                    keywords = characteristic;
                continue;
            }
            const QString trimmed = characteristic.value.trimmed();
            // The length is checked on the trimmed value, but the line-break check uses the raw
            // value. "3+" is short, while a 15-character value or any value containing a newline
            // is long.
            if (trimmed.size() <= 14 && !characteristic.value.contains(QLatin1Char('\n')))
                shortOnes.push_back(characteristic);
            else
                longOnes.push_back(characteristic);
        }
        // Once a profile has real long text, its blank short values are dropped so the grid shows
        // no dashes. With only short values, blanks stay and show "-".
        if (std::any_of(longOnes.begin(), longOnes.end(), [](const Characteristic &c) { return !isBlank(c); }))
            std::erase_if(shortOnes, isBlank);
        // The comparison is by address, so only that very profile object loses its heading.
        if (profile.get() != options.untitledProfile)
            blockLayout->addWidget(plainLabel(profile->name + (options.nameSuffix ? options.nameSuffix(*profile) : QString()),
                                              TextLook{14, AppColors::primaryText(), QFont::Bold}, block));
        // A grid is added only when at least one short value is not blank.
        if (std::any_of(shortOnes.begin(), shortOnes.end(), [](const Characteristic &c) { return !isBlank(c); }))
            blockLayout->addWidget(
                new ProfileCellGrid(shortOnes, options.onTermTap, block, options.statIconFor, options.termTipFor));
        if (keywords && options.onKeywordTap) {
            auto *chips = new QWidget(block);
            chips->setObjectName(QStringLiteral("profileKeywords"));
            auto *flow = new FlowLayout(chips, 4);
            flow->setContentsMargins(0, 0, 0, 0);
            // The value is split on commas and empty pieces are skipped. A keyword listed in
            // modifiedTokens gets an asterisk on its chip, but the tap still reports the bare
            // keyword.
            for (const QString &part : keywords->value.split(QLatin1Char(','))) {
                const QString keyword = part.trimmed();
                if (keyword.isEmpty())
                    continue;
                const QString label = keyword + (keywords->modifiedTokens.contains(keyword) ? QStringLiteral("*") : QString());
                const auto tap = options.onKeywordTap;
                QWidget *chip = new KeywordChip(label, {}, [tap, keyword] { tap(keyword); });
                if (options.termTipFor) {
                    // Chips pass no value to the tip wrapper, and a null result keeps the plain
                    // chip.
                    if (QWidget *wrapped = options.termTipFor(keyword, std::nullopt, chip))
                        chip = wrapped;
                }
                chip->setParent(chips);
                flow->addWidget(chip);
            }
            blockLayout->addWidget(chips);
        } else if (keywords) {
            // Without a tap handler, the whole keyword value becomes one muted label, starred as a
            // whole when modified.
            blockLayout->addWidget(plainLabel(keywords->value.trimmed() + (keywords->isModified ? QStringLiteral("*") : QString()),
                                              TextLook{13, AppColors::mutedText(), QFont::Normal, true}, block));
        }
        for (const Characteristic &characteristic : longOnes) {
            // Long values that are blank or merely repeat the profile's name are skipped.
            if (isBlank(characteristic) || characteristic.value.trimmed() == profile->name)
                continue;
            QList<StyledRun> lead;
            // Every long characteristic except "Description" is led by its name in bold.
            if (characteristic.name != QLatin1String("Description"))
                lead.append({characteristic.name + QStringLiteral(": "), RunStyle::bold});
            blockLayout->addWidget(new MarkupText(characteristic.value, TextLook{14}, lead, block));
        }
        column->addWidget(block);
    }
}

} // namespace kestrine
