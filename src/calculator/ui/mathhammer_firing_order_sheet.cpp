/*
 * A dialog that lets the user drag the firing weapons into a new order and reports the result. The
 * constructor fills a QListWidget with one item per entry, keeping the key in UserRole. A delegate
 * paints the row number, the label and a handle, and renumber writes 1-based positions into
 * kNumberRole after every change. Any drag or moveRow sets _moved. Done answers the keys only if
 * something moved, Automatic answers an empty list, and otherwise the answer stays empty.
 * showMathhammerFiringOrderSheet creates the sheet, copies its answer into shared storage on
 * finished and awaits that signal.
 */
#include "calculator/ui/mathhammer_firing_order_sheet.h"

#include "calculator/ui/calculator_style.h"

#include "foundation/wait_for_signal.h"
#include "uikit/app_colors.h"
#include "uikit/bottom_sheet.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace kestrine {

namespace {

// A year, so the await ends on the finished signal rather than on the time limit.
constexpr std::chrono::hours kSheetWait{24 * 365};
// Kept apart from Qt::UserRole, which holds the entry's key.
constexpr int kNumberRole = Qt::UserRole + 1;

// A row: its number in the secondary colour, the label, and a drag handle at the end.
class FiringRowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        // The default paint draws the background and selection with the text cleared, so only the
        // custom text below appears.
        plain.text.clear();
        QStyledItemDelegate::paint(painter, plain, index);
        const QRect area = option.rect.adjusted(12, 0, -12, 0);
        painter->save();
        painter->setPen(AppColors::secondaryText());
        painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft, index.data(kNumberRole).toString());
        painter->drawText(area, Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("≡"));
        painter->setPen(AppColors::primaryText());
        // The label starts 32 px in, clear of the number, and stops 24 px short, clear of the
        // handle. Its elide width is area.width() - 56, which is those two gaps together.
        painter->drawText(area.adjusted(32, 0, -24, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                        area.width() - 56));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Rows are at least 40 px tall.
        size.setHeight(std::max(size.height(), 40));
        return size;
    }
};

MathhammerFiringOrderSheet *makeSheet(QWidget *context, bool manual, std::vector<MathhammerFiringOrderEntry> entries,
                                      const std::shared_ptr<std::optional<QStringList>> &answer)
{
    // With no context the sheet has no parent, and the height falls back to 480.
    QWidget *window = context ? context->window() : nullptr;
    auto *sheet = new MathhammerFiringOrderSheet(manual, std::move(entries), window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Copies the answer into shared storage when the dialog finishes, so it outlives the sheet,
    // which deletes itself on close.
    QObject::connect(sheet, &QDialog::finished, sheet, [sheet, answer] { *answer = sheet->answer(); });
    // Seventy percent of the window's height; an 800 px window gives 560.
    const int height = window ? int(window->height() * 0.7) : 480;
    placeAtWindowFoot(*sheet, context, height, 560);
    return sheet;
}

} // namespace

MathhammerFiringOrderSheet::MathhammerFiringOrderSheet(bool manual, std::vector<MathhammerFiringOrderEntry> entries,
                                                       QWidget *parent)
    : QDialog(parent), _list(new QListWidget(this))
{
    setObjectName(QStringLiteral("firingOrderSheet"));
    setWindowTitle(QStringLiteral("Firing order"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Firing order"), this);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    layout->addWidget(title);
    _list->setObjectName(QStringLiteral("firingOrderList"));
    _list->setItemDelegate(new FiringRowDelegate(_list));
    _list->setDragDropMode(QAbstractItemView::InternalMove);
    _list->setDefaultDropAction(Qt::MoveAction);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const MathhammerFiringOrderEntry &entry : entries) {
        auto *item = new QListWidgetItem(entry.label, _list);
        item->setData(Qt::UserRole, entry.key);
        item->setData(Qt::AccessibleTextRole, entry.label);
    }
    // The items are numbered before the model signals are connected, so filling the list does not
    // count as a move.
    renumber();
    layout->addWidget(_list, 1);
    // A drag reports the row's move through the model (as a move, or a removal and an insertion).
    connect(_list->model(), &QAbstractItemModel::rowsMoved, this, [this] {
        _moved = true;
        renumber();
    });
    connect(_list->model(), &QAbstractItemModel::rowsInserted, this, [this] {
        _moved = true;
        renumber();
    });
    auto *buttons = new QHBoxLayout;
    if (manual) {
        _automatic = new QPushButton(QStringLiteral("Automatic"), this);
        _automatic->setObjectName(QStringLiteral("automaticOrder"));
        connect(_automatic, &QPushButton::clicked, this, [this] {
            // An empty list, not an empty optional, so the caller can tell "go automatic" apart
            // from a dismissal.
            _answer = QStringList();
            accept();
        });
        buttons->addWidget(_automatic);
    }
    buttons->addStretch(1);
    _done = new QPushButton(QStringLiteral("Done"), this);
    _done->setObjectName(QStringLiteral("doneOrder"));
    connect(_done, &QPushButton::clicked, this, [this] {
        // Done without any move leaves the answer empty, the same as a dismissal.
        if (_moved)
            _answer = keys();
        accept();
    });
    buttons->addWidget(_done);
    layout->addLayout(buttons);
}

void MathhammerFiringOrderSheet::moveRow(int from, int to)
{
    if (from < 0 || from >= _list->count())
        return;
    // A target past the end is clamped. With four rows, moveRow(0, 9) clamps to 3; after the take
    // leaves three rows, the insert at 3 appends the item.
    to = std::clamp(to, 0, _list->count() - 1);
    QListWidgetItem *item = _list->takeItem(from);
    _list->insertItem(to, item);
    _moved = true;
    renumber();
}

QStringList MathhammerFiringOrderSheet::keys() const
{
    QStringList keys;
    for (int row = 0; row < _list->count(); ++row)
        keys.append(_list->item(row)->data(Qt::UserRole).toString());
    return keys;
}

void MathhammerFiringOrderSheet::renumber()
{
    for (int row = 0; row < _list->count(); ++row)
        _list->item(row)->setData(kNumberRole, QString::number(row + 1));
}

QCoro::Task<std::optional<QStringList>> showMathhammerFiringOrderSheet(QWidget *context, bool manual,
                                                                      std::vector<MathhammerFiringOrderEntry> entries)
{
    auto answer = std::make_shared<std::optional<QStringList>>();
    QPointer<MathhammerFiringOrderSheet> sheet = makeSheet(context, manual, std::move(entries), answer);
    sheet->open();
    // The finished handler from makeSheet was connected earlier, so it has already written the
    // answer by the time the coroutine resumes.
    co_await waitForSignal(sheet.data(), &QDialog::finished, kSheetWait);
    std::optional<QStringList> result = *answer;
    co_return result;
}

} // namespace kestrine
