/*
 * A modal dialog that installs a game system from a pasted or picked link. On open it fetches the
 * predefined system list and the direct-download entries in the background, and the drop-down menu
 * fills from that list or retries the fetch. Pressing Add classifies the text as a direct entry,
 * an R2 listing or a GitHub repository link, skips systems already installed, and downloads the
 * rest through the game system service while the controls are locked. The outcome is reported in a
 * message box; after a real download the dialog emits completed and deletes itself.
 */
#include "app/ui/add_game_system_dialog.h"

#include "app/app_controller.h"
#include "data_updates/game_system_service.h"
#include "data_updates/listing_source.h"
#include "uikit/app_colors.h"
#include "uikit/app_icons.h"

#include "foundation/background_task.h"

#include "foundation/clock.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/network_error_utils.h"
#include "foundation/services.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace kestrine {

namespace {

QString webHost()
{
    // Falls back to the default GitHub settings' host when no game system service is registered,
    // so links can still be checked.
    const auto service = Services::tryFind<GameSystemService>();
    return service ? service->gitHubService().settings().webHost : GitHubSettings{}.webHost;
}

QString trimmedLink(const QString &text)
{
    QString link = text.trimmed();
    while (link.endsWith(QLatin1Char('/')))
        link.chop(1);
    return link;
}

// A failure that never reached the server is told as such; the full text stays in the log. An
// HTTP status in the text means the server answered.
QString userFacingFailure(const QString &failure)
{
    const ErrorInfo error{ErrorInfo::Kind::Other, failure};
    const std::optional<QString> cause = NetworkErrorUtils::describe(error);
    // Text without a recognised network cause, or one reporting "Failed to fetch data:", is shown
    // unchanged.
    if (!cause || failure.contains(u"Failed to fetch data:"))
        return failure;
    const QString unreachable = QStringLiteral("the server could not be reached");
    // When the cause is exactly the unreachable phrase it is not repeated; otherwise it is
    // appended in parentheses, and the advice sentence follows either way.
    return (*cause == unreachable ? unreachable : unreachable + QStringLiteral(" (") + *cause + QLatin1Char(')')) +
           QStringLiteral(". Check the internet connection and try again.");
}

void launch(QObject *, QCoro::Task<> task)
{
    // The object argument is unused; the task is started in the background under the dialog's
    // label.
    startInBackground(std::move(task), QStringLiteral("AddGameSystemDialog"));
}

} // namespace

GitHubRepositoryLink GitHubRepositoryLink::parse(const QString &text, const QString &webHost)
{
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    // Strict mode rejects malformed URLs, but an empty text passes this check and falls through to
    // the host test.
    if (!url.isValid() && !trimmed.isEmpty())
        throw FormatError(QStringLiteral("Invalid URL format"));
    // The host must match webHost exactly; any other host is refused.
    if (url.host() != webHost)
        throw FormatError(QStringLiteral("Not a GitHub URL. Please enter a valid GitHub repository URL"));
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.size() < 2)
        throw FormatError(QStringLiteral("Invalid GitHub URL format. Expected format: https://") + webHost
                          + QStringLiteral("/owner/repository"));
    GitHubRepositoryLink link;
    link.owner = segments.at(0);
    link.repository = segments.at(1);
    if (link.repository.endsWith(QStringLiteral(".git")))
        link.repository.chop(4);
    link.branch = segments.size() >= 4 && segments.at(2) == u"tree" ? segments.at(3) : QStringLiteral("main");
    // Static, so the pattern is compiled once. Owner and repository may hold only ASCII letters,
    // digits, "_", "." and "-".
    static const QRegularExpression namePattern(QStringLiteral("^[a-zA-Z0-9_.-]+$"));
    if (!namePattern.match(link.owner).hasMatch() || !namePattern.match(link.repository).hasMatch())
        throw FormatError(QStringLiteral("Invalid repository or owner name format"));
    return link;
}

QString AddGameSystemDialog::bsdataLinkFor(const QString &systemName)
{
    const QString base = QStringLiteral("https://") + webHost() + QStringLiteral("/BSData/");
    const qsizetype underscore = systemName.indexOf(QLatin1Char('_'));
    if (underscore < 0)
        return base + systemName;
    // Example: "wh40k_beta_x" links to ".../BSData/wh40k/tree/beta". Only the text between the
    // first and second "_" becomes the branch, and a name without "_" links to the repository
    // root.
    const QString branch = systemName.mid(underscore + 1).section(QLatin1Char('_'), 0, 0);
    return base + systemName.left(underscore) + QStringLiteral("/tree/") + branch;
}

AddGameSystemDialog::AddGameSystemDialog(AppController &controller, const QString &initialLink, QWidget *parent)
    : QDialog(parent)
    , _controller(controller)
    , _link(new QLineEdit(initialLink))
    , _fieldError(new QLabel)
    , _systems(new QToolButton)
    , _systemsMenu(new QMenu(this))
    , _progress(new QWidget)
    , _status(new QLabel)
    , _cancel(new QPushButton(tr("Cancel")))
    , _add(new QPushButton(tr("Add")))
    , _onProgress([this](const QString &message) { handleProgress(message); })
{
    setObjectName(QStringLiteral("addGameSystemDialog"));
    setWindowTitle(QStringLiteral("Add Game System"));
    setModal(true);
    // The dialog is destroyed when it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(440);
    setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(AppColors::modalBackground().name()));

    auto *title = new QLabel(QStringLiteral("Add Game System"));
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    title->setFont(font);
    auto *label = new QLabel(QStringLiteral("Game System Link (select from dropdown)"));
    _link->setObjectName(QStringLiteral("linkField"));
    _fieldError->setObjectName(QStringLiteral("fieldError"));
    _fieldError->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AppColors::errorText().name()));
    _fieldError->hide();
    // A drawn arrow in the text colour on the dialog's own ground: a glyph the font may lack on
    // the button fill, which is the text colour, showed an empty box.
    _systems->setIcon(appIcon(AppIcon::dropDown, AppColors::primaryText()));
    _systems->setToolButtonStyle(Qt::ToolButtonIconOnly);
    _systems->setAutoRaise(true);
    _systems->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    _systems->setToolTip(QStringLiteral("Select predefined system"));
    _systems->setObjectName(QStringLiteral("systemsButton"));
    _systems->setPopupMode(QToolButton::InstantPopup);
    _systems->setMenu(_systemsMenu);
    // Rebuilt on every opening so the menu reflects the latest fetched list, or triggers a retry.
    connect(_systemsMenu, &QMenu::aboutToShow, this, &AddGameSystemDialog::buildSystemMenu);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->addWidget(_link, 1);
    fieldRow->addWidget(_systems);
    auto *note = new QLabel(QStringLiteral("\nPlease keep the app open during download to prevent errors."));
    note->setWordWrap(true);
    QFont small = note->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    note->setFont(small);

    auto *progressLayout = new QVBoxLayout(_progress);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new QProgressBar;
    // A 0..0 range turns the bar into an indefinite busy indicator.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    auto *downloading = new QLabel(QStringLiteral("Downloading..."));
    downloading->setAlignment(Qt::AlignCenter);
    _status->setObjectName(QStringLiteral("statusLabel"));
    _status->setAlignment(Qt::AlignCenter);
    _status->setFont(small);
    progressLayout->addWidget(spinner);
    progressLayout->addWidget(downloading);
    progressLayout->addWidget(_status);
    _progress->hide();

    auto *buttons = new QDialogButtonBox;
    buttons->addButton(_cancel, QDialogButtonBox::RejectRole);
    buttons->addButton(_add, QDialogButtonBox::AcceptRole);
    _add->setObjectName(QStringLiteral("addButton"));
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // setDownloading(true) runs before the handler's first suspension, so the button is disabled
    // before a second press can overlap the download.
    connect(_add, &QPushButton::clicked, this, [this] { launch(this, handleAddButtonPress()); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(label);
    layout->addLayout(fieldRow);
    layout->addWidget(_fieldError);
    layout->addWidget(note);
    layout->addWidget(_progress);
    layout->addWidget(buttons);
    // Deferred to the event loop so the fetch starts after construction has finished.
    QTimer::singleShot(0, this, [this] { launch(this, loadPredefinedSystems()); });
}

void AddGameSystemDialog::reject()
{
    // Cancel and Escape are ignored while a download runs, so the dialog cannot close
    // mid-download.
    if (!_downloading)
        QDialog::reject();
}

QStringList AddGameSystemDialog::predefinedNames() const
{
    QStringList names;
    for (const PredefinedGameSystem &system : _predefined)
        names << system.name;
    return names;
}

void AddGameSystemDialog::handleProgress(const QString &message)
{
    // Only messages containing "Downloaded" reach the status label; all others are dropped.
    if (message.contains(QStringLiteral("Downloaded")))
        _status->setText(message);
}

void AddGameSystemDialog::setDownloading(bool downloading)
{
    _downloading = downloading;
    // Also drives the controller's shared loading flag, so every true must be followed by a false;
    // the add handler resets it after both success and caught failure.
    _controller.isLoading.setValue(downloading);
    _link->setEnabled(!downloading);
    _systems->setEnabled(!downloading);
    _add->setEnabled(!downloading);
    _cancel->setEnabled(!downloading);
    _progress->setVisible(downloading);
    if (!downloading)
        _status->clear();
}

QCoro::Task<> AddGameSystemDialog::loadPredefinedSystems()
{
    // A call made while a fetch is running returns at once, so repeated menu openings do not stack
    // fetches.
    if (_loading)
        co_return;
    _loading = true;
    _emptyList = false;
    try {
        const std::optional<Json> document = co_await GameSystemLinks::fetch();
        if (!document) {
            // The fetch answers none when the server cannot be reached: an expected offline state.
            LoggingService::warning(QStringLiteral("Failed to load predefined systems"));
        } else {
            // Direct entries are replaced whenever a document arrives, while the predefined list
            // keeps its previous contents if the new one parses empty.
            _direct = GameSystemLinks::directEntries(*document);
            const QList<PredefinedGameSystem> systems = GameSystemLinks::parsePredefinedSystems(*document);
            if (!systems.isEmpty())
                _predefined = systems;
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Failed to load predefined systems: ") + errorText(error));
    }
    _loading = false;
    // Records whether the last attempt left no systems, which sets the wording of the menu's retry
    // message.
    _emptyList = _predefined.isEmpty();
}

void AddGameSystemDialog::buildSystemMenu()
{
    _systemsMenu->clear();
    if (_predefined.isEmpty()) {
        // Read before launching, because the fetch clears this flag as soon as it starts.
        const bool failedBefore = _emptyList;
        launch(this, loadPredefinedSystems());
        QAction *waiting = _systemsMenu->addAction(
            failedBefore ? QStringLiteral("Could not load the game system list. Retrying, please open this menu again in a moment.")
                         : QStringLiteral("Loading game systems, please open this menu again in a moment."));
        waiting->setEnabled(false);
        return;
    }
    for (const PredefinedGameSystem &system : _predefined) {
        // Copied into each lambda so every action sets its own system's link.
        const QString url = system.url;
        connect(_systemsMenu->addAction(system.name), &QAction::triggered, this, [this, url] { _link->setText(url); });
    }
}

QCoro::Task<std::optional<DirectSourceEntry>> AddGameSystemDialog::directEntryFor(QString text)
{
    // Only http links off the GitHub host are looked up. The cached direct entries are used, or
    // are fetched again when the cache is empty, and the fetched list is not kept. A match needs
    // equal text after trimming and removing trailing slashes.
    const QString link = trimmedLink(text);
    const QUrl url(link);
    std::optional<DirectSourceEntry> found;
    if (!link.startsWith(QStringLiteral("http")) || !url.isValid() || url.host() == webHost())
        co_return found;
    QList<DirectSourceEntry> entries = _direct;
    if (entries.isEmpty()) {
        const std::optional<QList<DirectSourceEntry>> fetched = co_await GameSystemLinks::fetchDirectEntries();
        if (fetched)
            entries = *fetched;
    }
    for (const DirectSourceEntry &entry : entries) {
        if (trimmedLink(entry.url) == link) {
            found = entry;
            break;
        }
    }
    co_return found;
}

void AddGameSystemDialog::showResult(const QString &objectName, const QString &title, const QString &text)
{
    // Parented to the dialog's parent, so the box is not destroyed along with the dialog.
    auto *box = new QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parentWidget());
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Only the failure box closes the dialog on dismissal; the "already downloaded" box leaves it
    // open for another link.
    if (objectName == u"downloadFailedDialog")
        connect(box, &QMessageBox::finished, this, &QDialog::close);
    box->open();
}

QCoro::Task<> AddGameSystemDialog::handleAddButtonPress()
{
    const QString text = _link->text();
    // Only a completely empty field is caught here; it shows the inline error and starts no
    // download.
    if (text.isEmpty()) {
        _fieldError->setText(QStringLiteral("Please enter a link or select a predefined system"));
        _fieldError->show();
        co_return;
    }
    _fieldError->hide();
    setDownloading(true);
    std::optional<QString> failure;
    std::optional<QString> alreadyInstalled;
    bool downloaded = false;
    try {
        GameSystemService &service = Services::find<GameSystemService>();
        const QStringList installed = co_await GameSystemService::getDownloadedGameSystems();
        const std::optional<DirectSourceEntry> direct = co_await directEntryFor(text);
        const std::optional<R2Sentinel> listing = R2Sentinel::tryParse(text.trimmed());
        // Checked in order: a known direct entry wins over an R2 listing, and anything else must
        // parse as a GitHub link or the parse throws.
        if (direct) {
            if (installed.contains(direct->system))
                alreadyInstalled = direct->system;
            else
                co_await service.downloadGameSystemDirect(*direct, _onProgress);
        } else if (listing) {
            if (installed.contains(listing->systemDir()))
                alreadyInstalled = listing->systemDir();
            else
                co_await service.downloadGameSystemFromR2(*listing, _onProgress);
        } else {
            const GitHubRepositoryLink link = GitHubRepositoryLink::parse(text, webHost());
            if (installed.contains(link.directory()))
                alreadyInstalled = link.directory();
            else
                co_await service.downloadGameSystem(link.owner + QLatin1Char('/') + link.repository, link.branch,
                                                     _onProgress);
        }
        // Skipped on the throw path, so downloaded stays false after any failure.
        downloaded = !alreadyInstalled;
    } catch (const KestrineError &error) {
        // KestrineError messages get an "Exception: " prefix; other std::exception failures use
        // errorText as it is.
        failure = QStringLiteral("Exception: ") + error.message();
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // The controls and the loading flag are released before any result box, after success and
    // caught failure alike.
    setDownloading(false);
    if (failure) {
        LoggingService::error(QStringLiteral("Download failed: ") + *failure);
        showResult(QStringLiteral("downloadFailedDialog"), QStringLiteral("Download Failed"),
                   QStringLiteral("Failed to download game system: ") + userFacingFailure(*failure));
    } else if (alreadyInstalled) {
        showResult(QStringLiteral("gameSystemExistsDialog"), QStringLiteral("Game System Exists"),
                   QStringLiteral("The game system \"%1\" is already downloaded. Please use the update functionality "
                                  "in the settings menu to update it.")
                       .arg(*alreadyInstalled));
    } else if (downloaded) {
        // Only a real download leads to the completion flow.
        co_await finishDownload();
    }
}

QCoro::Task<> AddGameSystemDialog::finishDownload()
{
    co_await clock().sleep(std::chrono::milliseconds(500));
    // The owner is taken before hiding, so the completion box can be parented to it and outlive
    // the deleteLater below.
    QWidget *owner = parentWidget();
    hide();
    // Emitted while the dialog still exists, before its deletion is scheduled.
    Q_EMIT completed();
    auto *box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Download Complete"),
                                QStringLiteral("Game system has been successfully downloaded."), QMessageBox::Ok, owner);
    box->setObjectName(QStringLiteral("downloadCompleteDialog"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    deleteLater();
}

} // namespace kestrine
