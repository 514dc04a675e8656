/*
 * Builds the about page: a back bar above a scrollable column capped to a readable width. The
 * column holds an introduction, a Discord button, a section about another game, version
 * information with an update check, patch-note and feedback buttons, and log export and clearing.
 * Outside addresses come from SettingsLinks, read once during construction, and each link button
 * opens its address or shows an error bar. The update check, log export and log clearing run as
 * coroutines handed to startInBackground, and each reports its outcome through AppSnackbar when it
 * ends.
 */
#include "settings/ui/about_screen.h"

#include "settings/settings_links.h"
#include "settings/ui/feedback_dialog.h"
#include "settings/ui/outside_pages.h"

#include "foundation/app_snackbar.h"
#include "foundation/background_task.h"
#include "foundation/errors.h"
#include "foundation/log_export_service.h"
#include "foundation/platform_service.h"
#include "foundation/services.h"
#include "shell/navigation_service.h"
#include "shell/shell_links.h"
#include "uikit/app_colors.h"
#include "uikit/app_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// How long the log export and clear result bars stay up: 3000 ms.
constexpr std::chrono::milliseconds kBarDuration{3000};

// Plain-text format shows markup characters literally. The optional role becomes a "role" property
// that style sheets can select on.
QLabel *text(const QString &value, QWidget *parent, const char *role = nullptr)
{
    auto *label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (role)
        label->setProperty("role", QString::fromLatin1(role));
    return label;
}

// Bold pixel-sized text tagged with the "heading" role; the default size of 18 is raised to 20 for
// the bar title and 26 for the page title.
QLabel *heading(const QString &value, QWidget *parent, int size = 18)
{
    QLabel *label = text(value, parent, "heading");
    QFont font = label->font();
    font.setPixelSize(size);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A button as wide as the column allows, at most 400.
QPushButton *wideButton(const QString &label, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setMaximumWidth(AboutScreen::kButtonMaxWidth);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(40);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; }")
                              .arg(AppColors::listItemBackground().name(), AppColors::darkText().name()));
    return button;
}

// A flat button used in the version and log rows, coloured with the primary text colour.
QPushButton *compactButton(const QString &label, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(AppColors::primaryText().name()));
    return button;
}

// Success uses the normal bar style and failure the error style; both last kBarDuration.
void showLogBar(bool success, const QString &title, const QString &message)
{
    MessageBar bar;
    bar.style = success ? MessageBar::Style::Normal : MessageBar::Style::Error;
    bar.title = title;
    bar.message = message;
    bar.duration = kBarDuration;
    AppSnackbar::present(bar);
}

// An error bar with the given message appears only when openOutsidePage reports failure.
void openOrReport(const QString &address, const QString &failure)
{
    if (!openOutsidePage(QUrl(address)))
        AppSnackbar::error(QStringLiteral("Error"), failure);
}

// Without a registered PlatformService this returns without sharing and without any message.
// Otherwise it awaits the platform's share of the given paths with the ".txt" argument.
QCoro::Task<> shareReport(QStringList paths)
{
    PlatformService *platform = Services::tryFind<PlatformService>();
    if (!platform)
        co_return;
    QCoro::Task<> sharing = platform->shareFiles(std::move(paths), QStringLiteral(".txt"));
    co_await std::move(sharing);
}

// Only std::exception failures are caught; the text is kept and the bar is shown after the try
// block. Anything else propagates to the task's runner.
QCoro::Task<> runExport(QPointer<QObject> context)
{
    std::optional<QString> failure;
    try {
        QCoro::Task<> exporting = LogExportService::exportLogsForDeveloper(context, shareReport);
        co_await std::move(exporting);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (failure)
        showLogBar(false, QStringLiteral("Error"), QStringLiteral("Failed to export logs: ") + *failure);
    else
        showLogBar(true, QStringLiteral("Success"), QStringLiteral("Log export completed. Please share the file with the developer."));
}

QCoro::Task<> runClear()
{
    std::optional<QString> failure;
    try {
        QCoro::Task<> clearing = LogExportService::clearAllLogs();
        co_await std::move(clearing);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (failure)
        showLogBar(false, QStringLiteral("Error"), QStringLiteral("Failed to clear logs: ") + *failure);
    else
        showLogBar(true, QStringLiteral("Success"), QStringLiteral("All log files cleared"));
}

// A missing AppUpdateCheck service counts as a failure, just like a thrown std::exception.
QCoro::Task<> runUpdateCheck(QPointer<QWidget> block)
{
    AppUpdateCheck *updates = Services::tryFind<AppUpdateCheck>();
    bool available = false;
    bool failed = !updates;
    if (updates) {
        try {
            QCoro::Task<bool> checking = updates->checkForUpdates();
            available = co_await std::move(checking);
        } catch (const std::exception &) {
            failed = true;
        }
    }
    if (failed) {
        AppSnackbar::error(QStringLiteral("Error"), QStringLiteral("Failed to check for updates"));
        co_return;
    }
    if (available) {
        // After the await, the dialog opens only if the screen still exists and the same service
        // object is still registered. Otherwise nothing is shown.
        if (block && updates == Services::tryFind<AppUpdateCheck>())
            updates->showUpdateDialog();
        co_return;
    }
    // Reached only when the check succeeded and reported no update.
    AppSnackbar::show(QStringLiteral("No Updates"), QStringLiteral("You are running the latest version of Kestrine"));
}

} // namespace

AboutScreen::AboutScreen(QWidget *parent)
    : QWidget(parent)
    , _version(nullptr)
{
    // The object name plus WA_StyledBackground let a style sheet paint this widget's background.
    setObjectName(QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QWidget(this);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    auto *back = new QToolButton(bar);
    back->setIcon(appIcon(AppIcon::back, AppColors::primaryText()));
    back->setToolTip(QStringLiteral("Back"));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, [] { NavigationService::back(); });
    barRow->addWidget(back);
    barRow->addWidget(heading(QStringLiteral("About"), bar, 20), 1);
    outer->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent; setWidget below hands it to the scroll area.
    auto *holder = new QWidget;
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(24, 24, 24, 24);
    auto *content = new QWidget(holder);
    // The column stops growing at kReadableWidth and stays top-aligned inside the margins.
    content->setMaximumWidth(kReadableWidth);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    centre->addWidget(content, 1, Qt::AlignTop);
    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);

    // The links are read once. Each lambda captures its own copy of the address, so later
    // environment changes do not reach these buttons.
    const SettingsLinks links = SettingsLinks::fromEnvironment();
    QLabel *title = heading(QStringLiteral("About Kestrine"), content, 26);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addWidget(text(QStringLiteral("Kestrine is a mobile listbuilding app developed and maintained by fellow "
                                          "wargame players and enthusiasts. Please come join our Discord server to chat "
                                          "and share your tarneled lists with the developers and other users! We welcome "
                                          "all feedback, suggestions, and bug reports!"),
                           content));
    // Styled inline rather than through wideButton so it keeps its own colours while sharing the
    // same width limit and height.
    auto *discord = new QPushButton(QStringLiteral("Join Our Discord Server"), content);
    discord->setMaximumWidth(kButtonMaxWidth);
    discord->setMinimumHeight(40);
    discord->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    discord->setStyleSheet(QStringLiteral("QPushButton { background-color: #5865F2; color: white; font-weight: bold; }"));
    connect(discord, &QPushButton::clicked, this,
            [address = links.discordInvite] { openOrReport(address, QStringLiteral("Could not launch Discord")); });
    column->addWidget(discord);

    column->addWidget(heading(QStringLiteral("Quorvane"), content));
    column->addWidget(text(QStringLiteral("From the makers of Kestrine comes Quorvane, a deep list-building and hex tactics "
                                          "game. Tarnel your roster, deploy across the hex grid, and out-think your "
                                          "opponent. If you enjoy building lists in Kestrine, this is your next obsession."),
                           content));
    QPushButton *quorvane = wideButton(QStringLiteral("Learn More About Quorvane"), content);
    connect(quorvane, &QPushButton::clicked, this,
            [address = links.quorvaneSite] { openOrReport(address, QStringLiteral("Could not open Quorvane")); });
    column->addWidget(quorvane);

    column->addWidget(heading(QStringLiteral("Version Information"), content));
    auto *versionRow = new QHBoxLayout;
    // A placeholder until the queued lookup below replaces it. Word wrap is off so the row keeps
    // one line.
    _version = text(QStringLiteral("Kestrine vLoading..."), content);
    _version->setWordWrap(false);
    versionRow->addWidget(_version);
    versionRow->addStretch(1);
    QPushButton *check = compactButton(QStringLiteral("Check for Updates"), content);
    connect(check, &QPushButton::clicked, this, &AboutScreen::checkForUpdates);
    versionRow->addWidget(check);
    column->addLayout(versionRow);

    column->addWidget(heading(QStringLiteral("Patch Notes & Feedback"), content));
    QPushButton *notes = wideButton(QStringLiteral("Patch Notes"), content);
    connect(notes, &QPushButton::clicked, this,
            [address = links.patchNotes] { openOrReport(address, QStringLiteral("Could not open patch notes")); });
    column->addWidget(notes);
    QPushButton *bug = wideButton(QStringLiteral("Report Bug"), content);
    // The dialog is parented to this screen.
    connect(bug, &QPushButton::clicked, this, [this] { showFeedbackDialog(FeedbackKind::bug, this); });
    column->addWidget(bug);
    QPushButton *feature = wideButton(QStringLiteral("Request Feature"), content);
    connect(feature, &QPushButton::clicked, this, [this] { showFeedbackDialog(FeedbackKind::feature, this); });
    column->addWidget(feature);

    column->addWidget(heading(QStringLiteral("Debugging & Support"), content));
    auto *logRow = new QHBoxLayout;
    QPushButton *exportButton = compactButton(QStringLiteral("Export Logs"), content);
    connect(exportButton, &QPushButton::clicked, this, &AboutScreen::exportLogs);
    logRow->addWidget(exportButton);
    QPushButton *clearButton = compactButton(QStringLiteral("Clear Logs"), content);
    connect(clearButton, &QPushButton::clicked, this, &AboutScreen::clearLogs);
    logRow->addWidget(clearButton);
    logRow->addStretch(1);
    column->addLayout(logRow);
    column->addStretch(1);

    // The zero-delay timer runs on the next event-loop turn and is dropped if the screen dies
    // first. The QPointer also guards the label. A failed or empty version lookup shows "Unknown".
    QPointer<QLabel> version = _version;
    QTimer::singleShot(0, this, [version] {
        QString value;
        try {
            value = PackageInfo::current().version;
        } catch (const std::exception &) {
        }
        if (version)
            version->setText(QStringLiteral("Kestrine v") + (value.isEmpty() ? QStringLiteral("Unknown") : value));
    });
}

QString AboutScreen::versionText() const
{
    // _version is set in the constructor and never cleared, so this dereference relies on the
    // label living as long as the screen.
    return _version->text();
}

// Searches all descendant buttons recursively and returns the first whose text matches exactly, or
// nullptr when none matches.
QPushButton *AboutScreen::button(const QString &label) const
{
    for (QPushButton *candidate : findChildren<QPushButton *>()) {
        if (candidate->text() == label)
            return candidate;
    }
    return nullptr;
}

void AboutScreen::checkForUpdates()
{
    // The screen is passed as a QPointer, so a screen destroyed during the check suppresses the
    // update dialog. The "AboutScreen" tag names the background task.
    startInBackground(runUpdateCheck(this), QStringLiteral("AboutScreen"));
}

void AboutScreen::exportLogs()
{
    startInBackground(runExport(this), QStringLiteral("AboutScreen"));
}

void AboutScreen::clearLogs()
{
    // Clearing needs no context object, so it is the only action that does not receive the screen.
    startInBackground(runClear(), QStringLiteral("AboutScreen"));
}

} // namespace kestrine
