/*
 * Shows the reference tab's landing list: a title bar with a game-switching menu, and a split pane
 * whose frame lists fixed entries and factions, with a side pane for opened pages. Loading is
 * lazy: nothing is fetched until the first showEvent. After that, reload runs fetch against the
 * source the reference tab resolves to, and present builds the card list. Subscriptions to the tab
 * index, the active game, the installed games and the picked reference game refresh the title and
 * reload when needed. _loading, _hasMessage, _factions and _loadedKey decide whether returning to
 * the tab needs a reload.
 */
#include "reference/ui/faction_list_screen.h"

#include "reference/ui/reference_page_frame.h"
#include "reference/ui/reference_pane.h"
#include "reference/ui/reference_search_scope.h"
#include "reference/ui/reference_widgets.h"

#include "app/app_controller.h"
#include "reference/reference_game_pick.h"
#include "data_updates/data_update_gate.h"
#include "foundation/background_task.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "shell/main_tab_shell_controller.h"
#include "shell/navigation_service.h"
#include "shell/route_names.h"
#include "uikit/app_colors.h"
#include "uikit/arrow_nav_list.h"
#include "uikit/split_pane.h"
#include "uikit/split_pane_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// Index the shell reports for the reference tab; onTabIndex ignores every other index.
constexpr int kReferenceTabIndex = 1;
// Name of the single pane tab, shared by the pane claims, the controller, the split settings and
// every open and closeAll call.
const QString kPageTab = QStringLiteral("page");

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QLabel *entryIcon(const QString &glyph)
{
    QLabel *icon = plainLabel(glyph, TextLook{18, AppColors::primaryText()}, nullptr, false);
    icon->setFixedWidth(32);
    icon->setAlignment(Qt::AlignCenter);
    return icon;
}

} // namespace

// Profiles where isWh40k is true use the edition label, and the others use the profile's short
// name. An empty label falls back to the bare word; otherwise the label is appended after a space.
QString ReferenceGameTitle::titleFor(const EditionReferenceSource &source)
{
    const GameProfile profile = source.profile();
    const QString label = profile.isWh40k() ? source.edition().label : profile.shortName;
    return label.isEmpty() ? QStringLiteral("Reference") : QStringLiteral("Reference ") + label;
}

// The search link is created once and shared between the pane claims, the frame and later pane
// entries, so they all see the same link.
ReferenceFactionListScreen::ReferenceFactionListScreen(QString initialQuery, QString priorityFaction, QWidget *parent)
    : QWidget(parent)
    , _initialQuery(std::move(initialQuery))
    , _priorityFaction(std::move(priorityFaction))
    , _link(std::make_shared<ReferenceSearchLink>())
{
    setObjectName(QStringLiteral("referenceFactionList"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#referenceFactionList { background: %1; }").arg(AppColors::primaryBackground().name()));
    SplitPaneOptions options;
    options.claims = referencePaneClaims(_link, kPageTab);
    options.defaultRatio = 1.0 / 3.0;
    _pane = new SplitPaneController(kPageTab, QStringLiteral("reference"), std::move(options), this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QWidget(this);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 4, 8, 4);
    auto *toggle = new SplitPaneToggleButton(_pane, bar);
    _title = new QToolButton(bar);
    _title->setObjectName(QStringLiteral("referenceGameTitle"));
    _title->setAutoRaise(true);
    _title->setPopupMode(QToolButton::InstantPopup);
    _title->setToolButtonStyle(Qt::ToolButtonTextOnly);
    _title->setStyleSheet(QStringLiteral("QToolButton { %1 border: none; } QToolButton::menu-indicator { image: none; }")
                              .arg(lookStyle(TextLook{18, AppColors::primaryText(), QFont::Bold})));
    // A spacer as wide as the toggle sits on the left to balance the toggle on the right, which
    // keeps the title centred between the two stretches.
    barLayout->addSpacing(toggle->sizeHint().width());
    barLayout->addStretch(1);
    barLayout->addWidget(_title);
    barLayout->addStretch(1);
    barLayout->addWidget(toggle);
    layout->addWidget(bar);

    _frame = new ReferencePageFrame(QString(), true, {_priorityFaction, _initialQuery, _link});
    SplitPane::Settings settings;
    settings.tabs = {PaneTab{kPageTab, tr("Page"), panePrompt(tr("Pick something on the left to read it here.")), false}};
    settings.minPaneWidth = 320;
    _split = new SplitPane(_pane, _frame, settings, this);
    layout->addWidget(_split, 1);
    refreshTitle();

    // Each service is optional; when one is missing, that signal is simply never followed. The
    // subscription handles are kept in _observers.
    if (auto *shell = Services::tryFind<MainTabShellController>()) {
        _observers.append(shell->index().subscribe(this, [this](int index) { onTabIndex(index); }));
    }
    if (auto *controller = Services::tryFind<AppController>()) {
        _observers.append(controller->activeGameSystemId.subscribe(this, [this](const QString &) { reloadIfStarted(); }));
        _observers.append(controller->gameSystemIds.subscribe(this, [this](const QStringList &) { refreshTitle(); }));
    }
    if (auto *selection = Services::tryFind<ReferenceGameSelection>()) {
        _observers.append(selection->picked().subscribe(this, [this](const QString &) { reloadIfStarted(); }));
    }
}

void ReferenceFactionListScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The tab builds its first page at start-up; nothing is read until the tab is first shown.
    if (!_started) {
        // Set before reload so later shows do nothing here.
        _started = true;
        reload();
    }
}

ReferenceFactionListScreen::~ReferenceFactionListScreen() = default;

// Only map arguments are read, and only their string values; anything else gives an empty query
// and no priority faction. A screen is always returned, without a parent.
ReferenceFactionListScreen *ReferenceFactionListScreen::fromArguments(const QVariant &arguments)
{
    QString query;
    QString faction;
    if (arguments.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = arguments.toMap();
        const QVariant q = map.value(QStringLiteral("initialQuery"));
        const QVariant f = map.value(QStringLiteral("priorityFaction"));
        if (q.typeId() == QMetaType::QString)
            query = q.toString();
        if (f.typeId() == QMetaType::QString)
            faction = f.toString();
    }
    return new ReferenceFactionListScreen(query, faction);
}

// Choosing a game whose source has the same cache key as the active game clears the pick, so the
// tab returns to following the active game; any other id is stored as the pick. Without a
// ReferenceGameSelection service the call does nothing.
void ReferenceGameTitle::choose(const QString &systemId)
{
    auto *selection = Services::tryFind<ReferenceGameSelection>();
    if (!selection)
        return;
    auto *controller = Services::tryFind<AppController>();
    const QString active = controller ? controller->activeGameSystemId.value() : QString();
    if (EditionReferenceSource::forSystemId(systemId).cacheKey() == EditionReferenceSource::forSystemId(active).cacheKey())
        selection->clear();
    else
        selection->pick(systemId);
}

// Drops the two-character menu marker that refreshTitle appends when there are choices, leaving
// the bare title.
QString ReferenceFactionListScreen::title() const
{
    QString text = _title->text();
    if (text.endsWith(QStringLiteral(" ▾")))
        text.chop(2);
    return text;
}

QMenu *ReferenceFactionListScreen::gameMenu() const
{
    return _title->menu();
}

// Rebuilds the menu on every call. With no choices the title is plain text with no tooltip and an
// arrow cursor. Otherwise each choice gets a radio-style marker, filled for the one whose cache
// key matches the current source, and its system id as action data.
void ReferenceFactionListScreen::refreshTitle()
{
    const EditionReferenceSource source = ReferenceSourceResolver::forReferenceTab();
    const QString title = ReferenceGameTitle::titleFor(source);
    auto *controller = Services::tryFind<AppController>();
    const QList<ReferenceGameChoice> choices =
        ReferenceGameChoices::choices(controller ? controller->gameSystemIds.value() : QStringList());
    // The old menu is detached from the button before it is deleted, so the button never holds a
    // deleted menu.
    QMenu *old = _title->menu();
    _title->setMenu(nullptr);
    delete old;
    if (choices.isEmpty()) {
        _title->setText(title);
        _title->setToolTip(QString());
        _title->setCursor(Qt::ArrowCursor);
        return;
    }
    _title->setText(title + QStringLiteral(" ▾"));
    auto *selection = Services::tryFind<ReferenceGameSelection>();
    const bool picked = selection && !selection->picked().value().isEmpty();
    _title->setToolTip(picked ? tr("Switch game (following your pick)") : tr("Switch game"));
    _title->setCursor(Qt::PointingHandCursor);
    auto *menu = new QMenu(_title);
    menu->setObjectName(QStringLiteral("referenceGameMenu"));
    for (const ReferenceGameChoice &choice : choices) {
        const bool current = choice.cacheKey == source.cacheKey();
        QAction *action = menu->addAction((current ? QStringLiteral("◉  ") : QStringLiteral("○  ")) + choice.label);
        action->setData(choice.systemId);
        const QString id = choice.systemId;
        connect(action, &QAction::triggered, this, [id] {
            // Exceptions from choosing are caught and logged here so they do not escape the signal
            // handler.
            try {
                ReferenceGameTitle::choose(id);
            } catch (const std::exception &error) {
                LoggingService::error(QStringLiteral("Switching the reference game failed: "), error);
            }
        });
    }
    _title->setMenu(menu);
}

// Returning to the reference tab reloads unless a load is running, the tab was never shown, or the
// last load succeeded with factions for the same cache key the tab resolves to now. A shown
// message, an empty faction list or a changed source all lead to a reload.
void ReferenceFactionListScreen::onTabIndex(int index)
{
    if (index != kReferenceTabIndex || _loading || !_started)
        return;
    if (!_hasMessage && !_factions.isEmpty() && _loadedKey == ReferenceSourceResolver::forReferenceTab().cacheKey())
        return;
    reload();
}

// Opens the route in the side pane only when the split is active, the pane is visible and no data
// update is being applied; otherwise it navigates normally.
void ReferenceFactionListScreen::open(const QString &route, const QVariant &arguments)
{
    if (_split->isSplit() && _pane->visible() && !DataUpdateGate::isApplying()) {
        LoggingService::info(QStringLiteral("Opening in pane: ") + route);
        _pane->open(kPageTab, referencePaneEntry(route, arguments, _link), true);
        return;
    }
    NavigationService::toNamed(route, arguments);
}

// Called when the active or picked game changes: the title always refreshes, but data reloads only
// once the tab has been shown.
void ReferenceFactionListScreen::reloadIfStarted()
{
    refreshTitle();
    if (_started)
        reload();
}

void ReferenceFactionListScreen::reload()
{
    // Marks the screen started as well, so the lazy start counts as done whichever path calls
    // reload first.
    _started = true;
    startInBackground(run(), QStringLiteral("ReferenceList"));
}

// An unavailable source returns only its message, and a catalogue-derived source with no factions
// returns a download prompt instead of an empty list. Otherwise the three mission checks are
// awaited in turn, hasCoreRules is read without awaiting, and a summary line is logged.
QCoro::Task<ReferenceFactionListScreen::Loaded> ReferenceFactionListScreen::fetch(EditionReferenceSource source)
{
    Loaded loaded;
    if (!source.isAvailable()) {
        loaded.message = source.unavailableMessage();
        co_return loaded;
    }
    std::shared_ptr<ReferenceDataProvider> provider = source.provider();
    loaded.factions = co_await provider->getAllFactions();
    if (loaded.factions.isEmpty() && source.kind() == ReferenceKind::catalogueDerived) {
        loaded.message = QStringLiteral("Download the ") + source.profile().name
                         + QStringLiteral(" data on the Tarnel tab to see its reference.");
        co_return loaded;
    }
    loaded.hasPrimaryMissions = co_await provider->hasPrimaryMissions();
    loaded.hasSecondaryMissions = co_await provider->hasSecondaryMissions();
    loaded.hasChapterApproved = co_await provider->hasChapterApproved();
    loaded.hasCoreRules = provider->hasCoreRules();
    LoggingService::info(QStringLiteral("[ReferenceList] edition=") + source.edition().label
                         + QStringLiteral(", hasCoreRules=") + boolText(loaded.hasCoreRules)
                         + QStringLiteral(", hasPrimaryMissions=") + boolText(loaded.hasPrimaryMissions)
                         + QStringLiteral(", hasSecondaryMissions=") + boolText(loaded.hasSecondaryMissions)
                         + QStringLiteral(", hasChapterApproved=") + boolText(loaded.hasChapterApproved)
                         + QStringLiteral(", factions=") + QString::number(loaded.factions.size()));
    co_return loaded;
}

QCoro::Task<> ReferenceFactionListScreen::run()
{
    // Guards against the screen being destroyed while fetch is suspended.
    QPointer<ReferenceFactionListScreen> self(this);
    _loading = true;
    _hasMessage = false;
    _frame->showLoading();
    refreshTitle();
    // The source is resolved once, so the key compared here and the source given to fetch and
    // present are the same.
    const EditionReferenceSource source = ReferenceSourceResolver::forReferenceTab();
    const QString key = source.cacheKey();
    // Pages open in the pane belong to the previous source, so they are closed when the key
    // changes; the first run has no key and closes nothing.
    if (_lastKey && *_lastKey != key)
        _pane->closeAll(kPageTab);
    _lastKey = key;
    // An exception from fetch or present is caught below and handled after the catch block. Only
    // this path and present reset _loading.
    QString failure;
    try {
        Loaded loaded = co_await fetch(source);
        if (!self)
            co_return;
        present(loaded, source);
        co_return;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    LoggingService::error(QStringLiteral("Error loading factions: ") + failure);
    _loading = false;
    _hasMessage = true;
    // The retry holds only the QPointer, so pressing it after the screen is gone does nothing.
    _frame->showError(QStringLiteral("Failed to load factions: ") + failure, [self] {
        if (self)
            self->reload();
    });
}

void ReferenceFactionListScreen::present(const Loaded &loaded, const EditionReferenceSource &source)
{
    // Cleared first so onTabIndex may reload again. A message replaces the list, clears _factions
    // and sets _hasMessage, which makes the next tab visit reload. _loadedKey is recorded only on
    // success, including when the list is empty.
    _loading = false;
    QPointer<ReferenceFactionListScreen> self(this);
    const auto retry = [self] {
        if (self)
            self->reload();
    };
    if (!loaded.message.isEmpty()) {
        _factions.clear();
        _hasMessage = true;
        _frame->showError(loaded.message, retry);
        return;
    }
    _factions = loaded.factions;
    _loadedKey = source.cacheKey();
    if (_factions.isEmpty()) {
        QLabel *empty = plainLabel(QStringLiteral("No factions found"), TextLook{16, AppColors::primaryText()});
        empty->setAlignment(Qt::AlignCenter);
        _frame->showContent(empty);
        return;
    }
    auto *list = new ArrowNavList;
    list->setObjectName(QStringLiteral("referenceCards"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Each card wraps a tap row in an ArrowNavItem, and an empty glyph means no icon. The row's
    // callback captures self, route and arguments by value, so it outlives this function and does
    // nothing once the screen is gone.
    const auto addCard = [&](const QString &glyph, const QString &title, const QString &route, const QVariant &arguments) {
        auto *item = new ArrowNavItem(list, false, 12, 12);
        auto *itemLayout = new QVBoxLayout(item);
        itemLayout->setContentsMargins(0, 0, 0, 12);
        QLabel *icon = glyph.isEmpty() ? nullptr : entryIcon(glyph);
        TapRow *row = chevronRow(title, [self, route, arguments] {
            if (self)
                self->open(route, arguments);
        }, item, {}, icon);
        row->setObjectName(QStringLiteral("referenceCard"));
        styleCard(row, AppColors::cardBackground(), AppColors::cardBorder());
        row->setAccessibleName(title);
        itemLayout->addWidget(row);
        column->addWidget(item);
    };
    // The fixed entries come first in a set order, each only when fetch reported it. Factions
    // follow in provider order, with the faction name passed as the route argument.
    if (loaded.hasCoreRules)
        addCard(QStringLiteral("§"), source.terms().rules(), routes::referenceCoreRules, {});
    if (loaded.hasPrimaryMissions)
        addCard(QStringLiteral("⚑"), QStringLiteral("Primary Missions"), routes::referenceMissions, {});
    if (loaded.hasSecondaryMissions)
        addCard(QStringLiteral("❐"), QStringLiteral("Secondary Missions"), routes::referenceSecondaryMissions, {});
    if (loaded.hasChapterApproved)
        addCard(QStringLiteral("▦"), QStringLiteral("Chapter Approved"), routes::referenceChapterApproved, {});
    for (const QString &faction : _factions)
        addCard(QString(), faction, routes::referenceFaction, faction);
    _frame->showContent(list);
}

} // namespace kestrine
