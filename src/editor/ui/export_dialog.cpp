/*
 * Builds the "Export Options" dialog and runs the entry chosen in it. showExportDialog refreshes
 * the tool switches, checks that the calling screen is still visible and that a current list
 * exists, then openExportDialog turns that list and the switches into categories. It creates a
 * dialog whose runner starts runExportAction in the background. ExportDialog keeps the categories
 * and one open index, and rebuilds its column of tiles after each toggle. runExportAction reads
 * the current list again, and startAction maps the action to a force-code, hobby or export service
 * call, showing an error bar when the needed service is missing.
 */
#include "editor/ui/export_dialog.h"

#include "editor/hobby_collection_service.h"
#include "editor/hobby_list_export.h"
#include "editor/ui/edit_roster_dialogs.h"

#include "app/app_controller.h"
#include "app/export_service.h"
#include "foundation/app_snackbar.h"
#include "foundation/background_task.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "uikit/app_colors.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// An error bar that stays for two seconds; only the hobby status path uses it.
void showShortError(const QString &title, const QString &message)
{
    MessageBar bar;
    bar.style = MessageBar::Style::Error;
    bar.title = title;
    bar.message = message;
    bar.duration = std::chrono::milliseconds(2000);
    AppSnackbar::present(bar);
}

// A clickable entry tile with its label and, when present, a second smaller line for the subtitle.
// It must stay a QPushButton, because rebuild casts the result to one to connect clicked.
QWidget *entryTile(const ExportEntry &entry, QWidget *parent)
{
    auto *tile = new QPushButton(parent);
    tile->setObjectName(QStringLiteral("exportEntry"));
    tile->setProperty("label", entry.label);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 6px;"
                                       " text-align: left; padding: 8px 12px; }"
                                       "QPushButton:hover { border-color: %3; }")
                            .arg(AppColors::secondaryCardBackground().name(), AppColors::secondaryCardBorder().name(),
                                 AppColors::accentColor().name()));
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(2);
    auto *label = new QLabel(entry.label, tile);
    label->setObjectName(QStringLiteral("exportEntryLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(AppColors::primaryText().name()));
    layout->addWidget(label);
    if (!entry.subtitle.isEmpty()) {
        auto *subtitle = new QLabel(entry.subtitle, tile);
        subtitle->setObjectName(QStringLiteral("exportEntrySubtitle"));
        subtitle->setTextFormat(Qt::PlainText);
        subtitle->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::secondaryText().name()));
        layout->addWidget(subtitle);
    }
    // The labels let mouse events pass through, so a press anywhere on the tile reaches the button
    // and fires clicked.
    for (QLabel *child : tile->findChildren<QLabel *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Keeps the button at least as tall as its stacked labels plus margins.
    tile->setMinimumHeight(layout->sizeHint().height());
    return tile;
}

// The registered export service, or null after showing the "Export Failed" bar.
ExportService *requireExportService()
{
    if (auto *service = Services::tryFind<ExportService>())
        return service;
    AppSnackbar::error(QStringLiteral("Export Failed"), QStringLiteral("Exporting is not available in this build."));
    return nullptr;
}

// The registered force code actions, or null after showing the "Export Failed" bar.
QvForceCodeActions *requireForceCodes()
{
    if (auto *actions = Services::tryFind<QvForceCodeActions>())
        return actions;
    AppSnackbar::error(QStringLiteral("Export Failed"), QStringLiteral("Force codes are not available in this build."));
    return nullptr;
}

// context is a QPointer, so context.data() passes null if the screen is gone. Both services must
// be registered. The summary dialog opens only when the aggregated buckets count at least one
// model; otherwise a short error bar is shown.
QCoro::Task<> showHobbySummary(QPointer<QWidget> context, ArmyListPtr list)
{
    auto *service = Services::tryFind<HobbyCollectionService>();
    auto *hobbyExport = Services::tryFind<HobbyListExport>();
    if (service == nullptr || hobbyExport == nullptr) {
        showShortError(QStringLiteral("Hobby Status"), QStringLiteral("Hobby collection is not available yet."));
        co_return;
    }
    const HobbyListBuckets buckets = hobbyExport->aggregateListHobbyBuckets(*list, *service);
    if (buckets.totalModels > 0)
        hobbyExport->showListHobbyExportDialog(context.data(), list, buckets);
    else
        showShortError(QStringLiteral("Hobby Status"), QStringLiteral("No models found in this list."));
    co_return;
}

// The started operation of an entry, or none when the service it needs is missing (the bar has
// been shown then).
std::optional<QCoro::Task<>> startAction(ExportAction action, QWidget *context, const ArmyListPtr &list)
{
    // This first switch covers the actions that do not use ExportService, so a missing export
    // service never blocks them; every other action falls through to the second switch.
    switch (action) {
    case ExportAction::copyForceCode:
        if (QvForceCodeActions *codes = requireForceCodes())
            return codes->copyCode(list);
        return std::nullopt;
    case ExportAction::shareForceLink:
        if (QvForceCodeActions *codes = requireForceCodes())
            return codes->shareLink(list);
        return std::nullopt;
    case ExportAction::hobbyStatus:
        return showHobbySummary(context, list);
    default:
        break;
    }
    ExportService *service = requireExportService();
    if (service == nullptr)
        return std::nullopt;
    // text and shortText both export the "short" format. fullArmyText uses "detailed" like
    // detailedText and differs only in the final true argument. Any action not listed yields no
    // task.
    switch (action) {
    case ExportAction::text:
    case ExportAction::shortText: return service->exportText(list, QStringLiteral("short"), false);
    case ExportAction::simpleText: return service->exportText(list, QStringLiteral("simple"), false);
    case ExportAction::detailedText: return service->exportText(list, QStringLiteral("detailed"), false);
    case ExportAction::fullArmyText: return service->exportText(list, QStringLiteral("detailed"), true);
    case ExportAction::wtcText: return service->exportText(list, QStringLiteral("wtc"), false);
    case ExportAction::webLink: return service->showWebSharingDialog(list);
    case ExportAction::profilesSummary: return service->showArmySummaryShareDialog(context, list);
    case ExportAction::rosz: return service->exportRoszFile(list);
    case ExportAction::json: return service->exportRosterJson(list);
    case ExportAction::detailedPdf: return service->exportPdf(list);
    case ExportAction::summaryPdf: return service->exportArmySummaryPdf(list);
    case ExportAction::yellowScribe: return service->exportToYellowScribe(list);
    case ExportAction::auspexArray: return service->exportToAuspexArray(list, context);
    case ExportAction::daimonUnitCrunch: return service->exportToDaimonUnitCrunch(list, context);
    case ExportAction::findMyList: return service->exportToFindMyList(list, context);
    case ExportAction::armyAssist: return service->exportToArmyAssist(list, context);
    case ExportAction::adeptusMinimus: return service->exportToAdeptusMinimus(list, context);
    case ExportAction::gameDatacards: return service->exportToGameDatacards(list, context);
    case ExportAction::war40k: return service->exportRosterJsonEncodedTest(list, context);
    default: return std::nullopt;
    }
}

// The caller must pass a live screen, because screen->window() is read here. When there is no
// visibility service, default switches are used. The runner captures the screen as a QPointer and
// the controller's address, and starts each chosen action as a background task labelled
// "ExportDialog".
void openExportDialog(QPointer<QWidget> screen, AppController &controller, const ArmyList &list)
{
    IntegrationVisibilityService *visibility = controller.integrationVisibility();
    const ExportToolSwitches switches = visibility ? visibility->exportToolSwitches() : ExportToolSwitches();
    AppController *app = &controller;
    auto *dialog = new ExportDialog(exportCategories(exportFlagsFor(list, switches)),
                                    [screen, app](ExportAction action) {
                                        startInBackground(runExportAction(action, screen, *app),
                                                          QStringLiteral("ExportDialog"));
                                    },
                                    screen->window());
    // The dialog is freed once it closes, whether through Cancel or because an entry was chosen.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace

// The title sits above a frameless scroll area whose content column (_column) holds the category
// tiles, with a single Cancel button below that rejects the dialog. rebuild fills the column for
// the first time.
ExportDialog::ExportDialog(QList<ExportCategory> categories, Runner runner, QWidget *parent)
    : QDialog(parent)
    , _categories(std::move(categories))
    , _runner(std::move(runner))
{
    setObjectName(QStringLiteral("exportDialog"));
    setWindowTitle(QStringLiteral("Export Options"));
    styleEditorDialog(*this);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Export Options"), this);
    title->setObjectName(QStringLiteral("exportDialogTitle"));
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: bold;").arg(AppColors::primaryText().name()));
    layout->addWidget(title);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(6);
    scroll->setWidget(content);
    // The scroll viewport is made transparent so the dialog's own background shows behind the
    // tiles.
    scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(380, 520);
    rebuild();
}

// Tapping the open category closes it, and tapping another category opens that one and closes the
// previous one. For example, with _open 2, tapping 2 gives -1, and then tapping 0 gives 0.
void ExportDialog::toggleCategory(int index)
{
    _open = _open == index ? -1 : index;
    // After the tap's own signal has returned: the tile that sent it is replaced.
    QMetaObject::invokeMethod(this, &ExportDialog::rebuild, Qt::QueuedConnection);
}

void ExportDialog::rebuild()
{
    // Empties the column. This also removes the trailing stretch left by the previous rebuild, so
    // stretches do not pile up. Widgets are deleted later, and only their layout items are deleted
    // now.
    while (QLayoutItem *item = _column->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    QWidget *content = _column->parentWidget();
    // Every category gets a header tile, but only the open one also lists its entries.
    for (int index = 0; index < _categories.size(); ++index) {
        const ExportCategory &category = _categories[index];
        const bool open = index == _open;
        auto *tile = new QWidget(content);
        tile->setObjectName(QStringLiteral("exportCategory"));
        tile->setProperty("title", category.title);
        tile->setProperty("open", open);
        auto *tileLayout = new QVBoxLayout(tile);
        tileLayout->setContentsMargins(0, 0, 0, 0);
        tileLayout->setSpacing(4);
        auto *header = new QPushButton(tile);
        header->setObjectName(QStringLiteral("exportCategoryHeader"));
        // The arrow shows whether the category is open (▾) or closed (▸).
        header->setText((open ? QStringLiteral("▾  ") : QStringLiteral("▸  ")) + category.title);
        header->setCursor(Qt::PointingHandCursor);
        header->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                             " border-radius: 8px; padding: 10px; font-size: 15px; font-weight: bold;"
                                             " text-align: left; }")
                                  .arg(AppColors::cardBackground().name(), AppColors::primaryText().name(),
                                       AppColors::cardBorder().name()));
        // index is captured by value, so each header toggles its own category.
        connect(header, &QPushButton::clicked, this, [this, index] { toggleCategory(index); });
        tileLayout->addWidget(header);
        if (open) {
            for (const ExportEntry &entry : category.entries) {
                QWidget *entryWidget = entryTile(entry, tile);
                // The cast holds because entryTile always creates a QPushButton.
                connect(static_cast<QPushButton *>(entryWidget), &QPushButton::clicked, this,
                        [this, action = entry.action] {
                            // Because the runner is copied first, runner(action) uses only locals
                            // once accept() has closed the dialog.
                            const Runner runner = _runner;
                            accept();
                            runner(action);
                        });
                tileLayout->addWidget(entryWidget);
            }
        }
        _column->addWidget(tile);
    }
    _column->addStretch(1);
}

QCoro::Task<> showExportDialog(QWidget *context, AppController &controller)
{
    // context is wrapped in a QPointer because the widget can be destroyed while the refresh is
    // awaited. Nothing is shown if it is gone or no longer visible.
    QPointer<QWidget> screen = context;
    co_await controller.refreshExportVisibility();
    if (!screen || !screen->isVisible())
        co_return;
    const ArmyListPtr list = controller.armyList().value();
    // When there is no current list, only a warning is logged and no dialog appears.
    if (!list) {
        LoggingService::warning(QStringLiteral("ExportDialog: no current list to export"));
        co_return;
    }
    openExportDialog(screen, controller, *list);
}

QCoro::Task<> runExportAction(ExportAction action, QPointer<QWidget> context, AppController &controller)
{
    // The list is read when the entry runs, not when the dialog opened. With no list, nothing
    // happens.
    const ArmyListPtr list = controller.armyList().value();
    if (!list)
        co_return;
    std::optional<QCoro::Task<>> running = startAction(action, context.data(), list);
    // running is empty when the needed service was missing; startAction has already shown the bar
    // in that case.
    if (running)
        co_await std::move(*running);
}

} // namespace kestrine
