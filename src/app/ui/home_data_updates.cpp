/*
 * Runs the home screen's game-data flows: offering to install a system a list needs, prompting for
 * or auto-applying available data updates, running a foreground update behind a progress dialog,
 * and reporting the result. The coroutines hold the screen through QPointer and check it after
 * each await, because the screen can be destroyed while they wait. Background sweeps go through
 * DataUpdateGate, and a foreground update first takes over any sweep still running. A dismissed
 * prompt is stored as a signature of the offered updates, so the same set is not offered again.
 */
#include "app/ui/home_screen.h"

#include "app/ui/add_game_system_dialog.h"
#include "app/ui/home_screen_support.h"
#include "app/ui/text_prompt_dialog.h"

#include "app/app_controller.h"
#include "data_updates/data_update_gate.h"
#include "data_updates/game_system_links.h"
#include "data_updates/game_system_service.h"
#include "shell/navigation_service.h"
#include "shell/shell_links.h"

#include "foundation/app_snackbar.h"
#include "foundation/clock.h"
#include "foundation/connectivity_utils.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/preference_store.h"
#include "foundation/prefs.h"
#include "foundation/services.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

using namespace home;

namespace {

constexpr std::chrono::seconds kPromptDelay{3};
constexpr std::chrono::hours kRecheckAfter{24};

QCoro::Task<> yieldToEventLoop()
{
    // Sleeping for zero lets already-queued events, such as a dialog's close, run before the
    // coroutine continues.
    co_await clock().sleep(std::chrono::milliseconds(0));
}

QCoro::Task<> storeDismissedSignature(QString signature)
{
    co_await PreferenceStore::to().set(Prefs::dismissedDataUpdateSignature, signature);
}

QCoro::Task<QMap<QString, QString>> availableUpdates()
{
    // A registered AvailableDataUpdates source takes precedence. Otherwise the game system
    // service's repository check is used, and with neither registered the result is empty.
    if (auto *source = Services::tryFind<AvailableDataUpdates>()) {
        QMap<QString, QString> found = co_await source->checkForAvailableUpdates();
        co_return found;
    }
    auto *systems = Services::tryFind<GameSystemService>();
    if (!systems)
        co_return QMap<QString, QString>{};
    QMap<QString, QString> found = co_await systems->gitHubService().checkForAvailableUpdates();
    co_return found;
}

// The address that installs a missing system: its direct host's, else its repository's.
QCoro::Task<QString> downloadLinkFor(QString systemName)
{
    // A name without an underscore gets the "_main" branch suffix for the direct-host lookup, so
    // "chess" looks up "chess_main". The repository fallback still receives the bare name.
    const QString key = systemName.contains(QLatin1Char('_')) ? systemName : systemName + QStringLiteral("_main");
    const std::optional<DirectSourceEntry> direct = co_await GameSystemLinks::directEntryFor(key);
    QString link = direct ? direct->url : AddGameSystemDialog::bsdataLinkFor(systemName);
    co_return link;
}

QCoro::Task<> offerLink(QPointer<HomeScreen> screen, QString systemName)
{
    const QString link = co_await downloadLinkFor(systemName);
    if (screen)
        screen->showAddGameSystemDialog(link);
}

struct BackgroundSweep
{
    AppController *controller;
    QCoro::Task<UpdateSweepResult> operator()(SweepContext context) const
    {
        // The empty first argument means the background sweep reports no progress text.
        return controller->checkAllGameSystemsForUpdates({}, std::move(context));
    }
};

std::optional<bool> safeForDataApply()
{
    return NavigationService::isSafeForDataApply();
}

QCoro::Task<> openAddGameSystem(QPointer<HomeScreen> screen, AppController *controller, QString link)
{
    const bool online = co_await ConnectivityUtils::isOnline();
    // The screen may have closed while connectivity was being checked, so nothing opens without
    // it.
    if (!screen)
        co_return;
    if (!online) {
        AppSnackbar::show(QStringLiteral("No Internet"), QStringLiteral("Please connect to the internet to add a game system."));
        co_return;
    }
    auto *dialog = new AddGameSystemDialog(*controller, link, screen);
    QObject::connect(dialog, &AddGameSystemDialog::completed, screen,
                     [controller] { launch(nullptr, controller->loadGameSystems()); });
    dialog->open();
}

QCoro::Task<> askBeforeUpdating(QPointer<HomeScreen> screen)
{
    const bool online = co_await ConnectivityUtils::isOnline();
    if (!screen)
        co_return;
    if (!online) {
        AppSnackbar::show(QStringLiteral("No Internet"), QStringLiteral("Please connect to the internet to check for updates."));
        co_return;
    }
    auto *dialog = new ConfirmDialog(QStringLiteral("Check for Updates"),
                                     QStringLiteral("This process may take a few minutes (depending on connection speed "
                                                    "and number of updates). Would you like to continue?"),
                                     QStringLiteral("Continue"), screen);
    dialog->setObjectName(QStringLiteral("checkForUpdatesDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The connection and the scheduled call use the screen as their context object, which ties
    // them to the screen's lifetime.
    HomeScreen *target = screen;
    QObject::connect(dialog, &QDialog::accepted, target, [target] {
        // Deferring to a zero-delay schedule lets the confirm dialog finish closing before the
        // progress dialog opens.
        clock().schedule(std::chrono::milliseconds(0), target, [target] { launch(target, target->startUpdateProcess()); });
    });
    dialog->open();
}

} // namespace

void HomeScreen::showAddGameSystemDialog(const QString &link)
{
    launch(this, openAddGameSystem(QPointer<HomeScreen>(this), &_controller, link));
}

QCoro::Task<bool> HomeScreen::checkGameSystemForList(ArmyListMetadata row)
{
    QPointer<HomeScreen> self(this);
    try {
        const QStringList installed = co_await GameSystemService::getDownloadedGameSystems();
        if (!self)
            co_return false;
        if (installed.contains(row.gameSystemName)) {
            const auto *packs = Services::tryFind<HomebrewPackStore>();
            // With no homebrew pack store registered, or with the list's pack present, the list
            // may open.
            if (!packs || !packs->isPackMissing(row.gameSystemName, row.catalogue))
                co_return true;
            AppSnackbar::error(QStringLiteral("Homebrew pack missing"),
                               QStringLiteral("This list uses a homebrew pack that is not installed on this device. "
                                              "Import the pack file under Settings > Homebrew Data, then open the list "
                                              "again."));
            co_return false;
        }
        // A system that is not installed leads to the download offer, and the function returns
        // false so the caller does not open the list.
        offerDownload(row.gameSystemName);
    } catch (const std::exception &error) {
        // Errors are logged and the list stays closed.
        LoggingService::error(QStringLiteral("Error checking game system for list: ") + errorText(error));
    }
    co_return false;
}

void HomeScreen::offerDownload(const QString &systemName)
{
    auto *dialog = new ConfirmDialog(
        QStringLiteral("Game System Required"),
        QStringLiteral("The game system \"%1\" is required to open this list. Would you like to download it now?")
            .arg(systemName),
        QStringLiteral("Download"), this);
    dialog->setObjectName(QStringLiteral("gameSystemRequiredDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this,
            [this, systemName] { launch(this, offerLink(QPointer<HomeScreen>(this), systemName)); });
    dialog->open();
}

QString HomeScreen::updateSignature(const QMap<QString, QString> &available)
{
    QStringList entries;
    for (auto it = available.begin(); it != available.end(); ++it)
        entries << it.key() + QLatin1Char('@') + it.value();
    // Each entry becomes "key@value", and sorting makes the signature independent of order: {b:2,
    // a:1} gives "a@1,b@2".
    std::sort(entries.begin(), entries.end());
    return entries.join(QLatin1Char(','));
}

bool HomeScreen::isShownOnTop() const
{
    if (!isVisible())
        return false;
    const auto *view = Services::tryFind<RosterViewStatus>();
    // With no roster view status registered, the screen counts as on top whenever it is visible.
    return !view || !view->isOpen();
}

QCoro::Task<> HomeScreen::maybePromptDataUpdates()
{
    QPointer<HomeScreen> self(this);
    AppController &controller = _controller;
    try {
        // The check waits kPromptDelay (3 s) and then re-checks the screen before doing anything.
        co_await clock().sleep(kPromptDelay);
        if (!self)
            co_return;
        const QString mode = controller.dataUpdateMode().value();
        // Mode "off" skips the check, "ask" prompts the user, and any other mode applies updates
        // without asking.
        if (mode == u"off")
            co_return;
        const bool online = co_await ConnectivityUtils::isOnline();
        if (!online || !self)
            co_return;
        // The check time is recorded once online. The deferrals below set it a full kRecheckAfter
        // (24 h) earlier instead.
        self->_lastDataUpdateCheck = clock().now();
        const QMap<QString, QString> available = co_await availableUpdates();
        if (!self || available.isEmpty())
            co_return;
        if (mode != u"ask") {
            LoggingService::info(QStringLiteral("Auto-accepting game data updates for: ")
                                 + available.keys().join(QStringLiteral(", ")));
            // Clearing the stored signature means an earlier dismissal cannot silence a later
            // prompt if the mode returns to "ask".
            co_await storeDismissedSignature(QString());
            if (self)
                launch(self, self->runBackgroundDataUpdate());
            co_return;
        }
        // Another open modal dialog defers the prompt rather than stacking this one above it.
        if (QApplication::activeModalWidget()) {
            LoggingService::debug([] { return QStringLiteral("Deferring game data update prompt: another dialog is open"); });
            self->_lastDataUpdateCheck = clock().now() - std::chrono::duration_cast<Micros>(kRecheckAfter);
            co_return;
        }
        if (!self->isShownOnTop()) {
            LoggingService::debug([] { return QStringLiteral("Deferring game data update prompt: roster screen open"); });
            self->_lastDataUpdateCheck = clock().now() - std::chrono::duration_cast<Micros>(kRecheckAfter);
            co_return;
        }
        const QString signature = updateSignature(available);
        // A set of updates the user already dismissed stays silent. A new system or a changed
        // value alters the signature, and the prompt appears again.
        if (signature == PreferenceStore::to().get(Prefs::dismissedDataUpdateSignature))
            co_return;
        self->showDataUpdatePrompt(available, signature);
    } catch (const std::exception &error) {
        const QString text = errorText(error);
        LoggingService::debug([text] { return QStringLiteral("Data update pre-check failed: ") + text; });
    }
}

void HomeScreen::showDataUpdatePrompt(const QMap<QString, QString> &available, const QString &signature)
{
    QStringList names;
    for (const QString &key : available.keys())
        names << AppController::formatGameSystemName(key);
    auto *dialog = new ConfirmDialog(QStringLiteral("Game Data Updates Available"),
                                     QStringLiteral("Updated data is available for:\n\n\u2022 ")
                                         + names.join(QStringLiteral("\n\u2022 "))
                                         + QStringLiteral("\n\nWould you like to update now?"),
                                     QStringLiteral("Update"), this);
    dialog->setObjectName(QStringLiteral("dataUpdatesAvailableDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->cancelButton()->setText(QStringLiteral("Not Now"));
    // "Not Now" stores this signature. "Update" clears it and starts the foreground update on the
    // next event-loop turn.
    connect(dialog, &QDialog::rejected, this, [this, signature] { launch(this, storeDismissedSignature(signature)); });
    connect(dialog, &QDialog::accepted, this, [this] {
        launch(this, storeDismissedSignature(QString()));
        clock().schedule(std::chrono::milliseconds(0), this, [this] { launch(this, startUpdateProcess()); });
    });
    dialog->open();
}

QCoro::Task<> HomeScreen::runBackgroundDataUpdate()
{
    // Returns at once when a sweep is already running, so background sweeps do not overlap from
    // here.
    if (DataUpdateGate::isSweepRunning())
        co_return;
    QPointer<HomeScreen> self(this);
    try {
        const std::function<QCoro::Task<UpdateSweepResult>(SweepContext)> body = BackgroundSweep{&_controller};
        // The sweep runs through the gate with safeForDataApply as its safety test, which asks the
        // navigation service whether data may be applied now.
        const UpdateSweepResult result =
            co_await DataUpdateGate::runBackground<UpdateSweepResult>(body, SafetyTest(&safeForDataApply));
        co_await yieldToEventLoop();
        // Removed branches always get the full status dialog. Otherwise updated systems are named
        // in a snackbar, and nothing is shown when nothing changed.
        if (!result.removedBranches.isEmpty()) {
            if (self)
                self->showUpdateStatus(result);
            co_return;
        }
        if (!result.updated.isEmpty()) {
            QStringList names;
            for (const QString &name : result.updated)
                names << AppController::formatGameSystemName(name);
            AppSnackbar::show(QStringLiteral("Game Data Updated"), names.join(QStringLiteral(", ")));
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Background data update failed: ") + errorText(error));
    }
}

void HomeScreen::showUpdateStatusPopup()
{
    launch(this, askBeforeUpdating(QPointer<HomeScreen>(this)));
}

QCoro::Task<> HomeScreen::startUpdateProcess()
{
    QPointer<HomeScreen> self(this);
    AppController &controller = _controller;
    // The progress dialog must open first, because showUpdateProgress sets _updateProgress, which
    // is copied into report on the next line.
    QPointer<QDialog> progress = showUpdateProgress();
    const ProgressCallback report = _updateProgress;
    std::optional<UpdateSweepResult> result;
    std::optional<QString> failure;
    try {
        // A running background sweep is taken over under its own message. The empty message then
        // restores the default status text.
        if (DataUpdateGate::isSweepRunning()) {
            report(QStringLiteral("Finishing background update..."));
            co_await DataUpdateGate::takeOver();
            report(QString());
        }
        result = co_await controller.checkAllGameSystemsForUpdates(report);
    } catch (const std::exception &error) {
        failure = errorText(error);
        LoggingService::error(QStringLiteral("Error during update process: ") + *failure);
    }
    // The progress dialog closes on success or failure. The yield lets the close take effect
    // before any result is shown.
    if (progress)
        progress->close();
    co_await yieldToEventLoop();
    if (!self)
        co_return;
    if (failure) {
        AppSnackbar::show(QStringLiteral("Error"), QStringLiteral("Failed to check for updates: ") + *failure);
    } else if (result->updated.isEmpty() && result->alreadyUpToDate.isEmpty() && result->removedBranches.isEmpty()) {
        AppSnackbar::error(QStringLiteral("No Updates"),
                           QStringLiteral("No updates could be checked or an error may have occurred. Please check your "
                                          "internet connection."));
    } else {
        self->showUpdateStatus(*result);
    }
}

QDialog *HomeScreen::showUpdateProgress()
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("updateProgressDialog"));
    dialog->setWindowTitle(QStringLiteral("Updating Game Systems"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("Updating Game Systems"));
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    auto *spinner = new QProgressBar;
    // A 0..0 range turns the bar into a busy indicator with no percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    auto *status = new QLabel(QStringLiteral("Updating game systems..."));
    status->setObjectName(QStringLiteral("updateStatusText"));
    status->setWordWrap(true);
    auto *keepOpen = new QLabel(QStringLiteral("Please keep the app open during update"));
    keepOpen->setObjectName(QStringLiteral("keepOpenText"));
    layout->addWidget(title);
    layout->addWidget(spinner);
    layout->addWidget(status);
    layout->addWidget(keepOpen);
    QPointer<QLabel> statusLabel(status);
    QPointer<QLabel> keepOpenLabel(keepOpen);
    // The callback holds both labels through QPointer, so messages after the dialog is gone change
    // nothing. The "keep open" note shows for empty messages and for messages containing
    // "Updating".
    _updateProgress = [statusLabel, keepOpenLabel](const QString &message) {
        if (statusLabel)
            statusLabel->setText(message.isEmpty() ? QStringLiteral("Updating game systems...") : message);
        if (keepOpenLabel)
            keepOpenLabel->setVisible(message.isEmpty() || message.contains(QStringLiteral("Updating")));
    };
    dialog->open();
    return dialog;
}

void HomeScreen::showUpdateStatus(const UpdateSweepResult &result)
{
    QStringList sections;
    // Sections appear in this fixed order and empty ones are left out. Names are HTML-escaped
    // because the box renders rich text.
    const QList<QPair<QString, QStringList>> parts{{QStringLiteral("Updated"), result.updated},
                                                   {QStringLiteral("Already Up To Date"), result.alreadyUpToDate},
                                                   {QStringLiteral("Removed Branches"), result.removedBranches}};
    for (const auto &[heading, names] : parts) {
        if (names.isEmpty())
            continue;
        QStringList rows;
        for (const QString &name : names)
            rows << QStringLiteral("<div style='font-size:large; padding:4px'>%1</div>").arg(name.toHtmlEscaped());
        sections << QStringLiteral("<b>%1</b>%2").arg(heading, rows.join(QString()));
    }
    auto *box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Update Status"), sections.join(QStringLiteral("<br>")),
                                QMessageBox::Close, this);
    box->setObjectName(QStringLiteral("updateStatusDialog"));
    box->setTextFormat(Qt::RichText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [] {
        // "Close" closes every dialog still open above the screen.
        while (QWidget *modal = QApplication::activeModalWidget()) {
            // A dialog that refuses to close ends the loop, which would otherwise keep finding it
            // as the active modal.
            if (!modal->close())
                break;
        }
    });
    box->open();
}

} // namespace kestrine
