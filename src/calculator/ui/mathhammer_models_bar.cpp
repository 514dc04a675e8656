/*
 * Builds the strip above the weapon table that shows how many models of each group are left, plus
 * the choice between pistols and other ranged weapons. The constructor works out the group labels
 * once, then builds two views of the same counts: a flow with one chip per group and a row with a
 * single summary chip. resizeEvent shows only one of them, chosen by the bar's width. A group chip
 * opens a count dialog in the background, and the summary chip opens a sheet with a minus and a
 * plus button per group. Every answer goes through report, which sends back "none" for a full
 * group. The bar never redraws its own chips: it shows only the inputs it was built with.
 */
#include "calculator/ui/mathhammer_models_bar.h"

#include "calculator/mathhammer_weapon_names.h"
#include "calculator/ui/calculator_style.h"
#include "calculator/ui/mathhammer_count_dialog.h"

#include "foundation/background_task.h"
#include "uikit/app_colors.h"
#include "uikit/bottom_sheet.h"
#include "uikit/flow_layout.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace kestrine {

using calculator_style::css;
using calculator_style::styled;

namespace {

using ModelsChange = std::function<void(const MathhammerModelGroup &, std::optional<int>)>;

// A pill button used for the group chips and the summary chip; bold is set for a group, or a
// total, that is below full strength.
QPushButton *barChip(const QString &text, bool bold, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    styled(button, QStringLiteral("QPushButton"),
           calculator_style::pillBody(AppColors::secondaryCardBackground(), AppColors::secondaryCardBorder(),
                                      AppColors::primaryText(), bold));
    return button;
}

// A checkable pill whose fill and bold text follow the selected flag given here. The style is set
// once, so checking the button later does not change how it looks.
QPushButton *choiceChip(const QString &text, bool selected, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setCheckable(true);
    button->setChecked(selected);
    const QColor fill = selected ? AppColors::eitherPlayerStratagem() : AppColors::secondaryCardBackground();
    styled(button, QStringLiteral("QPushButton"),
           calculator_style::pillBody(fill, AppColors::secondaryCardBorder(), AppColors::primaryText(), selected));
    return button;
}

// Plain text format makes a label show characters such as "<" as they are, not as markup.
QLabel *smallText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    styled(label, QStringLiteral("QLabel"), QStringLiteral("color: %1; font-size: 12px;").arg(css(AppColors::secondaryText())));
    return label;
}

// Hands a count on: none (and the dialog's Reset) and the full size put the group back to full.
void report(const ModelsChange &change, const MathhammerModelGroup &group, std::optional<int> count)
{
    // Without a callback, a count has nowhere to go and is dropped.
    if (!change)
        return;
    // No count, -1 or the group's full size all become nullopt, meaning "back to full". For a
    // group of 5, a count of 5 is reported as nullopt and a count of 3 as 3.
    if (!count || *count == -1 || *count == group.models)
        change(group, std::nullopt);
    else
        change(group, *count);
}

// The change callback guards the screen it changes, so an answer after the screen went is dropped.
QCoro::Task<> askGroupCount(QWidget *window, ModelsChange change, MathhammerModelGroup group, QString label, int current)
{
    // The group and label are taken by value, so they stay valid across the co_await after the
    // chip that started this coroutine is gone.
    const QString title = QStringLiteral("Models left");
    auto asking = showMathhammerCountDialog(window, current, group.models, label, title, group.models);
    const std::optional<int> answer = co_await std::move(asking);
    // A cancelled dialog gives no answer, and then nothing is reported.
    if (answer)
        report(change, group, answer);
}

// The models sheet: its own copy of the counts, each step reported at once.
class ModelsSheet final : public QDialog
{
public:
    // Starts each row from the bar's counts through live, then edits only its own _counts. Every
    // step is reported at once, so the screen stays current while the sheet is still open.
    ModelsSheet(std::vector<MathhammerModelGroup> groups, const QHash<QString, int> &modelsLeft,
                const QHash<QString, QString> &labels, ModelsChange change, QWidget *parent)
        : QDialog(parent), _groups(std::move(groups)), _change(std::move(change))
    {
        setObjectName(QStringLiteral("modelsSheet"));
        // openSheet allocates the sheet with new and keeps no pointer to it, so the sheet deletes
        // itself when closed.
        setAttribute(Qt::WA_DeleteOnClose);
        setStyleSheet(QStringLiteral("#modelsSheet { background: %1; border-top-left-radius: 12px; "
                                     "border-top-right-radius: 12px; }"
                                     "QToolButton { color: %2; background: transparent; border: 1px solid %3; "
                                     "border-radius: 4px; min-width: 24px; min-height: 24px; font-size: 16px; }"
                                     "QToolButton:disabled { color: %4; }")
                          .arg(css(AppColors::cardBackground()), css(AppColors::primaryText()),
                               css(AppColors::secondaryCardBorder()), css(AppColors::secondaryTextWithOpacity30())));
        auto *layout = new QVBoxLayout(this);
        auto *title = new QLabel(QStringLiteral("Models left"), this);
        title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
        layout->addWidget(title);
        auto *grid = new QGridLayout;
        // _counts, _rows and _groups are filled in the same order, so one index i reaches a group,
        // its count and its row in all three.
        for (std::size_t i = 0; i < _groups.size(); ++i) {
            const MathhammerModelGroup &group = _groups[i];
            _counts.push_back(MathhammerModelsBar::live(group, modelsLeft));
            auto *name = new QLabel(labels.value(group.id, group.name), this);
            name->setTextFormat(Qt::PlainText);
            name->setWordWrap(true);
            auto *minus = new QToolButton(this);
            minus->setObjectName(QStringLiteral("sheetMinus"));
            minus->setText(QStringLiteral("−"));
            minus->setToolTip(QStringLiteral("One fewer"));
            auto *count = new QLabel(this);
            count->setObjectName(QStringLiteral("sheetCount"));
            count->setStyleSheet(QStringLiteral("font-weight: bold;"));
            auto *plus = new QToolButton(this);
            plus->setObjectName(QStringLiteral("sheetPlus"));
            plus->setText(QStringLiteral("+"));
            plus->setToolTip(QStringLiteral("One more"));
            grid->addWidget(name, int(i), 0);
            grid->addWidget(minus, int(i), 1);
            grid->addWidget(count, int(i), 2, Qt::AlignCenter);
            grid->addWidget(plus, int(i), 3);
            _rows.push_back({minus, count, plus});
            // The lambdas read _counts[i] when clicked, not when built, so repeated clicks keep
            // stepping from the latest value.
            connect(minus, &QToolButton::clicked, this, [this, i] { step(i, _counts[i] - 1); });
            connect(plus, &QToolButton::clicked, this, [this, i] { step(i, _counts[i] + 1); });
        }
        grid->setColumnStretch(0, 1);
        layout->addLayout(grid);
        auto *all = new QPushButton(QStringLiteral("All models"), this);
        all->setObjectName(QStringLiteral("allModels"));
        all->setFlat(true);
        // Steps only the groups that are not full. step then reports each of them at full size,
        // which report turns into nullopt.
        connect(all, &QPushButton::clicked, this, [this] {
            for (std::size_t i = 0; i < _groups.size(); ++i) {
                if (_counts[i] != _groups[i].models)
                    step(i, _groups[i].models);
            }
        });
        layout->addWidget(all, 0, Qt::AlignRight);
        refresh();
    }

private:
    struct Row
    {
        QToolButton *minus;
        QLabel *count;
        QToolButton *plus;
    };

    // Ignores values outside 0..size. For a group of 4, step(i, 3) stores 3, shows "3/4" and
    // reports 3, while step(i, 4) reports nullopt.
    void step(std::size_t i, int count)
    {
        const MathhammerModelGroup &group = _groups[i];
        if (count < 0 || count > group.models)
            return;
        _counts[i] = count;
        refresh();
        report(_change, group, count);
    }

    void refresh()
    {
        for (std::size_t i = 0; i < _groups.size(); ++i) {
            // Minus works from 1 upward and plus works below the group size, so the buttons can't
            // go past the range that step accepts.
            _rows[i].minus->setEnabled(_counts[i] >= 1);
            _rows[i].plus->setEnabled(_counts[i] < _groups[i].models);
            _rows[i].count->setText(QString::number(_counts[i]) + QStringLiteral("/") + QString::number(_groups[i].models));
        }
    }

    std::vector<MathhammerModelGroup> _groups;
    ModelsChange _change;
    std::vector<int> _counts;
    std::vector<Row> _rows;
};

} // namespace

// Example: "Plasma gun - overcharge::x1" is cut to "Plasma gun - overcharge" and then to "Plasma
// gun" at its last " - ". Only the first marker is removed. A " - " at index 0 is not cut, so no
// name ends up empty that way.
QString MathhammerModelsBar::weaponName(const QString &profileKey)
{
    const qsizetype cut = profileKey.indexOf(QStringLiteral("::"));
    QString name = cut < 0 ? profileKey : profileKey.left(cut);
    const qsizetype marker = name.indexOf(QChar(weapon_names::kMultiProfileMarker));
    if (marker >= 0)
        name.remove(marker, 1);
    name = name.trimmed();
    const qsizetype dash = name.lastIndexOf(QStringLiteral(" - "));
    return dash >= 1 ? name.left(dash).trimmed() : name;
}

// A group missing from modelsLeft counts as full. Stored values are clamped, so 7 for a group of 5
// gives 5, and a negative size clamps to 0.
int MathhammerModelsBar::live(const MathhammerModelGroup &group, const QHash<QString, int> &modelsLeft)
{
    return std::clamp(modelsLeft.value(group.id, group.models), 0, std::max(0, group.models));
}

// The bar shows counts only when there are two or more models in all. A single group of one model
// hides them.
bool MathhammerModelsBar::showsModels(const std::vector<MathhammerModelGroup> &groups)
{
    int total = 0;
    for (const MathhammerModelGroup &group : groups)
        total += group.models;
    return !groups.empty() && total > 1;
}

// Groups that share a name get a suffix listing the weapons that no other group of that name has
// in full. Example: two "Squad" groups, A with Rifle and Pistol, B with Launcher and Pistol. For
// A, the common set from B is {Launcher, Pistol}, so A becomes "Squad (Rifle)" and B becomes
// "Squad (Launcher)".
QHash<QString, QString> MathhammerModelsBar::labels(const std::vector<MathhammerModelGroup> &groups)
{
    QStringList names;
    QHash<QString, std::vector<const MathhammerModelGroup *>> byName;
    for (const MathhammerModelGroup &group : groups) {
        // QHash has no order, so names keeps the order in which each name first appears.
        if (!byName.contains(group.name))
            names.append(group.name);
        // These pointers point into groups and are only used during this call.
        byName[group.name].push_back(&group);
    }
    // Turns each profile key of a group into a weapon name and skips repeats, so several profiles
    // of one weapon count once.
    const auto weaponsOf = [](const MathhammerModelGroup &group) {
        QStringList weapons;
        for (const auto &[key, weight] : group.weapons) {
            const QString name = weaponName(key);
            if (!weapons.contains(name))
                weapons.append(name);
        }
        return weapons;
    };
    QHash<QString, QString> result;
    for (const QString &name : names) {
        const std::vector<const MathhammerModelGroup *> &same = byName[name];
        // A name used by only one group is its label as it stands.
        if (same.size() == 1) {
            result.insert(same.front()->id, name);
            continue;
        }
        for (const MathhammerModelGroup *group : same) {
            std::optional<QSet<QString>> common;
            for (const MathhammerModelGroup *other : same) {
                if (other == group)
                    continue;
                const QStringList weapons = weaponsOf(*other);
                const QSet<QString> set(weapons.begin(), weapons.end());
                // The first other group starts the common set, and each later one narrows it by
                // intersection.
                common = common ? common->intersect(set) : set;
            }
            QStringList distinct;
            for (const QString &weapon : weaponsOf(*group)) {
                if (!common || !common->contains(weapon))
                    distinct.append(weapon);
            }
            // If every weapon of a group is also held by all its namesakes, its label stays plain.
            // Two groups with the same weapons then share one label.
            result.insert(group->id, distinct.isEmpty() ? name
                                                        : name + QStringLiteral(" (") + distinct.join(QStringLiteral(", "))
                                                              + QStringLiteral(")"));
        }
    }
    return result;
}

// _labels is initialised after _inputs because it is declared after it, so labels() reads the
// groups that were already moved in.
MathhammerModelsBar::MathhammerModelsBar(MathhammerModelsBarInputs inputs, QWidget *parent)
    : QWidget(parent), _inputs(std::move(inputs)), _labels(labels(_inputs.groups))
{
    setObjectName(QStringLiteral("modelsBar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const bool models = showsModels(_inputs.groups);
    if (models) {
        int alive = 0;
        int total = 0;
        bool changed = false;
        // Both views are built up front, and resizeEvent later picks one of them.
        _wide = new QWidget(this);
        _wide->setObjectName(QStringLiteral("modelsWide"));
        auto *flow = new FlowLayout(_wide, 6);
        flow->addWidget(smallText(QStringLiteral("Models left:"), _wide));
        for (const MathhammerModelGroup &group : _inputs.groups) {
            const int count = live(group, _inputs.modelsLeft);
            alive += count;
            total += group.models;
            // changed becomes true if any group is below full. It adds the asterisk and the bold
            // text to the summary chip.
            changed = changed || count != group.models;
            const QString label = _labels.value(group.id, group.name);
            QString text = label + QStringLiteral(" ") + QString::number(count) + QStringLiteral("/") + QString::number(group.models);
            if (count != group.models)
                text += QStringLiteral("*");
            QPushButton *chip = barChip(text, count != group.models, _wide);
            chip->setObjectName(QStringLiteral("modelChip"));
            // The group and label are captured by copy, so the lambda does not depend on the loop
            // variable.
            connect(chip, &QPushButton::clicked, this, [this, group, label] { askCount(group, label); });
            flow->addWidget(chip);
        }
        _narrow = new QWidget(this);
        _narrow->setObjectName(QStringLiteral("modelsNarrow"));
        auto *row = new QHBoxLayout(_narrow);
        row->setContentsMargins(0, 0, 0, 0);
        QString text = QStringLiteral("Models left: ") + QString::number(alive) + QStringLiteral("/") + QString::number(total);
        if (changed)
            text += QStringLiteral("*");
        QPushButton *summary = barChip(text, changed, _narrow);
        summary->setObjectName(QStringLiteral("modelsSummaryChip"));
        connect(summary, &QPushButton::clicked, this, [this] { openSheet(); });
        row->addWidget(summary);
        row->addStretch(1);
        layout->addWidget(_wide);
        layout->addWidget(_narrow);
        // Until the first resize event, the narrow view is the one shown.
        _wide->hide();
    }
    if (_inputs.showPistolChoice) {
        auto *pistols = new QWidget(this);
        pistols->setObjectName(QStringLiteral("pistolChoice"));
        auto *flow = new FlowLayout(pistols, 6);
        QLabel *label = smallText(QStringLiteral("Models with pistols fire:"), pistols);
        label->setToolTip(QStringLiteral("Each model that is not a Monster or Vehicle fires either its Pistol / "
                                         "Close-quarters weapons or its other ranged weapons. A model with only one "
                                         "kind always fires it."));
        flow->addWidget(label);
        QPushButton *other = choiceChip(QStringLiteral("Other ranged weapons"), !_inputs.pistols, pistols);
        other->setObjectName(QStringLiteral("otherRangedChoice"));
        QPushButton *pistol = choiceChip(QStringLiteral("Pistols"), _inputs.pistols, pistols);
        pistol->setObjectName(QStringLiteral("pistolsChoice"));
        // Each lambda holds its own copy of the callback. Clicking the chip that is already
        // selected still reports its value.
        connect(other, &QPushButton::clicked, this, [f = _inputs.onPistolsChanged] {
            if (f)
                f(false);
        });
        connect(pistol, &QPushButton::clicked, this, [f = _inputs.onPistolsChanged] {
            if (f)
                f(true);
        });
        flow->addWidget(other);
        flow->addWidget(pistol);
        layout->addWidget(pistols);
    }
    // With neither part to show, the bar takes no height in the layout.
    if (!models && !_inputs.showPistolChoice)
        setFixedHeight(0);
    setStyleSheet(calculator_style::styledSheet());
}

// _wide is null when the models part was never built, and then there is nothing to switch. A width
// of exactly kWideWidth already picks the wide view.
void MathhammerModelsBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!_wide)
        return;
    const bool wide = event->size().width() >= kWideWidth;
    _wide->setVisible(wide);
    _narrow->setVisible(!wide);
}

void MathhammerModelsBar::askCount(const MathhammerModelGroup &group, const QString &label)
{
    // The dialog opens at the group's current live count and gets the top-level window as its
    // parent.
    startInBackground(askGroupCount(window(), _inputs.onModelsLeftChanged, group, label, live(group, _inputs.modelsLeft)),
                      QStringLiteral("MathHammer"));
}

void MathhammerModelsBar::openSheet()
{
    // The sheet gets its own copies of the groups, counts and labels, and uses the window as its
    // parent.
    auto *sheet = new ModelsSheet(_inputs.groups, _inputs.modelsLeft, _labels, _inputs.onModelsLeftChanged, window());
    // The sheet's height is its preferred height plus 24.
    placeAtWindowFoot(*sheet, this, sheet->sizeHint().height() + 24, 560);
    sheet->open();
}

} // namespace kestrine
