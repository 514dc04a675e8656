/*
 * Builds a bottom-sheet list dialog for picking one unit or a reference-search entry, plus a
 * coroutine that shows it and waits for the result. The constructor fills a QListWidget with an
 * optional reference row, a title row for each section that has units, and one row per unit. Each
 * unit is stored in _rows at the index saved on its item. A click on a row sets _pick and accepts.
 * The coroutine reads the pick from a shared slot filled when the dialog finishes, because the
 * dialog deletes itself on close.
 */
#include "calculator/ui/mathhammer_unit_picker.h"

#include "calculator/ui/calculator_style.h"

#include "app/ui/home_screen_support.h"
#include "foundation/wait_for_signal.h"
#include "uikit/app_colors.h"
#include "uikit/bottom_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace kestrine {

using calculator_style::css;

namespace {

// Timeout for the wait on the sheet: 24 × 365 hours, so in ordinary use the wait ends through the
// finished signal rather than by timing out.
constexpr std::chrono::hours kSheetWait{24 * 365};
// Item data role holding each row's index into _rows, or a negative marker for rows that are not
// units.
constexpr int kRowRole = Qt::UserRole + 1;
// Title rows and the empty-message row use -2 instead of this marker. The click handler ignores
// -2, because it is neither this marker nor a valid index.
constexpr int kReferenceRow = -1;

QLabel *plain(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The name takes the spare width with stretch 1. A non-empty trailing text sits at the right in
// the secondary colour, and an empty one adds no second label.
QWidget *rowWidget(const QString &name, const QString &trailing, bool bold, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 12, 6);
    QLabel *label = plain(name, row);
    label->setStyleSheet(QStringLiteral("color: %1;%2").arg(css(AppColors::primaryText()), bold ? QStringLiteral(" font-weight: bold;") : QString()));
    layout->addWidget(label, 1);
    if (!trailing.isEmpty()) {
        QLabel *points = plain(trailing, row);
        points->setStyleSheet(QStringLiteral("color: %1;").arg(css(AppColors::secondaryText())));
        layout->addWidget(points);
    }
    return row;
}

QWidget *referenceRow(QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 12, 6);
    auto *icon = new QLabel(row);
    icon->setPixmap(home::searchIcon(AppColors::primaryText()).pixmap(18, 18));
    layout->addWidget(icon);
    QLabel *label = plain(QStringLiteral("Search Reference…"), row);
    label->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(css(AppColors::primaryText())));
    layout->addWidget(label, 1);
    return row;
}

// The handler that copies the pick into the shared slot is connected here, before the caller
// starts waiting. Qt runs slots in connection order, so the slot is filled before the wait
// resumes.
MathhammerUnitPicker *makePicker(QWidget *context, const std::vector<MathhammerUnitSection> &sections,
                                 const QString &title, bool offerReference, const SelectionCost &cost,
                                 const std::shared_ptr<std::optional<MathhammerUnitPick>> &pick)
{
    QWidget *window = context ? context->window() : nullptr;
    auto *picker = new MathhammerUnitPicker(sections, title, offerReference, cost, window);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(picker, &QDialog::finished, picker, [picker, pick] { *pick = picker->pick(); });
    // Height is 70% of the window, or 480 with no window, capped by the content: a window 1000
    // high with a sizeHint height of 300 gives min(700, 340) = 340.
    const int height = window ? int(window->height() * 0.7) : 480;
    placeAtWindowFoot(*picker, context, std::min(height, picker->sizeHint().height() + 40), 560);
    return picker;
}

} // namespace

MathhammerUnitPicker::MathhammerUnitPicker(const std::vector<MathhammerUnitSection> &sections, const QString &title,
                                           bool offerReference, const SelectionCost &cost, QWidget *parent)
    : QDialog(parent), _list(new QListWidget(this))
{
    setObjectName(QStringLiteral("unitPicker"));
    setWindowTitle(title);
    setStyleSheet(QStringLiteral("#unitPicker { background: %1; border-top-left-radius: 12px; border-top-right-radius: 12px; }")
                      .arg(css(AppColors::cardBackground())));
    auto *layout = new QVBoxLayout(this);
    QLabel *heading = plain(title, this);
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: %1;").arg(css(AppColors::primaryText())));
    layout->addWidget(heading);
    _list->setObjectName(QStringLiteral("unitPickerList"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; }"
                                        "QListWidget::item { background: transparent; border: none; }"
                                        "QListWidget::item:hover { background: %1; }")
                             .arg(css(AppColors::secondaryCardBackground())));
    // Each item carries its row value and accessible text, and its widget is drawn at the widget's
    // own size hint. Unselectable rows get no item flags.
    const auto addRow = [this](QWidget *widget, int row, bool selectable, const QString &text) {
        auto *item = new QListWidgetItem(_list);
        item->setData(kRowRole, row);
        item->setData(Qt::AccessibleTextRole, text);
        if (!selectable)
            item->setFlags(Qt::NoItemFlags);
        item->setSizeHint(widget->sizeHint());
        _list->setItemWidget(item, widget);
    };
    if (offerReference)
        addRow(referenceRow(_list), kReferenceRow, true,
               QStringLiteral("Search Reference…"));
    bool any = false;
    for (const MathhammerUnitSection &section : sections) {
        if (section.units.empty())
            continue;
        any = true;
        QLabel *header = plain(section.title, _list);
        header->setObjectName(QStringLiteral("unitSectionTitle"));
        header->setContentsMargins(12, 10, 12, 2);
        header->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: bold; color: %1;").arg(css(AppColors::secondaryText())));
        addRow(header, -2, false, section.title);
        for (const MathhammerAttacker &unit : section.units) {
            // With no cost function every unit costs 0, and a cost below 1 shows no points text.
            const int points = cost ? cost(*unit.selection()) : 0;
            // The row value is _rows.size() taken before the push below, so it equals this unit's
            // index in _rows.
            addRow(rowWidget(unit.name(), points >= 1 ? QString::number(points) + QStringLiteral(" pts") : QString(), false, _list),
                   int(_rows.size()), true, unit.name());
            _rows.push_back(unit);
        }
    }
    // The message is added only when there is neither a unit row nor a reference row, so the list
    // always has at least one row.
    if (!any && !offerReference) {
        QLabel *empty = plain(QStringLiteral("No other units with weapons in this list."), _list);
        empty->setObjectName(QStringLiteral("noUnits"));
        empty->setContentsMargins(12, 8, 12, 8);
        empty->setStyleSheet(QStringLiteral("color: %1;").arg(css(AppColors::secondaryText())));
        addRow(empty, -2, false, empty->text());
    }
    layout->addWidget(_list, 1);
    layout->addSpacing(8);
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const int row = item->data(kRowRole).toInt();
        if (row == kReferenceRow)
            chooseReference();
        else if (row >= 0 && std::size_t(row) < _rows.size()) {
            _pick = MathhammerUnitPick{_rows[std::size_t(row)], false};
            accept();
        }
    });
}

// Emits the same signal a tap does, so picking and accepting go through the click handler. The
// first unit whose name matches wins.
bool MathhammerUnitPicker::chooseUnit(const QString &name)
{
    for (int i = 0; i < _list->count(); ++i) {
        QListWidgetItem *item = _list->item(i);
        const int row = item->data(kRowRole).toInt();
        if (row >= 0 && std::size_t(row) < _rows.size() && _rows[std::size_t(row)].name() == name) {
            Q_EMIT _list->itemClicked(item);
            return true;
        }
    }
    return false;
}

void MathhammerUnitPicker::chooseReference()
{
    _pick = MathhammerUnitPick::referencePick();
    accept();
}

QCoro::Task<std::optional<MathhammerUnitPick>> showMathhammerUnitPicker(QWidget *context,
                                                                        std::vector<MathhammerUnitSection> sections,
                                                                        QString title, bool offerReference,
                                                                        SelectionCost cost)
{
    // The pick goes through a shared slot because the picker deletes itself on close. QPointer
    // tracks that deletion.
    auto pick = std::make_shared<std::optional<MathhammerUnitPick>>();
    QPointer<MathhammerUnitPicker> picker = makePicker(context, sections, title, offerReference, cost, pick);
    // open() returns at once. Finished fires on accept and on dismissal alike, and a dismissal
    // leaves the slot empty.
    picker->open();
    co_await waitForSignal(picker.data(), &QDialog::finished, kSheetWait);
    std::optional<MathhammerUnitPick> result = *pick;
    co_return result;
}

} // namespace kestrine
