/*
 * Builds and drives the home screen: a title bar, a scrolling column of sections, and a floating
 * create button. The sections are All Lists with search and sort, tournament lists, the user's
 * folders, and optional faction groups. Every controller value the screen subscribes to queues a
 * single rebuild. A rebuild discards the whole content widget and builds it again, restoring the
 * scroll position and, when one is set, focus on a moved tile. Expanded sections survive rebuilds
 * by key in _expanded, and the search text survives by being copied from the old field. Tile and
 * folder menus run their actions as coroutines through launch; most of them close their dialog and
 * then schedule a list reload.
 */
#include "app/ui/home_screen.h"

#include "app/ui/add_game_system_dialog.h"
#include "app/ui/dimmed_menu_action.h"
#include "uikit/busy_spinner.h"
#include "app/ui/folder_drop_area.h"
#include "app/ui/home_screen_support.h"
#include "app/ui/home_tile_text.h"
#include "app/ui/list_tile.h"
#include "app/ui/text_prompt_dialog.h"

#include "app/app_controller.h"
#include "data_updates/game_system_service.h"
#include "data_updates/installed_games.h"
#include "gamedata/army_list_sort.h"
#include "gamedata/game_profile.h"
#include "gamedata/list_freeze_service.h"
#include "shell/main_tab_shell_controller.h"
#include "shell/navigation_service.h"
#include "shell/route_names.h"
#include "uikit/app_colors.h"
#include "uikit/app_icons.h"
#include "uikit/arrow_nav_list.h"
#include "uikit/search_shortcut_target.h"
#include "uikit/sync_status_icon.h"

#include "foundation/background_task.h"

#include "foundation/app_snackbar.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace kestrine {

using namespace home;

namespace {

// key is the value stored as the controller's sort setting; label is the menu text.
struct SortChoice
{
    const char *key;
    const char *label;
};

// Menu order follows this array. A stored key that matches none of these leaves every entry
// unchecked.
constexpr SortChoice kSortChoices[] = {
    {"lastModified", "Sort by Last Modified"}, {"name", "Sort by Name"},
    {"detachment", "Sort by Detachment"},      {"faction", "Sort by Faction"},
    {"force", "Sort by Force Entry"},          {"gameSystem", "Sort by Game System"},
    {"points", "Sort by Points"},
};

// Viewport width above which applyReadableWidth widens the side margins to keep the lists centred.
constexpr int kReadableWidth = 1080;
// "Edit" on a frozen list stays in the menu, dimmed.
constexpr qreal kFrozenEditOpacity = 0.4;

// The failure's text, or none when the copy was made.
QCoro::Task<std::optional<QString>> duplicateReportingFailure(AppController &controller, QString listId, QString name,
                                                             QString folderId)
{
    std::optional<QString> failure;
    // Only std::exception failures are caught, logged and returned as text. Any other thrown type
    // propagates to the caller.
    try {
        co_await controller.duplicateArmyList(listId, name, folderId);
    } catch (const std::exception &error) {
        failure = errorText(error);
        LoggingService::error(QStringLiteral("Error duplicating list: ") + *failure);
    }
    co_return failure;
}

QCoro::Task<> setFrozen(QString listId, bool frozen)
{
    co_await ListFreezeService::setFrozen(listId, frozen);
}

} // namespace

HomeScreen::HomeScreen(AppController &controller, QWidget *parent)
    : QWidget(parent)
    , _controller(controller)
{
    setObjectName(QStringLiteral("homeScreen"));
    // The signal carries text then name, while the dialog takes name then text, hence the swap.
    connect(this, &HomeScreen::importRequested, this,
            [this](const QString &text, const QString &name) { showImportListDialog(name, text); });
    // Hides the drop-down arrow on popup tool buttons, so the sort and folder menu buttons show
    // only their glyph.
    setStyleSheet(QStringLiteral("QLabel, QToolButton { color: %1; } QToolButton::menu-indicator { image: none; width: 0; }").arg(AppColors::primaryText().name()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTitleBar());
    _scroll = new QScrollArea;
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    // A scroll bar that is always shown keeps the viewport width stable as content grows, so the
    // readable-width margins don't jump.
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The Quorvane theme shows through as transparent, the light theme uses its primary
    // background, and every other theme uses black.
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget#homeContent { background: %1; }")
                               .arg(AppColors::isQvTheme()      ? QStringLiteral("transparent")
                                    : AppColors::isLightTheme() ? AppColors::primaryBackground().name()
                                                                : QStringLiteral("black")));
    layout->addWidget(_scroll, 1);

    // The button is a direct child of the screen, not part of the layout. resizeEvent pins it to
    // the bottom-right corner above the scroll area.
    _addButton = new QToolButton(this);
    _addButton->setObjectName(QStringLiteral("createButton"));
    _addButton->setText(QStringLiteral("+"));
    _addButton->setToolTip(tr("Create"));
    _addButton->setFixedSize(56, 56);
    _addButton->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; border-radius: 28px; font-size: 26px; }")
                                  .arg(AppColors::accentColor().name()));
    connect(_addButton, &QToolButton::clicked, this, &HomeScreen::showCreateOptions);

    // The lambda ignores the new value. Every subscription below only queues a rebuild, so several
    // changes in one event-loop turn produce one rebuild.
    const auto queue = [this](const auto &) { queueRebuild(); };
    _subscriptions.push_back(_controller.armyListMetadata().subscribe(this, queue));
    _subscriptions.push_back(_controller.armyListsLoaded.subscribe(this, queue));
    _subscriptions.push_back(_controller.corruptListIds.subscribe(this, queue));
    _subscriptions.push_back(_controller.folderRepo().unreadableFileNotice().subscribe(this, queue));
    _subscriptions.push_back(_controller.folders().subscribe(this, queue));
    _subscriptions.push_back(_controller.gameSystemIds.subscribe(this, queue));
    _subscriptions.push_back(_controller.allListsSortBy().subscribe(this, queue));
    _subscriptions.push_back(_controller.allListsSortAscending().subscribe(this, queue));
    _subscriptions.push_back(_controller.showFactionFolders().subscribe(this, queue));
    _subscriptions.push_back(_controller.showDetachmentsOn11eTiles().subscribe(this, queue));
    // The first build runs at once, not queued, so the screen has content (or the spinner) when it
    // first appears.
    rebuild();
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, &HomeScreen::didChangeAppLifecycleState);
}

HomeScreen::~HomeScreen() = default;

// Coalesces rebuild requests. For example, if the list metadata and the folders change back to
// back, the first call schedules a zero-delay rebuild and the second returns early.
void HomeScreen::queueRebuild()
{
    if (_rebuildQueued)
        return;
    _rebuildQueued = true;
    clock().schedule(std::chrono::milliseconds(0), this, [this] {
        // The flag is cleared before rebuilding, so a change made during rebuild queues another
        // pass instead of being lost.
        _rebuildQueued = false;
        rebuild();
    });
}

QWidget *HomeScreen::buildTitleBar()
{
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("homeTitleBar"));
    bar->setFixedHeight(140);
    const bool light = AppColors::isLightTheme();
    // White reads badly on the light theme's tan backdrop; that theme takes its dark text.
    const QString barText = light ? AppColors::primaryText().name() : QStringLiteral("white");
    bar->setStyleSheet(QStringLiteral("QFrame#homeTitleBar { background: %1; } QToolButton { color: %2; font-size: 18px; }")
                           .arg(AppColors::isQvTheme() || light ? AppColors::secondaryBackground().name()
                                                                : QStringLiteral("black"),
                                barText));
    auto *layout = new QHBoxLayout(bar);
    auto *settings = iconButton(QStringLiteral("\u2699"), tr("Settings"), QStringLiteral("settingsButton"));
    connect(settings, &QToolButton::clicked, this, [] { NavigationService::openSettings(); });
    auto *hobby = iconButton(QStringLiteral("\u270E"), tr("Hobby progress"), QStringLiteral("hobbyButton"));
    connect(hobby, &QToolButton::clicked, this, [] { NavigationService::toNamed(routes::hobbyProgress); });
    auto *title = new QLabel(QStringLiteral("KESTRINE"));
    title->setObjectName(QStringLiteral("homeTitle"));
    title->setAlignment(Qt::AlignCenter);
    // Never widens the window; on very narrow ones the name is cut at its ends instead.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont font = title->font();
    font.setBold(true);
    font.setPixelSize(35);
    title->setFont(font);
    // The special title font and accent colour apply only when the theme is Quorvane and an accent
    // exists. Otherwise the title uses the bar's text colour.
    if (const std::optional<QColor> accent = AppColors::qvThemeAccent(); accent && AppColors::isQvTheme()) {
        font.setFamily(QStringLiteral("ChakraPetch"));
        font.setLetterSpacing(QFont::AbsoluteSpacing, 4);
        title->setFont(font);
        title->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(accent->name()));
    } else {
        title->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(barText));
    }
    auto *download = iconButton(QStringLiteral("\u2601"), tr("Add game system"), QStringLiteral("addGameSystemButton"));
    connect(download, &QToolButton::clicked, this, [this] { showAddGameSystemDialog(); });
    auto *update = iconButton(QStringLiteral("\u21bb"), tr("Check for updates"), QStringLiteral("updateButton"));
    connect(update, &QToolButton::clicked, this, &HomeScreen::showUpdateStatusPopup);
    auto *sync = new SyncStatusIcon(_justSynced);
    sync->setObjectName(QStringLiteral("syncStatusIcon"));
    sync->setIconSize(QSize(28, 28));
    // Equal sides keep the name in the middle of the bar.
    auto *left = new QWidget;
    auto *leftLayout = new QHBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(settings);
    leftLayout->addWidget(hobby);
    leftLayout->addStretch(1);
    auto *right = new QWidget;
    auto *rightLayout = new QHBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addStretch(1);
    rightLayout->addWidget(sync);
    rightLayout->addWidget(download);
    rightLayout->addWidget(update);
    // Both side groups take the wider hint. For example, a left width of 80 and a right width of
    // 120 give both sides 120, so the title sits exactly in the centre.
    const int side = std::max(left->sizeHint().width(), right->sizeHint().width());
    left->setFixedWidth(side);
    right->setFixedWidth(side);
    layout->addWidget(left);
    layout->addWidget(title, 1);
    layout->addWidget(right);
    return bar;
}

// Installed system ids plus the system of every list, so a game that only has lists still counts
// for the filter pills. Ids may repeat.
QStringList HomeScreen::gameIdsInView() const
{
    QStringList ids = _controller.gameSystemIds.value();
    for (const ArmyListMetadata &row : _controller.armyListMetadata().value())
        ids << row.gameSystemId;
    return ids;
}

std::vector<ArmyListMetadata> HomeScreen::listsInView() const
{
    // The stored filter key is resolved against the games currently in view before any row is
    // tested.
    const QString filter = InstalledGames::effectiveFilter(_gameFilter, InstalledGames::games(gameIdsInView()));
    std::vector<ArmyListMetadata> result;
    for (const ArmyListMetadata &row : _controller.armyListMetadata().value()) {
        if (InstalledGames::passes(row.gameSystemId, filter))
            result.push_back(row);
    }
    return result;
}

int HomeScreen::compareRows(const ArmyListMetadata &a, const ArmyListMetadata &b) const
{
    // Negative means a sorts before b, using the controller's current sort key and direction.
    return ArmyListSort::compare(a, b, _controller.allListsSortAscending().value(), _controller.allListsSortBy().value());
}

void HomeScreen::setGameFilter(const QString &key)
{
    _gameFilter = key;
    // Rebuilds at once rather than queuing, since no subscribed value changes.
    rebuild();
}

void HomeScreen::rebuild()
{
    // Read before the content is replaced, because the new widget starts scrolled to the top.
    const int scrollPosition = _scroll->verticalScrollBar() ? _scroll->verticalScrollBar()->value() : 0;
    // The old content may hold the control whose signal brought us here.
    if (QWidget *old = _scroll->takeWidget())
        old->deleteLater();
    auto *content = new ArrowNavList;
    content->setObjectName(QStringLiteral("homeContent"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    // Set before any section is built, since buildSection adds each section to _content's layout.
    _content = content;
    _scroll->setWidget(content);
    const std::vector<ArmyListMetadata> &all = _controller.armyListMetadata().value();
    // The spinner shows only while nothing is known and loading has not finished. Loaded but empty
    // takes the other branch.
    if (all.empty() && !_controller.armyListsLoaded.value()) {
        layout->addStretch(1);
        layout->addWidget(new BusySpinner(40), 0, Qt::AlignCenter);
        layout->addStretch(1);
    } else {
        const std::vector<ArmyListMetadata> lists = listsInView();
        if (QWidget *notice = buildUnreadableFilesNotice())
            layout->addWidget(notice);
        // The filter row appears only when more than one game is in view.
        if (InstalledGames::games(gameIdsInView()).size() > 1)
            layout->addWidget(buildGameFilterRow());
        buildAllListsSection();
        buildTournamentSection();
        const std::vector<Folder> userFolders = userFoldersOf(_controller.folders().value());
        // User folders appear in their stored order, each after the All Lists and tournament
        // sections.
        for (const Folder &folder : userFolders) {
            const QStringList ids = folder.listIds();
            std::vector<ArmyListMetadata> members;
            // Only lists in view become members, so lists hidden by the game filter drop out of
            // folders too.
            for (const ArmyListMetadata &row : lists) {
                if (ids.contains(row.id))
                    members.push_back(row);
            }
            // Members follow the folder's own order. For example, ids [c, a, b] and rows a, b, c
            // give c, a, b.
            std::stable_sort(members.begin(), members.end(), [&ids](const auto &a, const auto &b) {
                return ids.indexOf(a.id) < ids.indexOf(b.id);
            });
            buildFolderSection(folder, members, &userFolders);
        }
        // Faction groups hold only listed rows. QMap keys are ordered, so groups appear sorted by
        // name.
        if (_controller.showFactionFolders().value()) {
            QMap<QString, std::vector<ArmyListMetadata>> groups;
            for (const ArmyListMetadata &row : lists) {
                if (listed(row))
                    groups[HomeTileText::factionGroup(row.catalogue)].push_back(row);
            }
            for (auto it = groups.begin(); it != groups.end(); ++it) {
                Folder folder;
                // Builds a synthetic id from the group name, for example "Iron Guard" becomes
                // "faction_iron_guard". tileMenuEntries relies on the faction_ prefix to drop
                // "Remove from Folder".
                folder.id = QStringLiteral("faction_") + it.key().toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
                folder.name = it.key();
                std::vector<ArmyListMetadata> members = it.value();
                std::stable_sort(members.begin(), members.end(),
                                 [this](const auto &a, const auto &b) { return compareRows(a, b) < 0; });
                // A null folder list marks a faction group: no reorder buttons, folder menu or
                // drop area.
                buildFolderSection(folder, members, nullptr);
            }
        }
        // The 80 px exceed the add button's 56 px plus its 20 px margin, so the last tile can
        // scroll clear of the button.
        layout->addSpacing(80);
        layout->addStretch(1);
    }
    applyReadableWidth();
    // Restored only after the new content is in place, so the range fits the new height.
    _scroll->verticalScrollBar()->setValue(scrollPosition);
    // Keeps the floating button above the scroll area after the content is replaced.
    _addButton->raise();
    restoreFocus();
}

// _focusAfterRebuild has the form "sectionKey/listId". Everything after the first slash is the
// list id.
void HomeScreen::restoreFocus()
{
    if (_focusAfterRebuild.isEmpty())
        return;
    const QString sectionKey = _focusAfterRebuild.section(QLatin1Char('/'), 0, 0);
    const QString listId = _focusAfterRebuild.section(QLatin1Char('/'), 1);
    // Cleared before searching, so focus is restored only once even if no tile matches.
    _focusAfterRebuild.clear();
    // Sections are found by object name, which buildSection sets to the section key.
    for (QFrame *section : _content->findChildren<QFrame *>(sectionKey)) {
        if (auto *tile = section->findChild<ListTile *>(QStringLiteral("list_") + listId))
            tile->setFocus(Qt::OtherFocusReason);
    }
}

QWidget *HomeScreen::buildUnreadableFilesNotice()
{
    QStringList lines;
    // For example, a count of 3 with a known lists folder produces "3 lists could not be read.
    // Their files are kept unchanged in <folder>."
    if (const qsizetype count = _controller.corruptListIds.value().size(); count > 0) {
        const QString folder = QDir::toNativeSeparators(_controller.listsFolder());
        lines << (count == 1 ? tr("1 list could not be read.") : tr("%1 lists could not be read.").arg(count)) +
                     QLatin1Char(' ') +
                     (folder.isEmpty() ? tr("Their files are kept unchanged.")
                                       : tr("Their files are kept unchanged in %1.").arg(folder));
    }
    if (const QString folders = _controller.folderRepo().unreadableFileNotice().value(); !folders.isEmpty())
        lines << folders;
    // Returns null when there is nothing to report, and rebuild then adds no notice.
    if (lines.isEmpty())
        return nullptr;
    auto *notice = new QLabel(lines.join(QLatin1Char('\n')));
    notice->setObjectName(QStringLiteral("unreadableFilesNotice"));
    notice->setWordWrap(true);
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long folder path wraps instead of widening the window.
    notice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    notice->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; padding: 8px; border-radius: 6px; }")
                              .arg(AppColors::errorText().name(), AppColors::errorBackground().name()));
    return notice;
}

QWidget *HomeScreen::buildGameFilterRow()
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("gameFilterRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const QList<GameProfile> games = InstalledGames::games(gameIdsInView());
    const QString selected = InstalledGames::effectiveFilter(_gameFilter, games);
    // The empty key is the "All games" pill. Each game follows under its key, and wh40k shows its
    // full title.
    QList<QPair<QString, QString>> pills{{QString(), tr("All games")}};
    for (const GameProfile &game : games)
        pills.append({game.gameKey, game.gameKey == u"wh40k" ? QStringLiteral("Warhammer 40,000") : game.name});
    for (const auto &[key, label] : pills) {
        auto *pill = new QPushButton(label);
        pill->setObjectName(QStringLiteral("gamePill_") + key);
        pill->setCheckable(true);
        pill->setChecked(key == selected);
        // The selected pill is both checked and disabled, so clicking it again cannot rebuild for
        // nothing.
        pill->setEnabled(key != selected);
        pill->setStyleSheet(QStringLiteral("QPushButton { border-radius: 12px; padding: 4px 12px; background: %1; color: white; }"
                                           "QPushButton:checked { background: %2; }")
                                .arg(AppColors::chipBackground().name(), AppColors::accentColor().name()));
        connect(pill, &QPushButton::clicked, this, [this, key] { setGameFilter(key); });
        layout->addWidget(pill);
    }
    layout->addStretch(1);
    return row;
}

// Adds the section frame to _content and returns its body for tiles. The key becomes both the
// object name (used by restoreFocus) and the sectionKey property (used by tileIds and
// sectionKeys).
QWidget *HomeScreen::buildSection(QFrame *section, const QString &key, const QString &title, QWidget *headerExtras)
{
    section->setObjectName(key);
    section->setProperty("sectionKey", key);
    // The #key selector styles only this frame, so frames nested inside it don't get the card
    // border.
    section->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                               .arg(key, AppColors::cardBackground().name(), AppColors::cardBorder().name()));
    _content->layout()->addWidget(section);
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(8, 4, 8, 8);
    auto *header = new QHBoxLayout;
    auto *toggle = new QToolButton;
    toggle->setObjectName(QStringLiteral("sectionToggle"));
    toggle->setText(title);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Sections start collapsed unless their key is in _expanded. Tiles are still built into a
    // hidden body.
    toggle->setArrowType(_expanded.contains(key) ? Qt::DownArrow : Qt::RightArrow);
    toggle->setAutoRaise(true);
    toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QFont font = toggle->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.15);
    toggle->setFont(font);
    toggle->setStyleSheet(QStringLiteral("QToolButton { color: %1; text-align: left; }").arg(AppColors::primaryText().name()));
    // The click toggles membership and rebuilds the whole screen rather than just showing or
    // hiding the body.
    connect(toggle, &QToolButton::clicked, this, [this, key] { setSectionExpanded(key, !_expanded.contains(key)); });
    header->addWidget(toggle, 1);
    if (headerExtras) {
        // Fixed width lets the toggle take all remaining header space.
        headerExtras->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        header->addWidget(headerExtras);
    }
    layout->addLayout(header);
    auto *body = new QWidget(section);
    body->setObjectName(QStringLiteral("sectionBody"));
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(6);
    body->setVisible(_expanded.contains(key));
    layout->addWidget(body);
    return body;
}

void HomeScreen::setSectionExpanded(const QString &key, bool expanded)
{
    if (expanded)
        _expanded.insert(key);
    else
        _expanded.remove(key);
    rebuild();
}

void HomeScreen::buildAllListsSection()
{
    auto *extras = new QWidget;
    auto *extrasLayout = new QHBoxLayout(extras);
    extrasLayout->setContentsMargins(0, 0, 0, 0);
    auto *sort = iconButton(QStringLiteral("\u21c5"), tr("Sort"), QStringLiteral("sortButton"));
    sort->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(sort);
    const QString current = _controller.allListsSortBy().value();
    for (const SortChoice &choice : kSortChoices) {
        const QString key = QString::fromLatin1(choice.key);
        QAction *action = menu->addAction(QString::fromLatin1(choice.label));
        action->setCheckable(true);
        action->setChecked(key == current);
        action->setData(key);
        // Only the controller value is set; its subscription then queues the rebuild that moves
        // the check mark.
        connect(action, &QAction::triggered, this, [this, key] { launch(this, _controller.setAllListsSortBy(key)); });
    }
    sort->setMenu(menu);
    const bool ascending = _controller.allListsSortAscending().value();
    auto *direction = iconButton(ascending ? QStringLiteral("\u2191") : QStringLiteral("\u2193"),
                                 ascending ? tr("Ascending") : tr("Descending"), QStringLiteral("directionButton"));
    connect(direction, &QToolButton::clicked, this,
            [this, ascending] { launch(this, _controller.setAllListsSortAscending(!ascending)); });
    extrasLayout->addWidget(sort);
    extrasLayout->addWidget(direction);

    QWidget *body = buildSection(new QFrame, allListsKey, tr("All Lists"), extras);
    // rebuild only schedules the old content for deletion, so the previous field's text can still
    // be read here and carried over.
    const QString previous = _search ? _search->text() : QString();
    auto *search = new QLineEdit(previous);
    search->setObjectName(QStringLiteral("searchField"));
    search->setPlaceholderText(tr("Search lists..."));
    search->setClearButtonEnabled(true);
    // The input background is dark in every theme.
    search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: white; border: 1px solid %2; border-radius: 6px; padding: 6px; }")
                              .arg(AppColors::inputBackground().name(), AppColors::listItemBorder().name()));
    QPalette searchPalette = search->palette();
    // A light grey placeholder stays readable on the dark input.
    searchPalette.setColor(QPalette::PlaceholderText, QColor(0xB0, 0xB0, 0xB0));
    search->setPalette(searchPalette);
    search->addAction(searchIcon(), QLineEdit::LeadingPosition);
    // Typing redraws only the results, not the whole screen, so the field keeps its focus and
    // cursor.
    connect(search, &QLineEdit::textChanged, this, [this] { rebuildResults(); });
    new SearchShortcutTarget(search);
    _search = search;
    body->layout()->addWidget(search);
    auto *results = new QWidget(body);
    results->setObjectName(QStringLiteral("allListsResults"));
    auto *resultsLayout = new QVBoxLayout(results);
    resultsLayout->setContentsMargins(0, 4, 0, 0);
    resultsLayout->setSpacing(6);
    _results = results;
    body->layout()->addWidget(results);
    rebuildResults();
}

// Clears and refills only the All Lists results: listed rows in view, sorted by the controller's
// order, then filtered by the trimmed, lowercased query.
void HomeScreen::rebuildResults()
{
    if (!_results)
        return;
    QLayout *layout = _results->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Widgets are deleted at once here, unlike rebuild's deferred delete.
        delete item->widget();
        delete item;
    }
    std::vector<ArmyListMetadata> lists;
    for (const ArmyListMetadata &row : listsInView()) {
        if (listed(row))
            lists.push_back(row);
    }
    std::stable_sort(lists.begin(), lists.end(), [this](const auto &a, const auto &b) { return compareRows(a, b) < 0; });
    const QString query = _search ? _search->text().trimmed().toLower() : QString();
    const Folder all = allListsFolder();
    int shown = 0;
    for (const ArmyListMetadata &row : lists) {
        if (!ArmyListSort::matchesQuery(row, query))
            continue;
        // Tiles here cannot be reordered, and they get the all-lists folder, so their menu omits
        // "Remove from Folder".
        buildTile(_results, row, all, false);
        ++shown;
    }
    // Also shown when no lists exist at all, not only when the query matches none.
    if (shown == 0)
        layout->addWidget(centredText(tr("No lists match")));
}

void HomeScreen::buildFolderSection(const Folder &folder, const std::vector<ArmyListMetadata> &lists,
                                    const std::vector<Folder> *userFolders)
{
    QWidget *extras = nullptr;
    QFrame *section = nullptr;
    // A user folder gets move buttons, a rename/delete menu and a drop area. Move buttons appear
    // only when there are at least two folders, with no up on the first and no down on the last.
    if (userFolders) {
        extras = new QWidget;
        auto *extrasLayout = new QHBoxLayout(extras);
        extrasLayout->setContentsMargins(0, 0, 0, 0);
        if (userFolders->size() >= 2) {
            const bool first = userFolders->front().id == folder.id;
            const bool last = userFolders->back().id == folder.id;
            if (!first) {
                auto *up = iconButton(QStringLiteral("\u2191"), tr("Move folder up"), QStringLiteral("folderUp"));
                connect(up, &QToolButton::clicked, this, [this, folder] { launch(this, moveFolder(folder, true)); });
                extrasLayout->addWidget(up);
            }
            if (!last) {
                auto *down = iconButton(QStringLiteral("\u2193"), tr("Move folder down"), QStringLiteral("folderDown"));
                connect(down, &QToolButton::clicked, this, [this, folder] { launch(this, moveFolder(folder, false)); });
                extrasLayout->addWidget(down);
            }
        }
        auto *menuButton = iconButton(QStringLiteral("\u22ee"), tr("Folder menu"), QStringLiteral("folderMenuButton"));
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 18px; }").arg(AppColors::primaryText().name()));
        auto *menu = new QMenu(menuButton);
        connect(menu->addAction(tr("Rename")), &QAction::triggered, this,
                [this, folder] { handleFolderMenuSelection(QStringLiteral("rename"), folder); });
        connect(menu->addAction(tr("Delete")), &QAction::triggered, this,
                [this, folder] { handleFolderMenuSelection(QStringLiteral("delete"), folder); });
        menuButton->setMenu(menu);
        extrasLayout->addWidget(menuButton);

        auto *area = new FolderDropArea(folder.id);
        const QString folderId = folder.id;
        // Dragging inside the folder reorders it; a drop from elsewhere files the list, as a copy
        // or as a move.
        connect(area, &FolderDropArea::reorderRequested, this, [this, folderId](const QString &listId, int from, int to) {
            reorderInFolder(folderId, listId, from, to);
        });
        connect(area, &FolderDropArea::fileRequested, this,
                [this, folderId](const QString &listId, const QString &fromFolder, bool copy) {
                    launch(this, fileDroppedList(listId, fromFolder, folderId, copy));
                });
        section = area;
    } else {
        section = new QFrame;
    }
    QWidget *body = buildSection(section, folderKey(folder.id), folder.name, extras);
    const int count = static_cast<int>(lists.size());
    for (int i = 0; i < count; ++i) {
        ListTile *tile = buildTile(body, lists[i], folder, userFolders != nullptr);
        if (!userFolders)
            continue;
        const QString folderId = folder.id;
        const QString listId = lists[i].id;
        // Steps past either end are ignored. newIndex is an insertion slot counted before removal,
        // hence i-1 up and i+2 down. For example, i=1 moving down gives 3, which reorderInFolder
        // turns into index 2.
        connect(tile, &ListTile::moveRequested, this, [this, folderId, listId, i, count](int step) {
            if (i + step < 0 || i + step >= count)
                return;
            // Set before reordering, so the rebuild triggered by the folder change puts focus back
            // on the moved tile.
            _focusAfterRebuild = folderKey(folderId) + QLatin1Char('/') + listId;
            reorderInFolder(folderId, listId, i, step < 0 ? i - 1 : i + 2);
        });
    }
    if (lists.empty())
        body->layout()->addWidget(centredText(userFolders ? tr("No lists in this folder. Drag lists here.")
                                                          : tr("No lists in this folder")));
}

ListTile *HomeScreen::buildTile(QWidget *body, const ArmyListMetadata &row, const Folder &folder, bool reorderable,
                                const QString &tournamentName)
{
    ListTileOptions options;
    options.factionLine = HomeTileText::factionLine(row, _controller.showDetachmentsOn11eTiles().value());
    options.folderId = folder.id;
    options.reorderable = reorderable;
    options.tournamentName = tournamentName;
    // Emblem and Quorvane status are added only when those services are registered. A 22 px emblem
    // is requested.
    if (const auto *art = Services::tryFind<QvFactionArt>())
        options.emblem = art->factionEmblem(row.catalogue, row.gameSystemId, 22);
    if (const auto *qv = Services::tryFind<QvListStatus>()) {
        options.forceSyncAttention = qv->forceSyncNeedsAttention(row.id, row.catalogue);
        options.matchRecord = qv->matchRecord(row.id);
    }
    // The row is created inside its section, so that the arrow keys find it.
    auto *item = new ArrowNavItem(body, false, 6);
    auto *itemLayout = new QVBoxLayout(item);
    itemLayout->setContentsMargins(0, 0, 0, 0);
    auto *tile = new ListTile(row, std::move(options), item);
    itemLayout->addWidget(tile);
    body->layout()->addWidget(item);
    const bool tournament = !tournamentName.isEmpty();
    // Activation edits unless the list is frozen, in which case it views. It is flagged as a tap,
    // so openList makes it the fully loaded list.
    connect(tile, &ListTile::activated, this, [this, row] { launch(this, openList(row, !row.isFrozen(), true)); });
    connect(tile, &ListTile::viewRequested, this, [this, row] { launch(this, openList(row, false)); });
    // Tournament tiles offer no swipe delete.
    if (!tournament)
        connect(tile, &ListTile::deleteRequested, this, [this, row] { askSwipeDelete(row); });
    connect(tile, &ListTile::menuRequested, this,
            [this, row, folder, tournament](const QPoint &pos) { showTileMenu(row, folder, pos, tournament); });
    return tile;
}

QStringList HomeScreen::tileIds(const QString &sectionKey) const
{
    QStringList ids;
    if (!_content)
        return ids;
    // Matches the sectionKey property, not the object name, and collects tiles from every frame
    // with that key.
    for (QFrame *section : _content->findChildren<QFrame *>()) {
        if (section->property("sectionKey").toString() != sectionKey)
            continue;
        for (ListTile *tile : section->findChildren<ListTile *>())
            ids << tile->row().id;
    }
    return ids;
}

QStringList HomeScreen::sectionKeys() const
{
    QStringList keys;
    if (!_content)
        return keys;
    // Only direct children of the content are checked, and frames without a key are skipped, so
    // nested frames inside sections don't count.
    for (QFrame *section : _content->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString key = section->property("sectionKey").toString();
        if (!key.isEmpty())
            keys << key;
    }
    return keys;
}

QList<TileMenuEntry> HomeScreen::tileMenuEntries(const ArmyListMetadata &row, const Folder &folder, bool isTournamentTile)
{
    // Entries depend on the list's game profile and frozen state. Tournament tiles get only View,
    // Hobby summary when supported, Duplicate, Rename and Edit.
    const GameProfile profile = GameProfiles::forSystemId(row.gameSystemId);
    const bool frozen = row.isFrozen();
    QList<TileMenuEntry> entries{{QStringLiteral("View"), QStringLiteral("view")}};
    if (!isTournamentTile && (profile.gameKey == u"wh40k" || profile.playKind == PlayKind::qvMatchHistory))
        entries.append({QStringLiteral("Match history"), QStringLiteral("match_history")});
    if (profile.supportsHobby)
        entries.append({QStringLiteral("Hobby summary"), QStringLiteral("hobby_summary")});
    entries.append({QStringLiteral("Duplicate"), QStringLiteral("duplicate")});
    entries.append({QStringLiteral("Rename"), QStringLiteral("rename")});
    entries.append({QStringLiteral("Edit"), QStringLiteral("edit")});
    // Frozen lists always offer Unfreeze, even when their profile no longer supports freezing.
    if (!isTournamentTile && (frozen || profile.supportsFreeze))
        entries.append({frozen ? QStringLiteral("Unfreeze") : QStringLiteral("Freeze"), QStringLiteral("freeze")});
    if (!isTournamentTile) {
        entries.append({QStringLiteral("Add to Folder"), QStringLiteral("move")});
        // Faction groups and the all folder are not real memberships, so they offer no removal.
        if (!folder.id.startsWith(QStringLiteral("faction_")) && !folder.isAllFolder())
            entries.append({QStringLiteral("Remove from Folder"), QStringLiteral("remove_from_folder")});
        entries.append({QStringLiteral("Delete"), QStringLiteral("delete")});
    }
    return entries;
}

void HomeScreen::showTileMenu(const ArmyListMetadata &row, const Folder &folder, const QPoint &globalPos,
                              bool isTournamentTile)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("tileMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const TileMenuEntry &entry : tileMenuEntries(row, folder, isTournamentTile)) {
        QAction *action = nullptr;
        // A frozen list's Edit stays clickable but dimmed; handleMenuSelection then refuses it
        // with a snackbar.
        if (entry.value == u"edit" && row.isFrozen()) {
            action = new DimmedMenuAction(entry.text, kFrozenEditOpacity, menu);
            action->setToolTip(tr("Unfreeze this list to edit it"));
            menu->addAction(action);
        } else {
            action = menu->addAction(entry.text);
        }
        const QString value = entry.value;
        connect(action, &QAction::triggered, this, [this, value, row, folder] { handleMenuSelection(value, row, folder); });
    }
    menu->popup(globalPos);
}

void HomeScreen::handleMenuSelection(const QString &value, const ArmyListMetadata &row, const Folder &folder)
{
    // Values not matched below are ignored.
    if (value == u"view") {
        launch(this, openList(row, false));
    } else if (value == u"edit") {
        if (row.isFrozen()) {
            AppSnackbar::show(QStringLiteral("List is Frozen"), QStringLiteral("Unfreeze this list to edit it."));
            return;
        }
        launch(this, openList(row, true));
    } else if (value == u"rename") {
        showRenameListDialog(row);
    } else if (value == u"move") {
        showMoveFolderDialog(row);
    } else if (value == u"delete") {
        showDeleteDialog(row);
    } else if (value == u"remove_from_folder") {
        // Removing from the all folder is ignored, even when the value comes from another caller.
        if (!folder.isAllFolder())
            launch(this, _controller.removeArmyListFromFolder(row.id, folder.id));
    } else if (value == u"duplicate") {
        showDuplicateDialog(row, folder);
    } else if (value == u"match_history") {
        showMatchHistoryFor(row);
    } else if (value == u"hobby_summary") {
        NavigationService::toNamed(routes::hobbySummary,
                                   QVariantMap{{QStringLiteral("listId"), row.id},
                                               {QStringLiteral("listName"), row.displayName()}});
    } else if (value == u"freeze") {
        const bool frozen = row.isFrozen();
        // The confirm text and button depend on the current state, and acceptance stores the
        // opposite state.
        auto *dialog = new ConfirmDialog(ListFreezeService::dialogTitle(frozen),
                                         ListFreezeService::dialogText(frozen, row.displayName()),
                                         ListFreezeService::actionWord(frozen), this);
        const QString id = row.id;
        connect(dialog, &QDialog::accepted, this, [this, id, frozen] { launch(this, setFrozen(id, !frozen)); });
        dialog->open();
    }
}

// Returns true and shows the validation error when the name is refused. Callers reject empty text
// separately.
bool HomeScreen::refuseName(const QString &text) const
{
    const std::optional<QString> error = AppController::getListNameValidationError(text);
    if (error)
        AppSnackbar::show(QStringLiteral("Invalid Name"), *error);
    return error.has_value();
}

void HomeScreen::showDuplicateDialog(const ArmyListMetadata &row, const Folder &folder)
{
    QStringList names;
    // Every existing name is passed in, so the suggested copy name is chosen among them.
    for (const ArmyListMetadata &other : _controller.armyListMetadata().value())
        names << other.name;
    auto *dialog = new TextPromptDialog(QStringLiteral("Duplicate List"), QStringLiteral("Enter new list name"),
                                        HomeTileText::suggestDuplicateName(row.name, names),
                                        QStringLiteral("Duplicate"), this);
    dialog->setObjectName(QStringLiteral("duplicateDialog"));
    const QString folderId = folder.id;
    connect(dialog, &TextPromptDialog::submitted, this, [this, dialog, row, folderId](const QString &text) {
        // The busy check stops a second submit from starting another copy while the first is
        // running.
        if (refuseName(text) || text.isEmpty() || dialog->isBusy())
            return;
        launch(this, duplicate(row, text, folderId, dialog));
    });
    dialog->open();
}

QCoro::Task<> HomeScreen::duplicate(ArmyListMetadata row, QString name, QString folderId, QPointer<QWidget> dialog)
{
    QPointer<HomeScreen> self(this);
    // Only a TextPromptDialog gets the busy state; other widgets are just closed.
    QPointer<TextPromptDialog> prompt(qobject_cast<TextPromptDialog *>(dialog.data()));
    if (prompt)
        prompt->setBusy(true, QStringLiteral("Duplicating list..."), QStringLiteral("Duplicating..."));
    AppController &controller = _controller;
    const std::optional<QString> failure = co_await duplicateReportingFailure(controller, row.id, name, folderId);
    if (prompt)
        prompt->setBusy(false);
    // On failure the prompt stays open with busy cleared, so the user can edit the name and retry.
    if (failure) {
        AppSnackbar::show(QStringLiteral("Error"), QStringLiteral("Failed to duplicate list: ") + *failure);
        co_return;
    }
    if (prompt)
        prompt->close();
    if (self)
        self->reloadListsLater();
}

void HomeScreen::showRenameListDialog(const ArmyListMetadata &row)
{
    auto *dialog = new TextPromptDialog(QStringLiteral("Rename List"), QStringLiteral("Enter new list name"), row.name,
                                        QStringLiteral("Rename"), this);
    dialog->setObjectName(QStringLiteral("renameListDialog"));
    const QString id = row.id;
    connect(dialog, &TextPromptDialog::submitted, this, [this, dialog, id](const QString &text) {
        if (refuseName(text) || text.isEmpty())
            return;
        launch(this, rename(id, text, dialog));
    });
    dialog->open();
}

// The dialog closes after the rename completes, and the list reload is deferred to the next
// event-loop pass.
QCoro::Task<> HomeScreen::rename(QString listId, QString name, QPointer<QWidget> dialog)
{
    QPointer<HomeScreen> self(this);
    AppController &controller = _controller;
    co_await controller.renameArmyList(listId, name);
    if (dialog)
        dialog->close();
    if (self)
        self->reloadListsLater();
}

QString HomeScreen::deleteQuestion(const ArmyListMetadata &row) const
{
    QString question = QStringLiteral("Are you sure you want to delete \"%1\"?").arg(row.displayName());
    if (const auto *qv = Services::tryFind<QvListStatus>()) {
        // The Quorvane note is appended only when the service exists and returns text.
        const QString note = qv->deleteNote({row.id});
        if (!note.isEmpty())
            question += QLatin1Char(' ') + note;
    }
    return question;
}

void HomeScreen::showDeleteDialog(const ArmyListMetadata &row)
{
    auto *dialog = new ConfirmDialog(QStringLiteral("Delete Army List"), deleteQuestion(row), QStringLiteral("Delete"), this);
    dialog->setObjectName(QStringLiteral("deleteListDialog"));
    const QString id = row.id;
    connect(dialog, &QDialog::accepted, this, [this, id] { launch(this, _controller.deleteArmyList(id)); });
    dialog->open();
}

void HomeScreen::askSwipeDelete(const ArmyListMetadata &row)
{
    auto *dialog = new ConfirmDialog(QStringLiteral("Delete Army List"), deleteQuestion(row), QStringLiteral("Delete"), this);
    dialog->setObjectName(QStringLiteral("swipeDeleteDialog"));
    const QString id = row.id;
    // The accepted tile's wrapper row is hidden at once, so it vanishes before the delete and the
    // resulting rebuild finish.
    connect(dialog, &QDialog::accepted, this, [this, id] {
        if (_content) {
            for (ListTile *tile : _content->findChildren<ListTile *>()) {
                if (tile->row().id == id && tile->parentWidget())
                    tile->parentWidget()->hide();
            }
        }
        launch(this, _controller.deleteArmyList(id));
    });
    dialog->open();
}

void HomeScreen::showMatchHistoryFor(const ArmyListMetadata &row)
{
    // The match history filter is staged before switching to the third main tab and navigating, so
    // the screen finds it when it opens.
    const bool quorvane = GameProfiles::forSystemId(row.gameSystemId).playKind == PlayKind::qvMatchHistory;
    if (auto *filter = Services::tryFind<MatchHistoryListFilter>())
        filter->setPendingListFilter(quorvane, row.id, row.displayName());
    if (auto *shell = Services::tryFind<MainTabShellController>())
        shell->setIndex(2);
    NavigationService::toNamed(routes::matchHistory,
                               QVariantMap{{QStringLiteral("game"), quorvane ? QStringLiteral("quorvane") : QStringLiteral("wh40k")},
                                           {QStringLiteral("listId"), row.id},
                                           {QStringLiteral("listName"), row.displayName()}});
}

void HomeScreen::showMoveFolderDialog(const ArmyListMetadata &row)
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("moveFolderDialog"));
    dialog->setWindowTitle(QStringLiteral("Add to Folder"));
    // Deleted on close. With no user folders, the dialog shows only its title.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(320);
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("Add to Folder"));
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    for (const Folder &folder : userFoldersOf(_controller.folders().value())) {
        auto *button = new QPushButton(folder.name);
        button->setObjectName(QStringLiteral("folderChoice_") + folder.id);
        button->setStyleSheet(QStringLiteral("QPushButton { background: black; color: white; padding: 8px; text-align: left; }"));
        connect(button, &QPushButton::clicked, this,
                [this, row, folder, dialog] { launch(this, moveToFolder(row, folder, dialog)); });
        layout->addWidget(button);
    }
    dialog->open();
}

QCoro::Task<> HomeScreen::moveToFolder(ArmyListMetadata row, Folder folder, QPointer<QWidget> dialog)
{
    QPointer<HomeScreen> self(this);
    AppController &controller = _controller;
    // The dialog closes once the list is filed. Folders are then reloaded and the list reload is
    // scheduled.
    co_await controller.moveArmyListToFolder(row, folder);
    if (dialog)
        dialog->close();
    co_await controller.loadFolders();
    if (self)
        self->reloadListsLater();
}

void HomeScreen::handleFolderMenuSelection(const QString &value, const Folder &folder)
{
    if (value == u"rename")
        showRenameFolderDialog(folder);
    else if (value == u"delete")
        showDeleteFolderDialog(folder);
}

void HomeScreen::showRenameFolderDialog(const Folder &folder)
{
    auto *dialog = new TextPromptDialog(QStringLiteral("Rename Folder"), QStringLiteral("Enter new folder name"),
                                        folder.name, QStringLiteral("Rename"), this);
    dialog->setObjectName(QStringLiteral("renameFolderDialog"));
    const QString id = folder.id;
    connect(dialog, &TextPromptDialog::submitted, this, [this, dialog, id](const QString &text) {
        if (refuseName(text) || text.isEmpty())
            return;
        launch(this, renameFolder(id, text, dialog));
    });
    dialog->open();
}

QCoro::Task<> HomeScreen::renameFolder(QString folderId, QString name, QPointer<QWidget> dialog)
{
    QPointer<HomeScreen> self(this);
    AppController &controller = _controller;
    co_await controller.renameFolder(folderId, name);
    if (dialog)
        dialog->close();
    co_await controller.loadFolders();
    if (self)
        self->reloadListsLater();
}

void HomeScreen::showDeleteFolderDialog(const Folder &folder)
{
    auto *dialog = new ConfirmDialog(
        QStringLiteral("Delete Folder"),
        QStringLiteral("Are you sure you want to delete \"%1\"? All rosters in this folder will remain in \"All Lists\".")
            .arg(folder.name),
        QStringLiteral("Delete"), this);
    dialog->setObjectName(QStringLiteral("deleteFolderDialog"));
    const QString id = folder.id;
    connect(dialog, &QDialog::accepted, this, [this, id] { launch(this, _controller.deleteFolder(id)); });
    dialog->open();
}

void HomeScreen::showAddFolderDialog()
{
    auto *dialog = new TextPromptDialog(QStringLiteral("Add New Folder"), QStringLiteral("Enter folder name"), QString(),
                                        QStringLiteral("Add"), this);
    dialog->setObjectName(QStringLiteral("addFolderDialog"));
    connect(dialog, &TextPromptDialog::submitted, this, [this, dialog](const QString &text) {
        if (refuseName(text) || text.isEmpty())
            return;
        launch(this, addFolder(text, dialog));
    });
    dialog->open();
}

QCoro::Task<> HomeScreen::addFolder(QString name, QPointer<QWidget> dialog)
{
    co_await _controller.addFolder(name);
    if (dialog)
        dialog->close();
}

void HomeScreen::showCreateOptions()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("createOptions"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QColor iconColor = palette().color(QPalette::WindowText);
    connect(menu->addAction(appIcon(AppIcon::add, iconColor), QStringLiteral("Create Roster")), &QAction::triggered,
            this, [] { NavigationService::toNamed(routes::createRoster); });
    connect(menu->addAction(appIcon(AppIcon::folder, iconColor), QStringLiteral("Create Folder")),
            &QAction::triggered, this, &HomeScreen::showAddFolderDialog);
    connect(menu->addAction(appIcon(AppIcon::download, iconColor), QStringLiteral("Import List")),
            &QAction::triggered, this, [this] { Q_EMIT importRequested(); });
    if (Services::has<QrListImport>()) {
        connect(menu->addAction(appIcon(AppIcon::qrCode, iconColor), QStringLiteral("Scan QR Code")),
                &QAction::triggered, this, [this] { launch(this, openQrScannerForImport()); });
    }
    // Places the menu so its bottom-right corner meets the button's top-right corner. For example,
    // a button at (300, 500), 56 wide, with a 200×150 menu pops up at (156, 350).
    menu->popup(_addButton->mapToGlobal(QPoint(0, 0)) - QPoint(menu->sizeHint().width() - _addButton->width(),
                                                              menu->sizeHint().height()));
}

// Moves the folder one step among user folders inside the full folder list, which may also hold
// other folders.
QCoro::Task<> HomeScreen::moveFolder(Folder folder, bool up)
{
    const FolderListHandle handle = _controller.folders().value();
    if (!handle)
        co_return;
    FolderList all = *handle;
    const std::vector<Folder> users = userFoldersOf(handle);
    const auto position = std::find(users.begin(), users.end(), folder);
    if (position == users.end())
        co_return;
    const auto i = static_cast<std::size_t>(position - users.begin());
    // Moving the first folder up or the last one down does nothing.
    if (up ? i == 0 : i + 1 >= users.size())
        co_return;
    const Folder neighbour = users[up ? i - 1 : i + 1];
    const auto self = std::find(all.begin(), all.end(), folder);
    const Folder moved = *self;
    // The folder is removed, then reinserted before its neighbour when moving up or after it when
    // moving down. For example, [All, A, B, C] with B down becomes [All, A, C, B].
    all.erase(self);
    auto target = std::find(all.begin(), all.end(), neighbour);
    if (!up)
        ++target;
    all.insert(target, moved);
    // Setting the cell queues the rebuild. Saving and sync follow.
    _controller.folders().setValue(std::make_shared<const FolderList>(std::move(all)));
    co_await _controller.saveFolders();
    _controller.triggerFolderSync();
}

void HomeScreen::reorderInFolder(const QString &folderId, const QString &listId, int oldIndex, int newIndex)
{
    const FolderListHandle handle = _controller.folders().value();
    if (!handle)
        return;
    FolderList all = *handle;
    for (Folder &folder : all) {
        if (folder.id != folderId)
            continue;
        const qsizetype count = folder.listIds().size();
        // newIndex is a slot counted before removal, so moving down subtracts one. The result is
        // clamped to the folder's range. For example, dragging from 0 to 3 in a three-list folder
        // gives index 2.
        const qsizetype index = std::clamp<qsizetype>(oldIndex < newIndex ? newIndex - 1 : newIndex, 0, count - 1);
        folder.reorderList(listId, index);
    }
    _controller.folders().setValue(std::make_shared<const FolderList>(std::move(all)));
    // The save runs in the background, not awaited; sync is triggered at once.
    launch(this, _controller.saveFolders());
    _controller.triggerFolderSync();
}

void HomeScreen::reloadListsLater()
{
    // Deferred to the next event-loop pass, then launched as its own task.
    clock().schedule(std::chrono::milliseconds(0), this, [this] { launch(this, _controller.loadArmyLists()); });
}

QCoro::Task<> HomeScreen::fileDroppedList(QString listId, QString fromFolderId, QString toFolderId, bool copy)
{
    AppController &controller = _controller;
    std::optional<ArmyListMetadata> row;
    for (const ArmyListMetadata &candidate : controller.armyListMetadata().value()) {
        if (candidate.id == listId)
            row = candidate;
    }
    std::optional<Folder> target;
    bool fromUserFolder = false;
    // The target must be a user folder. The source counts only if it is also one.
    for (const Folder &folder : userFoldersOf(controller.folders().value())) {
        if (folder.id == toFolderId)
            target = folder;
        fromUserFolder = fromUserFolder || folder.id == fromFolderId;
    }
    if (!row || !target)
        co_return;
    // The list is filed into the target before it is removed from the source, and only a move
    // between two different user folders removes it.
    co_await controller.moveArmyListToFolder(*row, *target);
    if (!copy && fromUserFolder && fromFolderId != toFolderId)
        co_await controller.removeArmyListFromFolder(listId, fromFolderId);
}

QCoro::Task<> HomeScreen::openList(ArmyListMetadata row, bool edit, bool fromTap)
{
    QPointer<HomeScreen> self(this);
    // Stops when checkGameSystemForList refuses the list or the screen is gone.
    const bool allowed = co_await checkGameSystemForList(row);
    if (!allowed || !self)
        co_return;
    if (edit) {
        // The short force sync runs only when editing.
        if (auto *qv = Services::tryFind<QvListStatus>())
            co_await qv->beforeOpening(row.id);
        if (!self)
            co_return;
    }
    ArmyListPtr list = co_await _controller.loadFullArmyList(row.id);
    if (!list || !self)
        co_return;
    if (edit) {
        // A tap makes the list the edited one in full; the menu's "Edit" only sets the cell.
        if (fromTap)
            _controller.loadArmyList(list);
        else
            _controller.armyList().setValue(list);
        NavigationService::toNamed(routes::editRoster, QVariant::fromValue(list));
    } else {
        NavigationService::toNamed(routes::viewRoster,
                                   QVariantMap{{QStringLiteral("armyList"), QVariant::fromValue(list)}});
    }
}

void HomeScreen::applyReadableWidth()
{
    if (!_content)
        return;
    // Margins grow beyond the readable width. For example, a 1480 px viewport gives an inset of
    // 200, so the margins become 212. Any viewport narrower than 1080 keeps the base 12.
    const int inset = std::max(0, (_scroll->viewport()->width() - kReadableWidth) / 2);
    _content->layout()->setContentsMargins(12 + inset, 12, 12 + inset, 12);
}

void HomeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyReadableWidth();
    // Keeps the floating button 20 px from the screen's bottom-right corner.
    _addButton->move(width() - _addButton->width() - 20, height() - _addButton->height() - 20);
    _addButton->raise();
}

} // namespace kestrine
