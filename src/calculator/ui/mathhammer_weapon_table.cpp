/*
 * Builds the weapon-profile card of the Mathhammer screen from a MathhammerScreenModel. The
 * constructor computes the firing plan once into _firing, then lays out the models bar, a header
 * row, one entry per profile group and one row per single profile. Each entry is assembled from
 * the same helpers (count chip, include box, bearer line, statline, keywords row), which read
 * _model and _firing at build time. Controls write back through the model using a QPointer that is
 * also checked with isDisposed, so a click that arrives after the model is gone does nothing. The
 * static helpers compute the column set, chip numbers, drop reasons and cell pieces without
 * building any widgets.
 */
#include "calculator/ui/mathhammer_weapon_table.h"

#include "calculator/mathhammer_characteristic_edits.h"
#include "calculator/mathhammer_screen_model.h"
#include "calculator/mathhammer_weapon_names.h"
#include "calculator/ui/calculator_style.h"
#include "calculator/ui/mathhammer_characteristic_dialog.h"
#include "calculator/ui/mathhammer_count_dialog.h"
#include "calculator/ui/mathhammer_keyword_dialogs.h"
#include "calculator/ui/mathhammer_models_bar.h"

#include "foundation/background_task.h"
#include "foundation/text_utils.h"
#include "rules/engine/profile_key.h"
#include "uikit/app_colors.h"
#include "uikit/flow_layout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

using calculator_style::css;
using calculator_style::styled;

namespace {

// Gives the column sequence for each weapon kind. The two lists differ only in the skill column,
// BS for ranged and WS for melee. They are static locals, so the returned reference stays valid
// for the life of the program.
const QStringList &fixedOrder(bool ranged)
{
    static const QStringList rangedOrder{QStringLiteral("Name"), QStringLiteral("Range"), QStringLiteral("A"),
                                         QStringLiteral("BS"),   QStringLiteral("S"),     QStringLiteral("AP"),
                                         QStringLiteral("D"),    QStringLiteral("Type"),  QStringLiteral("Ld")};
    static const QStringList meleeOrder{QStringLiteral("Name"), QStringLiteral("Range"), QStringLiteral("A"),
                                        QStringLiteral("WS"),   QStringLiteral("S"),     QStringLiteral("AP"),
                                        QStringLiteral("D"),    QStringLiteral("Type"),  QStringLiteral("Ld")};
    return ranged ? rangedOrder : meleeOrder;
}

// Stretch weight shared by the header labels and the stat cells so that both line up. Range gets
// 10 parts and every other column gets 8; for example, with Range, A, BS, S, AP and D, the Range
// cell takes 10 of 50 parts.
int stretchOf(const QString &column)
{
    return column == u"Range" ? 10 : 8;
}

QLabel *plain(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps names and values that contain '<' or '&' from being read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// One piece of a cell in the style of its runs: the runs' text, bold or italic when all of it is.
void applyRuns(QPushButton *cell, const QStringList &pieces)
{
    // Each piece becomes one text line with its rich-text markers removed. The two flags track
    // whether every run across all pieces shares a single style.
    QStringList lines;
    bool allBold = true;
    bool allItalic = true;
    for (const QString &piece : pieces) {
        QString line;
        for (const StyledRun &run : TextUtils::parseRichText(piece)) {
            line += run.text;
            allBold = allBold && run.style == RunStyle::bold;
            allItalic = allItalic && run.style == RunStyle::italic;
        }
        lines.append(line);
    }
    cell->setText(lines.join(QLatin1Char('\n')));
    QFont font = cell->font();
    // With no pieces the loops never run and both flags stay true, so the isEmpty check keeps an
    // empty cell from being drawn bold and italic.
    font.setBold(allBold && !pieces.isEmpty());
    font.setItalic(allItalic && !pieces.isEmpty());
    cell->setFont(font);
}

// Sets the hand-set count from the dialog's answer: -1 or the normal count removes it.
QCoro::Task<> askWeaponCount(QWidget *window, QPointer<MathhammerScreenModel> model, QString key, QString subtitle,
                             int current, int normal)
{
    const QString title = QStringLiteral("How many fire");
    auto asking = showMathhammerCountDialog(window, current, normal, subtitle, title);
    // The dialog is awaited, so the model may be deleted or disposed in the meantime. That is why
    // the QPointer and isDisposed are checked again after resuming.
    const std::optional<int> answer = co_await std::move(asking);
    // An empty optional leaves any existing override as it was.
    if (!answer || !model || model->isDisposed())
        co_return;
    // Storing the normal count as an override would change nothing, so that answer clears the key
    // just as -1 does. For example, with normal 3, an answer of 3 removes the override and an
    // answer of 2 stores 2.
    if (*answer == -1 || *answer == normal)
        model->setCountOverride(key, std::nullopt);
    else
        model->setCountOverride(key, *answer);
}

} // namespace

// Formats the chip as x<current>, adds /<nominal> when the two differ and adds * when the count is
// hand-set. Current 2, nominal 3 and overridden gives "x2/3*"; current 3, nominal 3 and not
// overridden gives "x3".
QString MathhammerCountChip::text() const
{
    QString text = QStringLiteral("x") + QString::number(current);
    if (current != nominal)
        text += QStringLiteral("/") + QString::number(nominal);
    if (overridden)
        text += QStringLiteral("*");
    return text;
}

// Keeps each fixed-order column that at least one profile in the list carries as a characteristic.
// The fixed order is kept whatever order the profiles use, and an empty list yields no columns.
// Name is kept when present and is skipped later by statline.
QStringList MathhammerWeaponTable::columnsOf(bool ranged, const ProfileList &profiles)
{
    QStringList columns;
    for (const QString &column : fixedOrder(ranged)) {
        const bool present = std::any_of(profiles.begin(), profiles.end(), [&column](const ProfilePtr &profile) {
            return std::any_of(profile->characteristics.begin(), profile->characteristics.end(),
                               [&column](const Characteristic &c) { return c.name == column; });
        });
        if (present)
            columns.append(column);
    }
    return columns;
}

// Nominal comes from the model's per-profile counts, or 1 when the key is absent. Normal is the
// firing plan's count for the key and falls back to nominal. Current is the model's final count
// for this firing, which may reflect a hand-set override.
MathhammerCountChip MathhammerWeaponTable::countChip(const MathhammerScreenModel &model, const Profile &profile,
                                                     const MathhammerFiring &firing)
{
    const QString key = profileKey(profile);
    MathhammerCountChip chip;
    chip.nominal = int(model.profileCounts().value(key, 1));
    chip.normal = firing.counts.contains(key) ? int(firing.counts.value(key)) : chip.nominal;
    chip.current = model.countFor(profile, firing);
    chip.overridden = model.countOverrides().contains(key);
    return chip;
}

// Ranged weapons get one of two fixed reasons depending on the pistol toggle. Melee weapons name
// the replacing weapon recorded in the firing plan, or fall back to a generic phrase, giving
// "Fighting with another weapon instead".
QString MathhammerWeaponTable::droppedReason(bool ranged, bool firePistols, const MathhammerFiring &firing,
                                             const QString &profileKey)
{
    if (ranged)
        return firePistols ? QStringLiteral("Firing pistols instead") : QStringLiteral("Firing other ranged weapons instead");
    const QString other = firing.replacedBy.contains(profileKey) ? firing.replacedBy.value(profileKey)
                                                                 : QStringLiteral("another weapon");
    return QStringLiteral("Fighting with ") + other + QStringLiteral(" instead");
}

// Splits on the ■ character and trims each part. Every part after the first gets the ■ back as a
// prefix, and every part is starred when the value is modified. For example, "3 ■ 6" with modified
// gives ["3*", "■ 6*"]. A value without the marker, including an empty one, yields exactly one
// piece.
QStringList MathhammerWeaponTable::cellPieces(const QString &value, bool modified)
{
    QStringList pieces;
    const QStringList parts = value.split(QChar(0x25A0));
    for (int i = 0; i < parts.size(); ++i) {
        QString piece = parts.at(i).trimmed();
        if (i > 0)
            piece = QStringLiteral("■ ") + piece;
        if (modified)
            piece += QStringLiteral("*");
        pieces.append(piece);
    }
    return pieces;
}

MathhammerWeaponTable::MathhammerWeaponTable(MathhammerScreenModel &model, bool wide, QWidget *parent)
    : QWidget(parent), _model(model), _wide(wide)
{
    setObjectName(QStringLiteral("weaponTable"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(8);
    const bool ranged = model.isRanged();
    // When neither groups nor single profiles exist, the card holds only a centred message and no
    // header or rows. _firing then stays default-constructed, which is fine because no helper that
    // reads it is called.
    if (model.profileGroups().empty() && model.singleProfiles().empty()) {
        QLabel *empty = plain(QStringLiteral("No ") + (ranged ? QStringLiteral("ranged") : QStringLiteral("melee"))
                                  + QStringLiteral(" weapons found"),
                              this);
        empty->setObjectName(QStringLiteral("noWeapons"));
        empty->setAlignment(Qt::AlignCenter);
        styled(empty, QStringLiteral("QLabel"), QStringLiteral("color: %1; padding: 12px;").arg(css(AppColors::secondaryText())));
        layout->addWidget(empty);
    } else {
        // Computed once per table and read by every count chip and bearer line. Nothing in this
        // class recomputes it.
        _firing = model.computeFiring();
        QLabel *title = plain((ranged ? QStringLiteral("Ranged") : QStringLiteral("Melee")) + QStringLiteral(" Weapon Profiles"), this);
        styled(title, QStringLiteral("QLabel"),
               QStringLiteral("color: %1; font-size: 16px; font-weight: bold;").arg(css(AppColors::primaryText())));
        layout->addWidget(title);

        MathhammerModelsBarInputs bar;
        bar.groups = model.loadout().groups;
        bar.modelsLeft = model.modelsLeft();
        // The callbacks passed to the models bar capture this guarded pointer rather than the
        // reference, so they do nothing once the model is deleted or disposed.
        QPointer<MathhammerScreenModel> guarded(&model);
        bar.onModelsLeftChanged = [guarded](const MathhammerModelGroup &group, std::optional<int> count) {
            if (guarded && !guarded->isDisposed())
                guarded->setModelsLeft(group.id, count);
        };
        bar.showPistolChoice = model.hasPistolChoice();
        bar.pistols = model.firePistols();
        bar.onPistolsChanged = [guarded](bool pistols) {
            if (guarded && !guarded->isDisposed())
                guarded->setFirePistols(pistols);
        };
        layout->addWidget(new MathhammerModelsBar(std::move(bar), this));
        layout->addWidget(headerRow());
        // Grouped weapons come before single ones. Each group is addressed by its index, which
        // entryOfGroup and the variant callbacks use to talk to the model.
        for (int i = 0; i < int(model.profileGroups().size()); ++i)
            layout->addWidget(entryOfGroup(i));
        for (const ProfilePtr &profile : model.singleProfiles())
            layout->addWidget(rowOfSingle(profile));
    }
    setStyleSheet(calculator_style::card(objectName(), AppColors::cardBackground(), AppColors::cardBorder())
                  + calculator_style::styledSheet());
}

// The header always shows the same six columns with the same stretch weights as the stat cells.
// The Ignored horizontal policy makes column widths follow the stretch weights rather than the
// length of the text.
QWidget *MathhammerWeaponTable::headerRow()
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("weaponHeader"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const QStringList titles{QStringLiteral("Range"), QStringLiteral("A"),
                             _model.isRanged() ? QStringLiteral("BS") : QStringLiteral("WS"), QStringLiteral("S"),
                             QStringLiteral("AP"), QStringLiteral("D")};
    for (const QString &title : titles) {
        QLabel *label = plain(title, row);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        styled(label, QStringLiteral("QLabel"), QStringLiteral("color: %1; font-weight: bold;").arg(css(AppColors::primaryText())));
        layout->addWidget(label, stretchOf(title));
    }
    return row;
}

// Shows the group's chosen variant, with its name, bearer line, statline and keywords, plus one
// radio button per variant.
QWidget *MathhammerWeaponTable::entryOfGroup(int index)
{
    const ProfileList &group = _model.profileGroups()[std::size_t(index)];
    const int chosen = _model.chosenVariant(index);
    // The chosen index is used directly to pick the shown profile, so it is expected to lie within
    // the group.
    const ProfilePtr &shown = group[std::size_t(chosen)];
    auto *entry = new QWidget(this);
    entry->setObjectName(QStringLiteral("weaponEntry"));
    entry->setProperty("weapon", weapon_names::baseName(shown->name));
    auto *layout = new QVBoxLayout(entry);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(4);

    auto *radios = new QWidget(entry);
    auto *radioFlow = new FlowLayout(radios, 6);
    auto *buttons = new QButtonGroup(radios);
    QPointer<MathhammerScreenModel> guarded(&_model);
    // Each radio's id equals its variant index, and the chosen one is also bold. A click reports
    // the pair (group index, variant index) to the model.
    for (int i = 0; i < int(group.size()); ++i) {
        auto *radio = new QRadioButton(weapon_names::profileLabel(group[std::size_t(i)]->name, false), radios);
        radio->setObjectName(QStringLiteral("profileChoice"));
        radio->setChecked(i == chosen);
        QFont font = radio->font();
        font.setBold(i == chosen);
        radio->setFont(font);
        styled(radio, QStringLiteral("QRadioButton"), QStringLiteral("color: %1;").arg(css(AppColors::primaryText())));
        buttons->addButton(radio, i);
        connect(radio, &QRadioButton::clicked, this, [guarded, index, i] {
            if (guarded && !guarded->isDisposed())
                guarded->setVariantChoice(index, i);
        });
        radioFlow->addWidget(radio);
    }
    // The include box is tied to every variant's key, so toggling it includes or excludes the
    // whole group. It starts ticked if any variant is still included.
    QStringList keys;
    bool anyIncluded = false;
    for (const ProfilePtr &profile : group) {
        keys.append(profileKey(*profile));
        anyIncluded = anyIncluded || !_model.excludedWeapons().contains(keys.back());
    }
    const QString name = weapon_names::displayName(*shown, 1, true);
    // The wide layout puts the title, radios, chip and box on one line, with the radios taking the
    // spare space. The narrow layout gives the wrapped title its own line and flows the chip and
    // box after the radios.
    if (_wide) {
        auto *line = new QWidget(entry);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        QLabel *title = plain(name, line);
        styled(title, QStringLiteral("QLabel"), QStringLiteral("color: %1; font-weight: bold;").arg(css(AppColors::primaryText())));
        row->addWidget(title);
        row->addWidget(radios, 1);
        row->addWidget(countChipButton(shown, line));
        row->addWidget(includeBox(keys, anyIncluded, line));
        layout->addWidget(line);
    } else {
        QLabel *title = plain(name, entry);
        title->setWordWrap(true);
        styled(title, QStringLiteral("QLabel"), QStringLiteral("color: %1; font-weight: bold;").arg(css(AppColors::primaryText())));
        layout->addWidget(title);
        radioFlow->addWidget(countChipButton(shown, radios));
        radioFlow->addWidget(includeBox(keys, anyIncluded, radios));
        layout->addWidget(radios);
    }
    layout->addWidget(bearerLine(*shown, entry));
    // Columns are taken from every variant in the group, so switching variants keeps the same set
    // of cells.
    layout->addWidget(statline(shown, columnsOf(_model.isRanged(), group), entry));
    layout->addWidget(keywordsRow(shown, entry));
    return entry;
}

// Has the same sections as a group entry but no radios. The weapon property holds the raw name
// here, whereas group entries use the base name.
QWidget *MathhammerWeaponTable::rowOfSingle(const ProfilePtr &profile)
{
    auto *entry = new QWidget(this);
    entry->setObjectName(QStringLiteral("weaponRow"));
    entry->setProperty("weapon", profile->name);
    auto *layout = new QVBoxLayout(entry);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(4);
    auto *line = new QWidget(entry);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel *title = plain(profile->name, line);
    title->setWordWrap(true);
    styled(title, QStringLiteral("QLabel"), QStringLiteral("color: %1; font-weight: bold;").arg(css(AppColors::primaryText())));
    row->addWidget(title, 1);
    row->addWidget(countChipButton(profile, line));
    const QString key = profileKey(*profile);
    // This include box covers only this profile's key.
    row->addWidget(includeBox({key}, !_model.excludedWeapons().contains(key), line));
    layout->addWidget(line);
    layout->addWidget(bearerLine(*profile, entry));
    layout->addWidget(statline(profile, columnsOf(_model.isRanged(), {profile}), entry));
    layout->addWidget(keywordsRow(profile, entry));
    return entry;
}

// The chip's numbers are captured when the button is built. On a click, the dialog starts from
// chip.current and treats chip.normal as the answer that clears the override.
QWidget *MathhammerWeaponTable::countChipButton(const ProfilePtr &profile, QWidget *parent)
{
    const MathhammerCountChip chip = countChip(_model, *profile, _firing);
    auto *button = new QPushButton(chip.text(), parent);
    button->setObjectName(QStringLiteral("countChip"));
    button->setToolTip(QStringLiteral("How many fire. Tap to change."));
    button->setCursor(Qt::PointingHandCursor);
    styled(button, QStringLiteral("QPushButton"),
           QStringLiteral("background: %1; border: none; border-radius: 4px; color: %2; padding: 2px 8px; font-weight: %3;")
               .arg(css(AppColors::secondaryCardBackground()), css(AppColors::primaryText()),
                    chip.bold() ? QStringLiteral("bold") : QStringLiteral("normal")));
    QPointer<MathhammerScreenModel> guarded(&_model);
    const QString key = profileKey(*profile);
    const QString subtitle = weapon_names::stripped(profile->name);
    connect(button, &QPushButton::clicked, this, [this, guarded, key, subtitle, chip] {
        // The coroutine runs detached, so the click handler returns at once. window() is evaluated
        // at click time.
        startInBackground(askWeaponCount(window(), guarded, key, subtitle, chip.current, chip.normal),
                          QStringLiteral("MathHammer"));
    });
    return button;
}

// Unticking reports all the given keys as excluded and ticking reports them as included. The
// tooltip reflects the state at build time.
QWidget *MathhammerWeaponTable::includeBox(const QStringList &keys, bool ticked, QWidget *parent)
{
    auto *box = new QCheckBox(parent);
    box->setObjectName(QStringLiteral("includeBox"));
    box->setFixedSize(28, 28);
    box->setChecked(ticked);
    box->setToolTip(ticked ? QStringLiteral("Included, tap to exclude") : QStringLiteral("Excluded, tap to include"));
    QPointer<MathhammerScreenModel> guarded(&_model);
    connect(box, &QCheckBox::toggled, this, [guarded, keys](bool on) {
        if (guarded && !guarded->isDisposed())
            guarded->setWeaponsExcluded(keys, !on);
    });
    return box;
}

QWidget *MathhammerWeaponTable::bearerLine(const Profile &profile, QWidget *parent)
{
    const QString key = profileKey(profile);
    // A hand-set count ignores the plan's list of replacing weapons. For example, an overridden
    // key shows no "instead" line even if the plan dropped it.
    const QStringList dropped = _model.countOverrides().contains(key) ? QStringList() : _firing.droppedBy.value(key);
    QString bearer = _model.bearerLabels().value(key);
    // When a weapon is dropped and fires zero, the bearer label is hidden so that only the
    // "instead" line remains.
    if (!dropped.isEmpty() && _model.countFor(profile, _firing) == 0)
        bearer.clear();
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("bearerLine"));
    auto *layout = new QVBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // With nothing to show, an empty zero-height widget is returned rather than null, because
    // callers add the result unconditionally.
    if (bearer.isEmpty() && dropped.isEmpty()) {
        line->setFixedHeight(0);
        return line;
    }
    const QString soft = QStringLiteral("color: %1; font-size: 12px;").arg(css(AppColors::secondaryText()));
    if (!bearer.isEmpty()) {
        QLabel *text = plain(bearer, line);
        text->setObjectName(QStringLiteral("bearerText"));
        text->setWordWrap(true);
        styled(text, QStringLiteral("QLabel"), soft);
        layout->addWidget(text);
    }
    if (!dropped.isEmpty()) {
        // Reads as "<reason>: <weapon names joined by commas>".
        QLabel *instead = plain(droppedReason(_model.isRanged(), _model.firePistols(), _firing, key) + QStringLiteral(": ")
                                    + dropped.join(QStringLiteral(", ")),
                                line);
        instead->setObjectName(QStringLiteral("insteadText"));
        instead->setWordWrap(true);
        styled(instead, QStringLiteral("QLabel"), soft + QStringLiteral(" font-style: italic;"));
        layout->addWidget(instead);
    }
    return line;
}

// Builds one flat button per column except Name, with stretch weights matching the header. Edited
// values are drawn in the accent colour and starred via cellPieces. Clicking a cell opens the
// characteristic editor for that column.
QWidget *MathhammerWeaponTable::statline(const ProfilePtr &profile, const QStringList &columns, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("statline"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QPointer<MathhammerScreenModel> guarded(&_model);
    for (const QString &column : columns) {
        if (column == u"Name")
            continue;
        QString value = _model.characteristicValue(*profile, column);
        // Range is the only column whose value passes through the display formatter before it is
        // split into pieces.
        if (column == u"Range")
            value = characteristic_edits::formatRangeDisplay(value);
        const bool modified = _model.isCharacteristicModified(*profile, column);
        auto *cell = new QPushButton(row);
        cell->setObjectName(QStringLiteral("statCell"));
        cell->setProperty("characteristic", column);
        cell->setCursor(Qt::PointingHandCursor);
        cell->setFlat(true);
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        applyRuns(cell, cellPieces(value, modified));
        styled(cell, QStringLiteral("QPushButton"),
               QStringLiteral("color: %1; text-align: left; border: none; background: transparent; padding: 2px 0px;")
                   .arg(css(modified ? AppColors::accentColor() : AppColors::primaryText())));
        connect(cell, &QPushButton::clicked, this, [this, guarded, profile, column] {
            if (guarded && !guarded->isDisposed())
                openCharacteristicEditor(*guarded, profile, column, window());
        });
        layout->addWidget(cell, stretchOf(column));
    }
    return row;
}

// Printed keywords are shown as plain labels. Added keywords are buttons marked with * and ✕ that
// ask the model to remove them on click. A trailing ⊕ button opens the keyword dialog for the
// profile.
QWidget *MathhammerWeaponTable::keywordsRow(const ProfilePtr &profile, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("keywordsRow"));
    auto *flow = new FlowLayout(row, 4);
    const QString chipLook = QStringLiteral("background: %1; border: 1px solid %2; border-radius: 10px; color: %3; "
                                            "padding: 1px 8px; font-size: 12px;")
                                 .arg(css(AppColors::secondaryCardBackground()), css(AppColors::secondaryCardBorder()),
                                      css(AppColors::primaryText()));
    for (const QString &keyword : _model.printedKeywords(*profile)) {
        QLabel *chip = plain(keyword, row);
        chip->setObjectName(QStringLiteral("printedKeyword"));
        styled(chip, QStringLiteral("QLabel"), chipLook);
        flow->addWidget(chip);
    }
    QPointer<MathhammerScreenModel> guarded(&_model);
    for (const QString &keyword : _model.shownAddedKeywords(*profile)) {
        auto *chip = new QPushButton(keyword + QStringLiteral("*  ✕"), row);
        chip->setObjectName(QStringLiteral("addedKeyword"));
        chip->setProperty("keyword", keyword);
        chip->setToolTip(QStringLiteral("Remove"));
        styled(chip, QStringLiteral("QPushButton"), chipLook);
        connect(chip, &QPushButton::clicked, this, [guarded, profile, keyword] {
            if (guarded && !guarded->isDisposed())
                guarded->removeKeyword(*profile, keyword);
        });
        flow->addWidget(chip);
    }
    auto *add = new QToolButton(row);
    add->setObjectName(QStringLiteral("addKeywordButton"));
    add->setText(QStringLiteral("⊕"));
    add->setToolTip(QStringLiteral("Add weapon keyword"));
    add->setAutoRaise(true);
    styled(add, QStringLiteral("QToolButton"), QStringLiteral("color: %1; border: none; font-size: 16px;").arg(css(AppColors::primaryText())));
    connect(add, &QToolButton::clicked, this, [this, guarded, profile] {
        if (guarded && !guarded->isDisposed())
            openWeaponKeywordsDialog(*guarded, profile, window());
    });
    flow->addWidget(add);
    return row;
}

} // namespace kestrine
