/*
 * Qt dialogs that act as the view for the reference picker: a searchable unit list, a unit-size
 * list, a leader list and a build-progress dialog. Each show method gets a self-deleting dialog
 * from a factory, opens it without blocking and awaits its finished signal. The user's choice is
 * written into a shared_ptr that the dialog's lambdas also hold, so it is still readable after the
 * dialog deletes itself. The free functions at the end wrap a ReferencePickerDialogs in a
 * shared_ptr, hand it to the matching reference_picker function and return its result.
 */
#include "calculator/ui/mathhammer_reference_dialogs.h"

#include "app/ui/home_screen_support.h"
#include "uikit/busy_spinner.h"

#include "foundation/wait_for_signal.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

namespace kestrine {

namespace {

using namespace std::chrono_literals;

// Dialog waits end with the user; the limit only frees a wait whose dialog never answers.
constexpr std::chrono::hours kDialogWait{24 * 365};

// Plain text keeps unit names that contain markup-like characters from being read as rich text.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Text is 85% of the inherited size (10pt becomes 8.5pt) and 60% opaque.
QLabel *secondaryLabel(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    // Softer than the text around it, on light and dark palettes alike.
    QPalette palette = label->palette();
    QColor soft = palette.color(QPalette::WindowText);
    soft.setAlphaF(0.6);
    palette.setColor(QPalette::WindowText, soft);
    label->setPalette(palette);
    return label;
}

// A width that suits the window: at most 480 units, less on narrow windows.
void fitWidth(QDialog &dialog, QWidget *context)
{
    // Traced: a 400-wide window gives 368, kept as is; 1000 gives 968, clamped to 480; 200 gives
    // 168, raised to 240; no context gives 480. The height is the dialog's own size hint.
    const QWidget *window = context ? context->window() : nullptr;
    const int available = window ? window->width() - 32 : 480;
    dialog.resize(std::clamp(available, 240, 480), dialog.sizeHint().height());
}

// The unit's name, with a smaller "Legends" line under it when the unit reports isLegends().
QWidget *unitRow(const Unit &unit, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(0);
    layout->addWidget(plainLabel(unit.name, row));
    if (unit.isLegends())
        layout->addWidget(secondaryLabel(QStringLiteral("Legends"), row));
    return row;
}

// Waits for the dialog to finish; false when it went away first.
QCoro::Task<bool> finished(QDialog *dialog)
{
    // Whatever waitForSignal reports is passed on unchanged.
    const bool done = co_await waitForSignal(dialog, &QDialog::finished, kDialogWait);
    co_return done;
}

// The progress dialog: neither Escape nor a click outside closes it; "Cancel" abandons the wait.
class BuildProgressDialog final : public QDialog
{
public:
    // These window flags keep a title bar but drop the close button, so the dialog offers only
    // Cancel.
    BuildProgressDialog(const QString &text, std::function<void()> cancel, QWidget *parent)
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
        , _cancel(std::move(cancel))
    {
        setObjectName(QStringLiteral("referenceBuildProgress"));
        setModal(true);
        auto *layout = new QVBoxLayout(this);
        auto *row = new QHBoxLayout();
        row->addWidget(new BusySpinner(24, this));
        QLabel *label = plainLabel(text, this);
        label->setWordWrap(true);
        row->addWidget(label, 1);
        layout->addLayout(row);
        auto *buttons = new QDialogButtonBox(this);
        QPushButton *cancelButton = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
        cancelButton->setObjectName(QStringLiteral("cancelBuild"));
        // std::exchange empties _cancel before the call, so repeated clicks run the callback at
        // most once. The button's rejected signal is never connected, so the dialog stays open
        // after Cancel.
        connect(cancelButton, &QPushButton::clicked, this, [this] {
            if (_cancel)
                std::exchange(_cancel, {})();
        });
        layout->addWidget(buttons);
    }

    // Left empty so any path that ends in reject() leaves the dialog open; it only goes away when
    // its owner destroys it.
    void reject() override {}

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Escape is consumed here because QDialog's own handling would call reject().
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }

private:
    std::function<void()> _cancel;
};

// The dialogs are made outside the coroutines that await them: GCC 12 mishandles capturing
// lambdas made in a coroutine body.
// The choice is kept apart from the dialog, which deletes itself when it closes.
ReferenceSearchDialog *makeSearchDialog(QWidget *parent, const QString &title, QList<Unit> units,
                                        const std::shared_ptr<std::optional<Unit>> &chosen)
{
    auto *dialog = new ReferenceSearchDialog(title, std::move(units), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Copies the pick into the shared optional on accept, before WA_DeleteOnClose destroys the
    // dialog.
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, chosen] { *chosen = dialog->chosen(); });
    fitWidth(*dialog, parent);
    return dialog;
}

QDialog *makeSizePicker(QWidget *parent, const QString &unitName, const std::vector<ReferenceUnitSize> &sizes,
                        const std::shared_ptr<int> &chosen)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("referenceSizePicker"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(unitName);
    auto *layout = new QVBoxLayout(dialog);
    QLabel *heading = plainLabel(unitName, dialog);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    layout->addWidget(secondaryLabel(QStringLiteral("Unit size"), dialog));
    auto *list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("referenceSizes"));
    for (const ReferenceUnitSize &size : sizes)
        list->addItem(referenceSizeText(size));
    // One to eight rows of font height plus 8, plus 8: three sizes at a font height of 16 give
    // 3*24+8 = 80. Twenty sizes are capped at eight rows and scroll; an empty list still keeps one
    // row of height.
    list->setFixedHeight(std::clamp(int(sizes.size()), 1, 8) * (list->fontMetrics().height() + 8) + 8);
    list->setSpacing(2);
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // A click on a row both stores its index and closes the dialog, so there is no separate OK
    // button.
    QObject::connect(list, &QListWidget::itemClicked, dialog, [dialog, list, chosen](QListWidgetItem *item) {
        *chosen = list->row(item);
        dialog->accept();
    });
    fitWidth(*dialog, parent);
    return dialog;
}

QDialog *makeLeaderChoice(QWidget *parent, const QList<MathhammerLeaderEntry> &leaders, const std::shared_ptr<int> &chosen)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("referenceLeaderChoice"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Add leader"));
    auto *layout = new QVBoxLayout(dialog);
    QLabel *heading = plainLabel(QStringLiteral("Add leader"), dialog);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    // The index i is captured by value, so each button reports its own position in leaders. Object
    // names run leader0, leader1 and so on.
    for (int i = 0; i < leaders.size(); ++i) {
        auto *option = new QPushButton(leaders.at(i).name, dialog);
        option->setFlat(true);
        option->setObjectName(QStringLiteral("leader") + QString::number(i));
        option->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 8px;"));
        QObject::connect(option, &QPushButton::clicked, dialog, [dialog, chosen, i] {
            *chosen = i;
            dialog->accept();
        });
        layout->addWidget(option);
    }
    fitWidth(*dialog, parent);
    return dialog;
}

} // namespace

QString referenceSizeText(const ReferenceUnitSize &size)
{
    // Examples: 1 model gives "1 model"; 5 models at 90 points give "5 models · 90 pts". Points
    // below 1 are left out.
    QString text = QString::number(size.models) + QStringLiteral(" model") + (size.models == 1 ? QString() : QStringLiteral("s"));
    if (size.points >= 1)
        text += QStringLiteral(" · ") + QString::number(size.points) + QStringLiteral(" pts");
    return text;
}

ReferenceSearchDialog::ReferenceSearchDialog(const QString &title, QList<Unit> units, QWidget *parent)
    : QDialog(parent)
    , _units(std::move(units))
    , _search(new QLineEdit(this))
    , _list(new QListWidget(this))
{
    setObjectName(QStringLiteral("referenceSearch"));
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    QLabel *heading = plainLabel(title, this);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    heading->setFont(bold);
    layout->addWidget(heading);
    _search->setPlaceholderText(QStringLiteral("Search units…"));
    _search->addAction(home::searchIcon(_search->palette().color(QPalette::PlaceholderText)), QLineEdit::LeadingPosition);
    _search->setClearButtonEnabled(true);
    layout->addWidget(_search);
    _list->setObjectName(QStringLiteral("referenceUnits"));
    _list->setMinimumHeight(320);
    layout->addWidget(_list, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Every edit of the search text rebuilds the list from scratch.
    connect(_search, &QLineEdit::textChanged, this, [this] { refill(); });
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const int row = _list->row(item);
        // Rows map one to one onto _shown; the guard ignores any row outside it.
        if (row < 0 || row >= _shown.size())
            return;
        _chosen = _shown.at(row);
        accept();
    });
    // The first fill uses the still-empty search text.
    refill();
    _search->setFocus();
}

void ReferenceSearchDialog::refill()
{
    // _shown is kept in the same order as the list rows, so the click handler can turn a row
    // number into a unit.
    _shown = reference_picker::filterUnits(_units, _search->text());
    _list->clear();
    for (const Unit &unit : _shown) {
        auto *item = new QListWidgetItem(_list);
        QWidget *row = unitRow(unit, _list);
        // The row widget's size hint sets the item height, and the unit name is kept as its
        // accessible text.
        item->setSizeHint(row->sizeHint());
        item->setData(Qt::AccessibleTextRole, unit.name);
        _list->setItemWidget(item, row);
    }
}

ReferencePickerDialogs::ReferencePickerDialogs(QWidget *context)
    : _context(context)
{
}

QCoro::Task<std::optional<Unit>> ReferencePickerDialogs::showReferenceSearch(QString title, QList<Unit> units)
{
    // Shared with the dialog's accept handler, because the dialog may already be deleted when the
    // coroutine resumes.
    const auto chosen = std::make_shared<std::optional<Unit>>();
    QPointer<ReferenceSearchDialog> dialog = makeSearchDialog(_context, title, std::move(units), chosen);
    // open() returns at once; the coroutine waits on finished instead of running a nested event
    // loop.
    dialog->open();
    dialog->searchField()->setFocus();
    const bool done = co_await finished(dialog);
    std::optional<Unit> unit;
    // Cancel leaves chosen empty, so both a cancel and an unfinished wait give no unit.
    if (done)
        unit = *chosen;
    co_return unit;
}

QCoro::Task<std::optional<ReferenceUnitSize>> ReferencePickerDialogs::showSizePicker(QString unitName,
                                                                                   std::vector<ReferenceUnitSize> sizes)
{
    // -1 stands for "nothing picked" and stays so when the user cancels.
    const auto chosen = std::make_shared<int>(-1);
    QPointer<QDialog> dialog = makeSizePicker(_context, unitName, sizes, chosen);
    dialog->open();
    const bool done = co_await finished(dialog);
    std::optional<ReferenceUnitSize> size;
    // The index is range-checked against the same sizes the list was built from before it is used.
    if (done && *chosen >= 0 && std::size_t(*chosen) < sizes.size())
        size = sizes[std::size_t(*chosen)];
    co_return size;
}

QCoro::Task<std::optional<MathhammerLeaderEntry>> ReferencePickerDialogs::showLeaderChoice(QList<MathhammerLeaderEntry> leaders)
{
    const auto chosen = std::make_shared<int>(-1);
    QPointer<QDialog> dialog = makeLeaderChoice(_context, leaders, chosen);
    dialog->open();
    const bool done = co_await finished(dialog);
    std::optional<MathhammerLeaderEntry> leader;
    // Same check as for sizes: -1 or an index past the list gives no leader.
    if (done && *chosen >= 0 && *chosen < leaders.size())
        leader = leaders.at(*chosen);
    co_return leader;
}

std::unique_ptr<QObject> ReferencePickerDialogs::showBuildProgress(QString text, std::function<void()> cancel)
{
    // The progress dialog is parented to the top-level window, while its width is still taken from
    // the context.
    QWidget *window = _context ? _context->window() : nullptr;
    auto dialog = std::make_unique<BuildProgressDialog>(text, std::move(cancel), window);
    fitWidth(*dialog, _context);
    dialog->open();
    // The caller owns the dialog through the returned pointer; since reject() and Escape are
    // disabled, destroying that pointer is what ends the dialog.
    return dialog;
}

QCoro::Task<std::optional<MathhammerReferencePick>> pickMathhammerReferenceUnit(QWidget *context, QString gameSystemId,
                                                                              QString title, bool savedDefaults)
{
    // Each call builds a fresh view over the same context widget. It is shared because the picker
    // coroutine keeps it for as long as it runs.
    auto view = std::make_shared<ReferencePickerDialogs>(context);
    std::optional<MathhammerReferencePick> picked = co_await reference_picker::pick(view, gameSystemId, title, savedDefaults);
    co_return picked;
}

QCoro::Task<std::optional<MathhammerReferencePick>> rebuildMathhammerReferenceUnit(QWidget *context, Unit unit,
                                                                                 QString gameSystemId,
                                                                                 std::optional<int> models,
                                                                                 bool savedDefaults)
{
    auto view = std::make_shared<ReferencePickerDialogs>(context);
    std::optional<MathhammerReferencePick> built =
        co_await reference_picker::rebuild(view, std::move(unit), gameSystemId, models, savedDefaults);
    co_return built;
}

QCoro::Task<std::optional<MathhammerLeaderPick>> pickMathhammerLeader(QWidget *context, Json source, QString gameSystemId)
{
    auto view = std::make_shared<ReferencePickerDialogs>(context);
    std::optional<MathhammerLeaderPick> leader = co_await reference_picker::pickLeader(view, std::move(source), gameSystemId);
    co_return leader;
}

} // namespace kestrine
