/*
 * Builds the settings screen: a title bar with an about button above a body. The body is either a
 * rail layout of sections (wide) or one scrolling column of them (narrow), and resizes can switch
 * between them. The constructor points the account session's hooks back at this screen through a
 * guarded pointer, builds every section once, and follows login, email and sync readiness. Those
 * changes feed refreshObservedSections, which turns the account-dependent sections on or off.
 * Reading stored preferences, loading game systems and filling version lines wait until the first
 * show, deferred by one event-loop turn. Every preference write runs as a background task.
 */
#include "settings/ui/settings_screen.h"

#include "settings/settings_account_backend.h"
#include "settings/settings_account_session.h"
#include "settings/settings_links.h"
#include "settings/settings_text.h"
#include "settings/ui/settings_account_view.h"
#include "settings/ui/settings_cleanup.h"
#include "settings/ui/settings_overlay_view.h"
#include "settings/ui/settings_rail_controller.h"
#include "settings/ui/settings_rail_layout.h"
#include "settings/ui/settings_rows.h"
#include "settings/ui/settings_section.h"
#include "settings/ui/settings_sync_view.h"
#include "settings/ui/theme_selector.h"

#include "app/app_controller.h"
#include "cloud/firebase_account_service.h"
#include "data_updates/game_system_service.h"
#include "foundation/app_snackbar.h"
#include "foundation/background_task.h"
#include "foundation/errors.h"
#include "foundation/log_export_service.h"
#include "foundation/logging_service.h"
#include "foundation/preference_store.h"
#include "foundation/services.h"
#include "reference/stratagem_service.h"
#include "shell/navigation_service.h"
#include "shell/route_names.h"
#include "shell/start_up_services.h"
#include "uikit/app_colors.h"
#include "uikit/app_icons.h"
#include "uikit/busy_spinner.h"
#include "uikit/controls_help.h"
#include "uikit/layout_utils.h"
#include "uikit/qv_account_rows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace kestrine {

namespace {

using settings_rows::plain;

using settings_rows::entryRow;
using settings_rows::follow;
using settings_rows::helpText;
using settings_rows::switchRow;

// Two seconds; used for the success bars on this screen.
constexpr std::chrono::milliseconds kShortBar{2000};

// Packs the arguments into a MessageBar and hands it to the snackbar; error only switches the
// style.
void showBar(const QString &title, const QString &message, std::chrono::milliseconds duration, bool error = false)
{
    MessageBar bar;
    bar.style = error ? MessageBar::Style::Error : MessageBar::Style::Normal;
    bar.title = title;
    bar.message = message;
    bar.duration = duration;
    AppSnackbar::present(bar);
}

std::shared_ptr<SettingsAccountBackend> accountBackend()
{
    // A registered backend is wrapped in an aliasing shared_ptr with an empty owner, so this
    // pointer never deletes the registry's object. The fallback applies only when nothing is
    // registered.
    if (SettingsAccountBackend *registered = Services::tryFind<SettingsAccountBackend>())
        return std::shared_ptr<SettingsAccountBackend>(std::shared_ptr<void>(), registered);
    return registeredAccountBackend();
}

// The controller's preference write, started without waiting; failures are logged by the task runner.
void savePreference(AppController &controller, const QString &key, Json value)
{
    startInBackground(controller.savePreference(key, std::move(value)), QStringLiteral("SettingsScreen"));
}

template <typename T> void storePreference(const Pref<T> &pref, T value)
{
    // Unlike savePreference, this writes straight to the preference store under the typed Pref,
    // not through the controller with a string key.
    startInBackground(PreferenceStore::to().set(pref, std::move(value)), QStringLiteral("SettingsScreen"));
}

// Every view lays itself out again, so that each screen picks its layout anew.
void relayoutEverything()
{
    // Each visible widget gets a resize event whose old and new sizes are equal. This reruns
    // resizeEvent handlers such as SettingsScreen::relayout without changing any geometry; hidden
    // widgets are skipped.
    for (QWidget *widget : QApplication::allWidgets()) {
        if (!widget->isVisible())
            continue;
        QResizeEvent event(widget->size(), widget->size());
        QApplication::sendEvent(widget, &event);
    }
}

QCoro::Task<> fillLastUpdated(QPointer<QLabel> label, QString systemId)
{
    QCoro::Task<QString> reading = GameSystemService::getLastDownloadedTime(systemId);
    const QString time = co_await std::move(reading);
    // The label is held by QPointer because the read can finish after the row was rebuilt and
    // deleted. The label stays hidden until a time arrives.
    if (label) {
        label->setText(QStringLiteral("Last updated: ") + time);
        label->show();
    }
}

// Resolves to nullopt when no provider registry is registered or the edition's provider is not a
// StratagemService. Otherwise it resolves to that service's local data version.
QCoro::Task<std::optional<qint64>> versionOf(QString editionId)
{
    auto *providers = Services::tryFind<ReferenceProviders>();
    if (!providers)
        co_return std::nullopt;
    std::shared_ptr<ReferenceDataProvider> provider = providers->providerFor(editionId);
    auto *service = dynamic_cast<StratagemService *>(provider.get());
    if (!service)
        co_return std::nullopt;
    QCoro::Task<std::optional<qint64>> reading = service->localDataVersion();
    const std::optional<qint64> version = co_await std::move(reading);
    co_return version;
}

QCoro::Task<> fillVersionLines(QPointer<QLabel> label)
{
    QStringList lines;
    try {
        // The two editions are read one after the other. If either read throws, the list is
        // cleared, so the label never shows a partial result.
        QCoro::Task<std::optional<qint64>> tenthReading = versionOf(QStringLiteral("wh40k-10e"));
        const std::optional<qint64> tenth = co_await std::move(tenthReading);
        QCoro::Task<std::optional<qint64>> eleventhReading = versionOf(QStringLiteral("wh40k-11e"));
        const std::optional<qint64> eleventh = co_await std::move(eleventhReading);
        if (tenth)
            lines.append(QStringLiteral("Reference data (10th edition): version %1").arg(*tenth));
        if (eleventh)
            lines.append(QStringLiteral("Reference data (11th edition): version %1").arg(*eleventh));
    } catch (const std::exception &) {
        lines.clear();
    }
    if (label) {
        label->setText(lines.join(u'\n'));
        // Hidden when neither edition reported a version, so an empty label takes no space.
        label->setVisible(!lines.isEmpty());
    }
}

// Turns each stratagem into a JSON object for the upload. cpCost is sent as a decimal string,
// while the secondary additional cost keeps its own type.
QList<Json> stratagemMaps(const QList<Stratagem> &stratagems)
{
    QList<Json> maps;
    for (const Stratagem &s : stratagems) {
        Json map = Json::object();
        map["name"] = s.name.toStdString();
        map["cpCost"] = QString::number(s.cpCost).toStdString();
        map["whenRules"] = s.whenRules.toStdString();
        map["targetRules"] = s.targetRules.toStdString();
        map["effectRules"] = s.effectRules.toStdString();
        map["restrictionRules"] = s.restrictionRules.toStdString();
        map["key"] = s.key.toStdString();
        map["secondaryEffect"] = s.secondaryEffect.toStdString();
        map["secondaryEffectAdditionalCpCost"] = s.secondaryEffectAdditionalCpCost;
        maps.append(std::move(map));
    }
    return maps;
}

QCoro::Task<> uploadEdition(FirebaseAccountService *account, QString editionId, QString edition)
{
    auto *providers = Services::tryFind<ReferenceProviders>();
    std::shared_ptr<ReferenceDataProvider> provider = providers ? providers->providerFor(editionId) : nullptr;
    // A missing registry and a missing provider both throw StateError; runStratagemUpload catches
    // it and reports it.
    if (!provider)
        throw StateError(QStringLiteral("No reference data for ") + editionId);
    QCoro::Task<QList<Stratagem>> reading = provider->getGenericStratagems();
    const QList<Stratagem> stratagems = co_await std::move(reading);
    QCoro::Task<> uploading = account->updateGenericStratagemsConfig(stratagemMaps(stratagems), edition);
    co_await std::move(uploading);
}

QCoro::Task<> runStratagemUpload()
{
    // The failure is recorded inside the catch and reported after it, so there is one path for
    // logging, the error bar and the early return.
    std::optional<QString> failure;
    try {
        auto *account = dynamic_cast<FirebaseAccountService *>(Services::tryFind<FirebaseRestService>());
        if (!account)
            throw StateError(QStringLiteral("The account service is not available"));
        // Editions are uploaded in order, 10e then 11e. A throw during 10e skips 11e, and the
        // success bar appears only when both finish.
        QCoro::Task<> tenth = uploadEdition(account, QStringLiteral("wh40k-10e"), QStringLiteral("10e"));
        co_await std::move(tenth);
        QCoro::Task<> eleventh = uploadEdition(account, QStringLiteral("wh40k-11e"), QStringLiteral("11e"));
        co_await std::move(eleventh);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (failure) {
        LoggingService::error(QStringLiteral("Error updating generic stratagems: ") + *failure);
        AppSnackbar::error(QStringLiteral("Error"), QStringLiteral("Failed to update generic stratagems: ") + *failure);
        co_return;
    }
    AppSnackbar::show(QStringLiteral("Success"), QStringLiteral("Generic stratagems updated (10e + 11e)"));
}

QCoro::Task<> runFirstChecks(std::shared_ptr<SettingsAccountSession> session, AppController *controller)
{
    // Sync initialization waits for the login check, so it starts only if the check left the
    // session logged in.
    QCoro::Task<> checking = session->checkLoginStatus();
    co_await std::move(checking);
    if (session->isLoggedIn.value())
        startInBackground(controller->initializeSyncServiceIfNeeded(), QStringLiteral("SettingsScreen"));
}

// A card that opens the about screen.
class HelpRow final : public QFrame
{
public:
    explicit HelpRow(QWidget *parent) : QFrame(parent)
    {
        setObjectName(QStringLiteral("card"));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Help & About"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        auto *icon = new QLabel(this);
        icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(24, 24));
        row->addWidget(icon);
        auto *texts = new QVBoxLayout;
        QLabel *title = plain(QStringLiteral("Help & About"), this, true);
        QFont font = title->font();
        font.setPixelSize(18);
        title->setFont(font);
        texts->addWidget(title);
        const QString version = PackageInfo::current().version;
        // With no package version the subtitle is left empty, rather than reading "Kestrine v"
        // alone.
        QLabel *subtitle = plain(version.isEmpty() ? QString() : QStringLiteral("Kestrine v") + version, this);
        subtitle->setProperty("role", QStringLiteral("secondary"));
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        row->addWidget(plain(QStringLiteral("›"), this));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Only a left-button release opens the about screen; other buttons do nothing.
        if (event->button() == Qt::LeftButton)
            NavigationService::toNamed(routes::about);
    }
};

} // namespace

// _bodyLayout starts null and is made below. The body widget itself is created by the relayout
// call at the end of the constructor.
SettingsScreen::SettingsScreen(QWidget *parent)
    : QWidget(parent)
    , _controller(Services::find<AppController>())
    , _session(std::make_shared<SettingsAccountSession>(accountBackend()))
    , _rail(new SettingsRailController(this))
    , _bodyLayout(nullptr)
{
    setObjectName(QStringLiteral("page"));
    // Needed so the "page" object name's style sheet background is painted on this plain QWidget.
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QWidget(this);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 8, 16, 8);
    QLabel *title = plain(QStringLiteral("Settings"), bar, true);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    title->setFont(titleFont);
    barRow->addWidget(title, 1);
    auto *info = new QToolButton(bar);
    info->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    info->setIconSize(QSize(28, 28));
    info->setToolTip(QStringLiteral("About"));
    info->setAccessibleName(QStringLiteral("About"));
    info->setObjectName(QStringLiteral("aboutButton"));
    info->setAutoRaise(true);
    connect(info, &QToolButton::clicked, this, [] { NavigationService::toNamed(routes::about); });
    barRow->addWidget(info);
    outer->addWidget(bar);
    _bodyLayout = new QVBoxLayout;
    outer->addLayout(_bodyLayout, 1);

    // The hooks capture a QPointer, so if the session outlives this screen each hook becomes a
    // no-op or returns an empty value. _account is checked as well, because buildSections creates
    // it only after the hooks are set.
    QPointer<SettingsScreen> self(this);
    SettingsAccountSession::Hooks hooks;
    hooks.emailFieldText = [self] { return self && self->_account ? self->_account->emailField()->text() : QString(); };
    hooks.setEmailFieldText = [self](const QString &text) {
        if (self && self->_account)
            self->_account->emailField()->setText(text);
    };
    hooks.clearLoginFields = [self] {
        if (self && self->_account) {
            self->_account->emailField()->clear();
            self->_account->passwordField()->clear();
        }
    };
    hooks.isShown = [self] { return self && self->isVisible(); };
    hooks.showSyncModal = [] { showSyncModal(); };
    // The rebuild hook only refreshes availability; it does not recreate sections or change the
    // layout.
    hooks.rebuild = [self] {
        if (self)
            self->refreshObservedSections();
    };
    // These two hooks capture the controller's address, not the screen, so they do not depend on
    // this screen still existing.
    AppController *controller = &_controller;
    hooks.handleUserSignIn = [controller](std::function<void()> done) { return controller->handleUserSignIn(std::move(done)); };
    hooks.cleanupSyncService = [controller] { controller->cleanupSyncService(); };
    _session->setHooks(std::move(hooks));

    // Sections must exist before the follows below. follow calls each listener at once, and
    // refreshObservedSections looks sections up by title and uses _sync.
    buildSections();
    follow<bool>(this, _session->isLoggedIn, [this](bool) { refreshObservedSections(); });
    follow<bool>(this, _session->isCheckingLoginStatus, [this](bool) { refreshObservedSections(); });
    follow<QString>(this, _session->userEmail, [this](const QString &) { refreshObservedSections(); });
    follow<bool>(this, _controller.isSyncServiceReady, [this](bool) { refreshObservedSections(); });
    // The first call always builds a body, because _laidOut is still false; it chooses wide or
    // narrow from the current state.
    relayout();
}

SettingsScreen::~SettingsScreen()
{
    // The session is shared with the views, so its timer is stopped and its hooks cleared here.
    // This keeps nothing calling back into a destroyed screen.
    _session->stopRecheckTimer();
    _session->setHooks({});
}

// Sections are created without a parent. relayout later parents them into the current body. Their
// order in _sections is the order in which both layouts show them.
SettingsSection *SettingsScreen::addSection(const QString &title, bool initiallyExpanded)
{
    auto *section = new SettingsSection(title, initiallyExpanded);
    _sections.append(section);
    return section;
}

void SettingsScreen::buildSections()
{
    SettingsSection *account = addSection(QStringLiteral("Account"), true);
    // Kept in _account so the session hooks can read and clear its email and password fields.
    _account = new SettingsAccountView(_session, account);
    account->body()->addWidget(_account);

    SettingsSection *player = addSection(QStringLiteral("Player Information"));
    player->body()->addWidget(buildPlayerInformation(player));

    SettingsSection *sync = addSection(QStringLiteral("List Sync"));
    _sync = new SettingsSyncView(_controller, _session, sync);
    sync->body()->addWidget(_sync);

    SettingsSection *quorvane = addSection(QStringLiteral("Quorvane"));
    // With no rows provider the Quorvane body stays empty; refreshObservedSections also marks the
    // section unavailable in that case.
    if (auto *rows = Services::tryFind<QvAccountRowsProvider>())
        quorvane->body()->addWidget(rows->createRows(quorvane));

    SettingsSection *appearance = addSection(QStringLiteral("Appearance"));
    appearance->body()->addWidget(buildAppearance(appearance));

    SettingsSection *controls = addSection(QStringLiteral("Controls"));
    controls->body()->addWidget(new ControlsHelp(controls));

    PreferenceStore &store = PreferenceStore::to();
    AppController &c = _controller;
    SettingsSection *building = addSection(QStringLiteral("List Building"));
    building->body()->addWidget(switchRow(
        QStringLiteral("Show Faction Folders"),
        QStringLiteral("When enabled, lists will be automatically organized into folders based on their faction."),
        c.showFactionFolders(), [&c](bool v) { savePreference(c, QStringLiteral("showFactionFolders"), v); }, building));
    building->body()->addWidget(switchRow(
        QStringLiteral("Show Detachments on 11th ed Tiles"),
        QStringLiteral("When enabled, 11th edition list tiles show the detachment(s) alongside the disposition. The "
                       "disposition is always shown."),
        c.showDetachmentsOn11eTiles(), [&c](bool v) { savePreference(c, QStringLiteral("showDetachmentsOn11eTiles"), v); },
        building));
    // Some rows save through the controller with a string key, others through storePreference with
    // a typed Pref. In each case the displayed value comes from an Rx, so a saved change echoes
    // back into the switch through its subscription.
    building->body()->addWidget(switchRow(
        QStringLiteral("Show Weapon Bearers"),
        QStringLiteral("When enabled, a unit's weapon list in the list view names the models carrying each weapon, for "
                       "units made up of different models (for example a sergeant and troopers, or a leader and the unit "
                       "it leads)."),
        store.boolRx(Prefs::showWeaponBearers), [](bool v) { storePreference(Prefs::showWeaponBearers, v); }, building));
    {
        auto *updates = new QWidget(building);
        auto *column = new QVBoxLayout(updates);
        column->setContentsMargins(0, 0, 0, 8);
        column->addWidget(plain(QStringLiteral("Game Data Updates"), updates, true));
        auto *mode = new QComboBox(updates);
        mode->setAccessibleName(QStringLiteral("Game Data Updates"));
        mode->addItem(QStringLiteral("Automatic"), QStringLiteral("auto"));
        mode->addItem(QStringLiteral("Ask first"), QStringLiteral("ask"));
        mode->addItem(QStringLiteral("Off (manual only)"), QStringLiteral("off"));
        // The stored mode is applied with signals blocked. An unknown value falls back to the
        // first item, "Automatic": findData returns -1 and max clamps it to 0.
        follow<QString>(mode, c.dataUpdateMode(), [mode](const QString &value) {
            const QSignalBlocker blocker(mode);
            mode->setCurrentIndex(std::max(0, mode->findData(value)));
        });
        // activated fires only on user choice, not on the programmatic setCurrentIndex above, so
        // only user picks are saved. An item with empty data is ignored.
        connect(mode, &QComboBox::activated, mode, [&c, mode](int index) {
            const QString value = mode->itemData(index).toString();
            if (!value.isEmpty())
                savePreference(c, QStringLiteral("dataUpdateMode"), value.toStdString());
        });
        column->addWidget(mode);
        column->addWidget(helpText(QStringLiteral(
            "Covers game system data and reference data (stratagems, rules, missions) together.\n"
            "Automatic: updates download in the background and apply when no list is open.\n"
            "Ask first: Kestrine checks for updates and asks before changing anything.\n"
            "Off: nothing is checked or downloaded until you tap the update button on the home screen.\n"
            "Frozen lists are never changed by an update."), updates));
        // The updates block is built inside its own scope so its locals do not leak into the rest
        // of buildSections.
        building->body()->addWidget(updates);
    }
    building->body()->addWidget(switchRow(
        QStringLiteral("Unit Cards Start Expanded"),
        QStringLiteral("When enabled, the main unit card (includes unit statlines and abilities) will start expanded by default."),
        store.boolRx(Prefs::unitCardsStartExpanded),
        [&c](bool v) { savePreference(c, QStringLiteral("unitCardsStartExpanded"), v); }, building));
    building->body()->addWidget(switchRow(
        QStringLiteral("Groups Start Expanded"),
        QStringLiteral("When enabled, grouped options (such as model and wargear options) will start expanded by default."),
        store.boolRx(Prefs::selectionGroupsStartExpanded),
        [&c](bool v) { savePreference(c, QStringLiteral("selectionGroupsStartExpanded"), v); }, building));
    building->body()->addWidget(switchRow(
        QStringLiteral("Swipe to Duplicate"),
        QStringLiteral("When enabled, swipe right on a unit or note in the roster editor to duplicate it. Disable if "
                       "accidental swipes are problematic."),
        store.boolRx(Prefs::swipeToCopyEnabled), [&c](bool v) { savePreference(c, QStringLiteral("swipeToCopyEnabled"), v); },
        building));

    SettingsSection *pdf = addSection(QStringLiteral("PDF Export"));
    pdf->body()->addWidget(switchRow(
        QStringLiteral("Keep Each Unit on One Page"),
        QStringLiteral("When enabled, the Detailed PDF export never splits a unit across two pages: a unit that does not "
                       "fit in the space left starts the next page, and units that fit still share a page. A unit longer "
                       "than a whole page still continues onto the next. In 11th edition lists, an attached leader stays "
                       "with its unit."),
        store.boolRx(Prefs::pdfKeepUnitsTogether), [](bool v) { storePreference(Prefs::pdfKeepUnitsTogether, v); }, pdf));

    SettingsSection *systems = addSection(QStringLiteral("Game Systems"));
    systems->body()->addWidget(buildGameSystems(systems));

    SettingsSection *homebrew = addSection(QStringLiteral("Homebrew Data"));
    homebrew->body()->addWidget(entryRow(
        QStringLiteral("Manage homebrew packs"),
        QStringLiteral("Author your own units, detachments, enhancements and army rules for an installed game system, or "
                       "import a pack someone shared with you. Homebrew content is marked \"[Homebrew]\" wherever it appears."),
        [] { NavigationService::toNamed(routes::homebrew); }, homebrew));

    SettingsSection *tracking = addSection(QStringLiteral("Game Tracking"));
    tracking->body()->addWidget(switchRow(
        QStringLiteral("Default to WTC Scoring"),
        QStringLiteral("Sets the default scoring type for new games (each game keeps its own, chosen when it starts). With "
                       "WTC scoring, results show the WTC 20-point band (with VP underneath) and a margin of 5 VP or less "
                       "counts as a 10–10 tie; otherwise results use total VP and only an exact VP tie is a draw."),
        store.boolRx(Prefs::wtcScoring), [&c](bool v) { savePreference(c, QStringLiteral("wtcScoring"), v); }, tracking));
    tracking->body()->addWidget(switchRow(
        QStringLiteral("Show game setup guide"),
        QStringLiteral("Shows the pre-battle setup sequence (determine deployment, attacker/defender, select secondaries, "
                       "battle formations, deploy, first turn — from Chapter Approved) before each new game is created. "
                       "Turn off if you’re an experienced player."),
        store.boolRx(Prefs::showGameSetupGuide), [&c](bool v) { savePreference(c, QStringLiteral("showGameSetupGuide"), v); },
        tracking));
    tracking->body()->addWidget(switchRow(
        QStringLiteral("Advanced game tracking"),
        QStringLiteral("Track stratagems, casualties and once per battle abilities during games"),
        store.boolRx(Prefs::advancedGameTracking),
        [&c](bool v) { savePreference(c, QStringLiteral("advancedGameTracking"), v); }, tracking));

    SettingsSection *hobby = addSection(QStringLiteral("Hobby Tracking"));
    hobby->body()->addWidget(switchRow(
        QStringLiteral("Show hobby status"), QStringLiteral("Show build and paint status on units when editing your lists."),
        store.boolRx(Prefs::showHobbyStatus), [&c](bool v) { savePreference(c, QStringLiteral("showHobbyStatus"), v); }, hobby));
    hobby->body()->addWidget(switchRow(
        QStringLiteral("Show points estimates"),
        QStringLiteral("Show estimated points alongside model counts in hobby progress and summaries."),
        store.boolRx(Prefs::showHobbyPoints), [&c](bool v) { savePreference(c, QStringLiteral("showHobbyPoints"), v); }, hobby));
    hobby->body()->addWidget(switchRow(
        QStringLiteral("Faction sections start expanded"),
        QStringLiteral("Start faction sections on the Hobby Progress screen expanded instead of minimised."),
        store.boolRx(Prefs::hobbyFactionsStartExpanded),
        [&c](bool v) { savePreference(c, QStringLiteral("hobbyFactionsStartExpanded"), v); }, hobby));
    hobby->body()->addWidget(switchRow(
        QStringLiteral("Combine Space Marine chapters"),
        QStringLiteral("Show every chapter as one Space Marines section on the Hobby Progress screen."),
        store.boolRx(Prefs::hobbyCombineChapters), [](bool v) { storePreference(Prefs::hobbyCombineChapters, v); }, hobby));
    // Entry rows only navigate; they hold no state and need no subscription.
    hobby->body()->addWidget(entryRow(
        QStringLiteral("Customize hobby states"),
        QStringLiteral("Add your own painting states and reorder the pipeline used by hobby tracking."),
        [] { NavigationService::toNamed(routes::hobbyStages); }, hobby));

    SettingsSection *overlay = addSection(QStringLiteral("Video Overlay"));
    _overlay = new SettingsOverlayView(overlay);
    overlay->body()->addWidget(_overlay);

    SettingsSection *lists = addSection(QStringLiteral("Delete Lists"));
    lists->body()->addWidget(entryRow(
        QStringLiteral("Batch Delete Lists"), QStringLiteral("Select multiple lists and delete them all at once."),
        [this] { settings_cleanup::showBatchDeleteListsSheet(_controller, this); }, lists));
    lists->body()->addWidget(entryRow(
        QStringLiteral("Delete Lists from Uninstalled Systems"),
        QStringLiteral("Select and delete lists built with game systems you no longer have installed."),
        [this] { settings_cleanup::showDeleteUninstalledListsSheet(_controller, this); }, lists));

    SettingsSection *admin = addSection(QStringLiteral("Admin Tools"));
    auto *upload = new QPushButton(QStringLiteral("Update Generic Stratagems"), admin);
    // The upload coroutine captures nothing from the screen, so closing settings does not stop it.
    // It reports only through the log and the snackbar.
    connect(upload, &QPushButton::clicked, this, [] { startInBackground(runStratagemUpload(), QStringLiteral("SettingsAdmin")); });
    // The admin section is built for everyone. refreshObservedSections makes it available only to
    // the configured admin account.
    admin->body()->addWidget(upload, 0, Qt::AlignLeft);
}

QWidget *SettingsScreen::buildPlayerInformation(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(helpText(QStringLiteral("This information will be included in WTC text exports."), box));
    // Each field gets a label above it, uses key as its object name, and is capped at the shared
    // player-field length.
    const auto field = [box, column](const QString &label, const QString &hint, const QString &key) {
        column->addWidget(plain(label, box));
        auto *edit = new QLineEdit(box);
        edit->setObjectName(key);
        edit->setPlaceholderText(hint);
        edit->setMaxLength(settings_text::kPlayerFieldMaxLength);
        column->addWidget(edit);
        return edit;
    };
    _playerName = field(QStringLiteral("Player Name"), QStringLiteral("Enter your name"), QStringLiteral("player_name_field"));
    _teamName = field(QStringLiteral("Team Name"), QStringLiteral("Enter your team name"), QStringLiteral("team_name_field"));
    // Finishing an edit (focus loss or Enter) saves that one field on its own. The button below
    // saves both and reports success or failure.
    connect(_playerName, &QLineEdit::editingFinished, this, [this] { savePlayerField(_playerName, QStringLiteral("playerName")); });
    connect(_teamName, &QLineEdit::editingFinished, this, [this] { savePlayerField(_teamName, QStringLiteral("teamName")); });
    auto *save = new QPushButton(QStringLiteral("Save Player Information"), box);
    connect(save, &QPushButton::clicked, this, &SettingsScreen::savePlayerInfo);
    column->addWidget(save, 0, Qt::AlignLeft);
    return box;
}

void SettingsScreen::savePlayerField(QLineEdit *field, const QString &key)
{
    // The sanitized text is written back only when it differs, so a clean entry leaves the field
    // untouched.
    const QString clean = settings_text::sanitizeText(field->text());
    if (clean != field->text())
        field->setText(clean);
    savePreference(_controller, key, clean.toStdString());
}

void SettingsScreen::savePlayerInfo()
{
    const QString player = settings_text::sanitizeText(_playerName->text());
    const QString team = settings_text::sanitizeText(_teamName->text());
    if (player != _playerName->text())
        _playerName->setText(player);
    if (team != _teamName->text())
        _teamName->setText(team);
    // The coroutine gets the controller pointer and its own copies of both strings, so it does not
    // touch the screen once started. The team name is saved only after the player name was saved.
    const auto save = [](AppController *controller, QString player, QString team) -> QCoro::Task<> {
        std::optional<QString> failure;
        try {
            QCoro::Task<> first = controller->savePreference(QStringLiteral("playerName"), player.toStdString());
            co_await std::move(first);
            QCoro::Task<> second = controller->savePreference(QStringLiteral("teamName"), team.toStdString());
            co_await std::move(second);
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
        if (failure) {
            LoggingService::error(QStringLiteral("Error saving player info: ") + *failure);
            AppSnackbar::error(QStringLiteral("Error"), QStringLiteral("Failed to save player information"));
            co_return;
        }
        showBar(QStringLiteral("Success"), QStringLiteral("Player information saved"), kShortBar);
    };
    startInBackground(save(&_controller, player, team), QStringLiteral("SettingsScreen"));
}

QWidget *SettingsScreen::buildAppearance(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    _fontLabel = plain(QString(), box, true);
    column->addWidget(_fontLabel);
    _fontSlider = new QSlider(Qt::Horizontal, box);
    _fontSlider->setAccessibleName(QStringLiteral("Font Size"));
    // Slider steps are twentieths of the multiplier: 10 to 40 maps to 0.5 to 2.0. For example,
    // step 23 gives 1.15.
    _fontSlider->setRange(10, 40);
    _fontSlider->setPageStep(1);
    column->addWidget(_fontSlider);
    _applyFont = new QPushButton(QStringLiteral("Apply"), box);
    column->addWidget(_applyFont, 0, Qt::AlignRight);
    // Records the size, updates the label, and moves the slider with its signals blocked so
    // valueChanged does not call back here. The slider rounds: 1.12 becomes step 22 (1.1), while
    // _fontSize keeps 1.12.
    const auto showFontSize = [this](double size) {
        _fontSize = size;
        _fontLabel->setText(QStringLiteral("Font Size: ") + settings_text::percentLabel(size));
        const QSignalBlocker blocker(_fontSlider);
        _fontSlider->setValue(static_cast<int>(std::lround(size * 20)));
    };
    connect(_fontSlider, &QSlider::valueChanged, this, [showFontSize](int step) { showFontSize(step / 20.0); });
    // Apply saves whatever _fontSize holds, from the slider or the store. Dragging alone saves
    // nothing.
    connect(_applyFont, &QPushButton::clicked, this, [this] {
        savePreference(_controller, QStringLiteral("fontSizeMultiplier"), _fontSize);
        showBar(QStringLiteral("Success"), QStringLiteral("Font size applied"), kShortBar);
    });
    // After Apply the store's echo equals _fontSize and is ignored. A different stored value, for
    // example one written elsewhere, replaces the slider position.
    follow<double>(this, PreferenceStore::to().doubleRx(Prefs::fontSizeMultiplier), [this, showFontSize](double stored) {
        if (stored != _fontSize)
            showFontSize(stored);
    });
    column->addWidget(helpText(QStringLiteral("Adjust the font size for the entire app. This affects all text throughout "
                                              "the application. Use the Apply button to save your changes."),
                               box));
    auto *wide = new QCheckBox(QStringLiteral("Wide layouts"), box);
    wide->setObjectName(QStringLiteral("wide_layouts_switch"));
    // The check box is not subscribed to anything; it shows the preference as read when the
    // section was built.
    wide->setChecked(WideLayoutPreference::enabled());
    QFont bold = wide->font();
    bold.setBold(true);
    wide->setFont(bold);
    connect(wide, &QCheckBox::toggled, this, &SettingsScreen::setWideLayoutsEnabled);
    column->addWidget(wide);
    column->addWidget(helpText(QStringLiteral("On large windows and landscape tablets, show related screens side by side "
                                              "with a navigation rail. Turn off to use the phone layout everywhere."),
                               box));
    // Starts empty; rebuildThemeSelector fills it or hides it depending on login.
    _themeHolder = new QWidget(box);
    auto *themeLayout = new QVBoxLayout(_themeHolder);
    themeLayout->setContentsMargins(0, 8, 0, 0);
    column->addWidget(_themeHolder);
    return box;
}

void SettingsScreen::setWideLayoutsEnabled(bool enabled)
{
    QPointer<SettingsScreen> self(this);
    // The preference is stored first. Then this screen is laid out again if it still exists, and
    // every visible widget gets a same-size resize event so other screens can pick their layout
    // again.
    const auto apply = [](QPointer<SettingsScreen> screen, bool value) -> QCoro::Task<> {
        QCoro::Task<> storing = WideLayoutPreference::set(value);
        co_await std::move(storing);
        if (screen)
            screen->relayout();
        relayoutEverything();
    };
    startInBackground(apply(self, enabled), QStringLiteral("SettingsScreen"));
}

void SettingsScreen::rebuildThemeSelector()
{
    QLayout *layout = _themeHolder->layout();
    // Every item is taken out and its widget deleted, leaving the holder empty before it is hidden
    // or refilled.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _themeHolder->setVisible(_session->isLoggedIn.value());
    if (!_session->isLoggedIn.value())
        return;
    QPointer<SettingsScreen> self(this);
    // The selection callback is deferred by one event-loop turn. Handling it calls
    // rebuildThemeSelector, which deletes the very ThemeSelector making the call.
    layout->addWidget(new ThemeSelector(_selectedTheme, [self](const QString &name) {
        if (self)
            QTimer::singleShot(0, self, [self, name] {
                if (self)
                    self->handleThemeChange(name);
            });
    }, _themeHolder));
}

void SettingsScreen::handleThemeChange(const QString &name)
{
    // Picking the theme that is already selected does nothing, so no rebuild runs.
    if (name == _selectedTheme)
        return;
    _selectedTheme = name;
    AppColors::applyTheme(name);
    rebuildThemeSelector();
}

QWidget *SettingsScreen::buildGameSystems(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    _systemsList = new QWidget(box);
    _systemsList->setLayout(new QVBoxLayout);
    _systemsList->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_systemsList);
    _versionLines = helpText(QString(), box);
    _versionLines->hide();
    column->addSpacing(8);
    column->addWidget(_versionLines);
    // Both follows fire once right away and then on each change of loading state or system list.
    // Every call rebuilds the whole list.
    follow<bool>(box, _controller.isLoading, [this](bool) { rebuildGameSystems(); });
    follow<QStringList>(box, _controller.gameSystemIds, [this](const QStringList &) { rebuildGameSystems(); });
    return box;
}

void SettingsScreen::rebuildGameSystems()
{
    QLayout *layout = _systemsList->layout();
    // Removes every old row and deletes its widget before the new state is drawn.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // While loading, only a spinner is shown. Rows appear when isLoading changes back and the
    // follow rebuilds the list.
    if (_controller.isLoading.value()) {
        layout->addWidget(new BusySpinner(24, _systemsList));
        return;
    }
    for (const QString &id : _controller.gameSystemIds.value()) {
        auto *row = new QWidget(_systemsList);
        row->setObjectName(QStringLiteral("game_system_row"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        auto *texts = new QVBoxLayout;
        texts->addWidget(plain(AppController::formatGameSystemName(id), row, true));
        QLabel *updated = helpText(QString(), row);
        updated->hide();
        texts->addWidget(updated);
        line->addLayout(texts, 1);
        auto *remove = new QPushButton(row);
        remove->setFlat(true);
        remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
        remove->setToolTip(QStringLiteral("Delete"));
        remove->setAccessibleName(QStringLiteral("Delete ") + id);
        // The lambda keeps its own copy of id, so the confirmation is about the system this row
        // showed.
        connect(remove, &QPushButton::clicked, this, [this, id] { settings_cleanup::showDeleteConfirmation(_controller, id, this); });
        line->addWidget(remove);
        layout->addWidget(row);
        // Each row's last-updated time is read in the background, and its label appears when the
        // time arrives.
        startInBackground(fillLastUpdated(updated, id), QStringLiteral("SettingsScreen"));
    }
}

QWidget *SettingsScreen::buildHelpRow()
{
    // A new help card is made for each layout, because relayout deletes the old body and the card
    // inside it.
    return new HelpRow(nullptr);
}

void SettingsScreen::relayout()
{
    // Nothing changes unless this is the first call or the wide/narrow choice flipped, so ordinary
    // resizes keep the current body.
    const bool wide = isWideLayout(this);
    if (_laidOut && wide == _wide)
        return;
    _laidOut = true;
    _wide = wide;
    // Sections are taken out of the old body and unparented before it is deleted; otherwise
    // deleting the body would delete them too.
    if (_railLayout)
        _railLayout->takeSections();
    for (SettingsSection *section : std::as_const(_sections)) {
        section->setRail(nullptr, 0);
        section->setParent(nullptr);
    }
    delete _body;
    _body = nullptr;
    _railLayout = nullptr;
    if (wide) {
        // The rail layout gets the rail controller, the section list, and a fresh help card as its
        // footer.
        _railLayout = new SettingsRailLayout(_rail, _sections, buildHelpRow(), this);
        _body = _railLayout;
    } else {
        auto *scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // Narrow mode puts the sections into a scroll column in registration order, then the help
        // card, some spacing, and a stretch that keeps everything at the top.
        QWidget *content = settings_rows::scrollColumn();
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(16, 8, 16, 8);
        column->setSpacing(12);
        for (SettingsSection *section : std::as_const(_sections)) {
            column->addWidget(section);
            section->setRail(nullptr, 0);
        }
        column->addWidget(buildHelpRow());
        column->addSpacing(16);
        column->addStretch(1);
        scroll->setWidget(content);
        _body = scroll;
    }
    _bodyLayout->addWidget(_body);
    // Availability is applied again after each relayout, so a new layout starts from the current
    // login state.
    refreshObservedSections();
}

void SettingsScreen::refreshObservedSections()
{
    const bool loggedIn = _session->isLoggedIn.value();
    const bool checking = _session->isCheckingLoginStatus.value();
    // The admin email is read from the environment on each refresh rather than cached.
    const QString admin = SettingsLinks::fromEnvironment().adminEmail;
    if (SettingsSection *sync = section(QStringLiteral("List Sync"))) {
        // List Sync is available only when logged in and no login check is running. _sync->refresh
        // runs on every call either way.
        sync->setAvailable(loggedIn && !checking);
        _sync->refresh();
    }
    // Quorvane is available only when both the account service and the rows provider are
    // registered.
    if (SettingsSection *quorvane = section(QStringLiteral("Quorvane")))
        quorvane->setAvailable(Services::has<QvAccountService>() && Services::has<QvAccountRowsProvider>());
    if (SettingsSection *tools = section(QStringLiteral("Admin Tools")))
        tools->setAvailable(loggedIn && !admin.isEmpty() && _session->userEmail.value() == admin);
    // The theme selector is rebuilt only when its visibility disagrees with the login state, as
    // after a login or logout, not on every refresh.
    if (_themeHolder && _themeHolder->isVisible() != loggedIn)
        rebuildThemeSelector();
    if (loggedIn)
        registerListSyncIfNeeded();
}

void SettingsScreen::registerListSyncIfNeeded()
{
    // Returns at once when a ListSyncService is already registered. Otherwise initialization
    // starts only when the controller has no sync service. A throw from listSyncService is logged,
    // not passed on.
    if (Services::has<ListSyncService>())
        return;
    try {
        if (!_controller.listSyncService()) {
            LoggingService::info(QStringLiteral("Forcing service initialization"));
            startInBackground(_controller.initializeSyncServiceIfNeeded(), QStringLiteral("SettingsScreen"));
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error initializing sync service: ") + errorText(error));
    }
}

// Lists only available sections, in registration order.
QStringList SettingsScreen::sectionTitles() const
{
    QStringList titles;
    for (const SettingsSection *section : _sections) {
        if (section->isAvailable())
            titles.append(section->title());
    }
    return titles;
}

// Returns the first section whose title matches exactly, or null when none does.
SettingsSection *SettingsScreen::section(const QString &title) const
{
    for (SettingsSection *section : _sections) {
        if (section->title() == title)
            return section;
    }
    return nullptr;
}

void SettingsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first-show work runs once, queued one event-loop turn after the first show, and is
    // skipped if the screen is deleted before then.
    if (_shownOnce)
        return;
    _shownOnce = true;
    QPointer<SettingsScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->firstShow();
    });
}

void SettingsScreen::firstShow()
{
    settings_cleanup::watchInstalledSystemsLoad(_controller);
    // The login check, sync start and game system load all run in the background; the code below
    // does not wait for them.
    startInBackground(runFirstChecks(_session, &_controller), QStringLiteral("SettingsScreen"));
    startInBackground(_controller.loadGameSystems(), QStringLiteral("SettingsScreen"));
    _selectedTheme = PreferenceStore::to().get(Prefs::theme);
    try {
        // A failure reading the player fields is logged, and the rest of the first-show setup
        // still runs.
        _playerName->setText(PreferenceStore::to().get(Prefs::playerName));
        _teamName->setText(PreferenceStore::to().get(Prefs::teamName));
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error loading player info: ") + errorText(error));
    }
    const double stored = PreferenceStore::to().get(Prefs::fontSizeMultiplier);
    // Setting the slider fires valueChanged unblocked, which writes the rounded size into
    // _fontSize. The exact stored value and its label are then written over it, so 1.12 ends as
    // 1.12, not 1.1.
    _fontSize = -1;
    _fontSlider->setValue(static_cast<int>(std::lround(stored * 20)));
    _fontSize = stored;
    _fontLabel->setText(QStringLiteral("Font Size: ") + settings_text::percentLabel(stored));
    // The overlay view reads its own state only now, not when it was built.
    _overlay->initialize();
    startInBackground(fillVersionLines(_versionLines), QStringLiteral("SettingsScreen"));
    // The recheck timer starts only after the first show; the destructor stops it.
    _session->startRecheckTimer();
    // Built after _selectedTheme is read from the store, so the selector opens on the stored
    // theme.
    rebuildThemeSelector();
}

void SettingsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // relayout returns early unless the wide/narrow choice changed, so calling it on every resize
    // costs little.
    relayout();
}

} // namespace kestrine
