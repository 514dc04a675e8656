#include "app/ui/home_screen.h"

#include "app/ui/add_game_system_dialog.h"
#include "app/ui/home_tile_text.h"
#include "app/ui/list_tile.h"
#include "app/ui/text_prompt_dialog.h"

#include "app/app_controller.h"
#include "data_updates/game_system_service.h"
#include "data_updates/installed_games.h"
#include "gamedata/army_list_sort.h"
#include "gamedata/game_profile.h"
#include "gamedata/list_freeze_service.h"
#include "shell/navigation_service.h"
#include "shell/route_names.h"
#include "uikit/app_colors.h"

#include "foundation/background_task.h"

#include "foundation/app_snackbar.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace kestrine {

namespace {

struct SortChoice
{
    const char *key;
    const char *label;
};

constexpr SortChoice kSortChoices[] = {
    {"lastModified", "Sort by Last Modified"}, {"name", "Sort by Name"},
    {"detachment", "Sort by Detachment"},      {"faction", "Sort by Faction"},
    {"force", "Sort by Force Entry"},          {"gameSystem", "Sort by Game System"},
    {"points", "Sort by Points"},
};

void launch(QObject *, QCoro::Task<> task)
{
    startInBackground(std::move(task), QStringLiteral("HomeScreen"));
}

bool listed(const ArmyListMetadata &row)
{
    return !row.id.isEmpty() && !row.name.isEmpty();
}

Folder allListsFolder()
{
    Folder folder;
    folder.id = QStringLiteral("all");
    folder.name = QStringLiteral("All Lists");
    return folder;
}

std::vector<Folder> userFoldersOf(const FolderListHandle &handle)
{
    std::vector<Folder> result;
    if (!handle)
        return result;
    for (const Folder &folder : *handle) {
        if (!folder.isAllFolder() && !folder.isDeletionMarker())
            result.push_back(folder);
    }
    return result;
}

QLabel *centredText(const QString &text)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("emptyText"));
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; padding: 16px; }").arg(AppColors::secondaryText().name()));
    return label;
}

QToolButton *iconButton(const QString &text, const QString &tooltip, const QString &name)
{
    auto *button = new QToolButton;
    button->setText(text);
    button->setToolTip(tooltip);
    button->setObjectName(name);
    button->setAutoRaise(true);
    return button;
}

constexpr int kReadableWidth = 1080;

// The failure's text, or none when the copy was made.
QCoro::Task<std::optional<QString>> duplicateReportingFailure(AppController &controller, QString listId, QString name,
                                                             QString folderId)
{
    std::optional<QString> failure;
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
    setStyleSheet(QStringLiteral("QLabel, QToolButton { color: %1; } QToolButton::menu-indicator { image: none; width: 0; }").arg(AppColors::primaryText().name()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTitleBar());
    _scroll = new QScrollArea;
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget#homeContent { background: %1; }")
                               .arg(AppColors::isQvTheme() ? QStringLiteral("transparent") : QStringLiteral("black")));
    layout->addWidget(_scroll, 1);

    _addButton = new QToolButton(this);
    _addButton->setObjectName(QStringLiteral("createButton"));
    _addButton->setText(QStringLiteral("+"));
    _addButton->setToolTip(tr("Create"));
    _addButton->setFixedSize(56, 56);
    _addButton->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; border-radius: 28px; font-size: 26px; }")
                                  .arg(AppColors::accentColor().name()));
    connect(_addButton, &QToolButton::clicked, this, &HomeScreen::showCreateOptions);

    const auto queue = [this](const auto &) {
        if (_rebuildQueued)
            return;
        _rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            _rebuildQueued = false;
            rebuild();
        });
    };
    _subscriptions.push_back(_controller.armyListMetadata().subscribe(this, queue));
    _subscriptions.push_back(_controller.armyListsLoaded.subscribe(this, queue));
    _subscriptions.push_back(_controller.folders().subscribe(this, queue));
    _subscriptions.push_back(_controller.gameSystemIds.subscribe(this, queue));
    _subscriptions.push_back(_controller.allListsSortBy().subscribe(this, queue));
    _subscriptions.push_back(_controller.allListsSortAscending().subscribe(this, queue));
    _subscriptions.push_back(_controller.showFactionFolders().subscribe(this, queue));
    _subscriptions.push_back(_controller.showDetachmentsOn11eTiles().subscribe(this, queue));
    rebuild();
    launch(this, checkInstalledOnce());
}

HomeScreen::~HomeScreen() = default;

QWidget *HomeScreen::buildTitleBar()
{
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("homeTitleBar"));
    bar->setFixedHeight(96);
    bar->setStyleSheet(QStringLiteral("QFrame#homeTitleBar { background: %1; } QToolButton { color: white; font-size: 18px; }")
                           .arg(AppColors::isQvTheme() ? AppColors::secondaryBackground().name() : QStringLiteral("black")));
    auto *layout = new QHBoxLayout(bar);
    auto *settings = iconButton(QStringLiteral("\u2699"), tr("Settings"), QStringLiteral("settingsButton"));
    connect(settings, &QToolButton::clicked, this, [] { NavigationService::openSettings(); });
    auto *hobby = iconButton(QStringLiteral("\u270E"), tr("Hobby progress"), QStringLiteral("hobbyButton"));
    connect(hobby, &QToolButton::clicked, this, [] { NavigationService::toNamed(routes::hobbyProgress); });
    auto *title = new QLabel(QStringLiteral("KESTRINE"));
    title->setObjectName(QStringLiteral("homeTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setBold(true);
    font.setPixelSize(35);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("QLabel { color: white; }"));
    auto *download = iconButton(QStringLiteral("\u2601"), tr("Add game system"), QStringLiteral("addGameSystemButton"));
    connect(download, &QToolButton::clicked, this, [this] { showAddGameSystemDialog(); });
    layout->addWidget(settings);
    layout->addWidget(hobby);
    layout->addWidget(title, 1);
    auto *update = iconButton(QStringLiteral("\u21bb"), tr("Check for updates"), QStringLiteral("updateButton"));
    connect(update, &QToolButton::clicked, this, &HomeScreen::showUpdateStatusPopup);
    layout->addWidget(download);
    layout->addWidget(update);
    return bar;
}

QStringList HomeScreen::gameIdsInView() const
{
    QStringList ids = _controller.gameSystemIds.value();
    for (const ArmyListMetadata &row : _controller.armyListMetadata().value())
        ids << row.gameSystemId;
    return ids;
}

std::vector<ArmyListMetadata> HomeScreen::listsInView() const
{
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
    return ArmyListSort::compare(a, b, _controller.allListsSortAscending().value(), _controller.allListsSortBy().value());
}

void HomeScreen::setGameFilter(const QString &key)
{
    _gameFilter = key;
    rebuild();
}

void HomeScreen::rebuild()
{
    const int scrollPosition = _scroll->verticalScrollBar() ? _scroll->verticalScrollBar()->value() : 0;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("homeContent"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    const std::vector<ArmyListMetadata> &all = _controller.armyListMetadata().value();
    if (all.empty() && !_controller.armyListsLoaded.value()) {
        layout->addWidget(centredText(tr("Loading lists...")));
        layout->addStretch(1);
    } else {
        const std::vector<ArmyListMetadata> lists = listsInView();
        if (InstalledGames::games(gameIdsInView()).size() > 1)
            layout->addWidget(buildGameFilterRow());
        layout->addWidget(buildAllListsSection(lists));
        const std::vector<Folder> userFolders = userFoldersOf(_controller.folders().value());
        for (const Folder &folder : userFolders) {
            const QStringList ids = folder.listIds();
            std::vector<ArmyListMetadata> members;
            for (const ArmyListMetadata &row : lists) {
                if (ids.contains(row.id))
                    members.push_back(row);
            }
            std::stable_sort(members.begin(), members.end(), [&ids](const auto &a, const auto &b) {
                return ids.indexOf(a.id) < ids.indexOf(b.id);
            });
            layout->addWidget(buildFolderSection(folder, members, &userFolders));
        }
        if (_controller.showFactionFolders().value()) {
            QMap<QString, std::vector<ArmyListMetadata>> groups;
            for (const ArmyListMetadata &row : lists) {
                if (listed(row))
                    groups[HomeTileText::factionGroup(row.catalogue)].push_back(row);
            }
            for (auto it = groups.begin(); it != groups.end(); ++it) {
                Folder folder;
                folder.id = QStringLiteral("faction_") + it.key().toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
                folder.name = it.key();
                std::vector<ArmyListMetadata> members = it.value();
                std::stable_sort(members.begin(), members.end(),
                                 [this](const auto &a, const auto &b) { return compareRows(a, b) < 0; });
                layout->addWidget(buildFolderSection(folder, members, nullptr));
            }
        }
        layout->addSpacing(80);
        layout->addStretch(1);
    }
    _scroll->setWidget(content);
    _content = content;
    applyReadableWidth();
    _scroll->verticalScrollBar()->setValue(scrollPosition);
    _addButton->raise();
}

QWidget *HomeScreen::buildGameFilterRow()
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("gameFilterRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const QList<GameProfile> games = InstalledGames::games(gameIdsInView());
    const QString selected = InstalledGames::effectiveFilter(_gameFilter, games);
    QList<QPair<QString, QString>> pills{{QString(), tr("All games")}};
    for (const GameProfile &game : games)
        pills.append({game.gameKey, game.gameKey == u"wh40k" ? QStringLiteral("Warhammer 40,000") : game.name});
    for (const auto &[key, label] : pills) {
        auto *pill = new QPushButton(label);
        pill->setObjectName(QStringLiteral("gamePill_") + key);
        pill->setCheckable(true);
        pill->setChecked(key == selected);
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

QWidget *HomeScreen::buildSection(const QString &key, const QString &title, QWidget *headerExtras, QWidget *body)
{
    auto *section = new QFrame;
    section->setObjectName(key);
    section->setProperty("sectionKey", key);
    section->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 8px; }")
                               .arg(key, AppColors::cardBackground().name()));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(8, 4, 8, 8);
    auto *header = new QHBoxLayout;
    auto *toggle = new QToolButton;
    toggle->setObjectName(QStringLiteral("sectionToggle"));
    toggle->setText(title);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(_expanded.contains(key) ? Qt::DownArrow : Qt::RightArrow);
    toggle->setAutoRaise(true);
    toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QFont font = toggle->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.15);
    toggle->setFont(font);
    toggle->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg(AppColors::primaryText().name()));
    connect(toggle, &QToolButton::clicked, this, [this, key] { setSectionExpanded(key, !_expanded.contains(key)); });
    header->addWidget(toggle, 1);
    if (headerExtras) {
        headerExtras->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        header->addWidget(headerExtras);
    }
    layout->addLayout(header);
    body->setVisible(_expanded.contains(key));
    layout->addWidget(body);
    return section;
}

void HomeScreen::setSectionExpanded(const QString &key, bool expanded)
{
    if (expanded)
        _expanded.insert(key);
    else
        _expanded.remove(key);
    rebuild();
}

QWidget *HomeScreen::buildAllListsSection(const std::vector<ArmyListMetadata> &lists)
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

    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    const QString previous = _search ? _search->text() : QString();
    auto *search = new QLineEdit(previous);
    search->setObjectName(QStringLiteral("searchField"));
    search->setPlaceholderText(tr("Search lists..."));
    search->setClearButtonEnabled(true);
    search->addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QLineEdit::LeadingPosition);
    search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border-radius: 6px; padding: 6px; }")
                              .arg(AppColors::inputBackground().name(), AppColors::primaryText().name()));
    connect(search, &QLineEdit::textChanged, this, [this] { rebuildResults(); });
    _search = search;
    bodyLayout->addWidget(search);
    auto *results = new QWidget;
    results->setObjectName(QStringLiteral("allListsResults"));
    auto *resultsLayout = new QVBoxLayout(results);
    resultsLayout->setContentsMargins(0, 4, 0, 0);
    resultsLayout->setSpacing(6);
    _results = results;
    bodyLayout->addWidget(results);
    auto *section = buildSection(allListsKey, tr("All Lists"), extras, body);
    Q_UNUSED(lists);
    rebuildResults();
    return section;
}

void HomeScreen::rebuildResults()
{
    if (!_results)
        return;
    QLayout *layout = _results->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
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
        layout->addWidget(buildTile(row, all, false));
        ++shown;
    }
    if (shown == 0)
        layout->addWidget(centredText(tr("No lists match")));
}

QWidget *HomeScreen::buildFolderSection(const Folder &folder, const std::vector<ArmyListMetadata> &lists,
                                        const std::vector<Folder> *userFolders)
{
    QWidget *extras = nullptr;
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
        auto *menu = new QMenu(menuButton);
        connect(menu->addAction(tr("Rename")), &QAction::triggered, this,
                [this, folder] { handleFolderMenuSelection(QStringLiteral("rename"), folder); });
        connect(menu->addAction(tr("Delete")), &QAction::triggered, this,
                [this, folder] { handleFolderMenuSelection(QStringLiteral("delete"), folder); });
        menuButton->setMenu(menu);
        extrasLayout->addWidget(menuButton);
    }
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("sectionBody"));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const int count = static_cast<int>(lists.size());
    for (int i = 0; i < count; ++i) {
        ListTile *tile = buildTile(lists[i], folder, userFolders != nullptr);
        if (tile->upButton()) {
            tile->upButton()->setEnabled(i > 0);
            tile->downButton()->setEnabled(i + 1 < count);
            const QString folderId = folder.id;
            const QString listId = lists[i].id;
            connect(tile, &ListTile::moveRequested, this, [this, folderId, listId, i](int step) {
                reorderInFolder(folderId, listId, i, step < 0 ? i - 1 : i + 2);
            });
        }
        layout->addWidget(tile);
    }
    if (lists.empty())
        layout->addWidget(centredText(tr("No lists in this folder")));
    return buildSection(folderKey(folder.id), folder.name, extras, body);
}

ListTile *HomeScreen::buildTile(const ArmyListMetadata &row, const Folder &folder, bool reorderable)
{
    auto *tile = new ListTile(row, HomeTileText::factionLine(row, _controller.showDetachmentsOn11eTiles().value()),
                              reorderable);
    connect(tile, &ListTile::activated, this, [this, row] { launch(this, openList(row, !row.isFrozen())); });
    connect(tile, &ListTile::menuRequested, this,
            [this, row, folder](const QPoint &pos) { showTileMenu(row, folder, pos); });
    return tile;
}

QStringList HomeScreen::tileIds(const QString &sectionKey) const
{
    QStringList ids;
    if (!_content)
        return ids;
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
    for (QFrame *section : _content->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString key = section->property("sectionKey").toString();
        if (!key.isEmpty())
            keys << key;
    }
    return keys;
}

QList<TileMenuEntry> HomeScreen::tileMenuEntries(const ArmyListMetadata &row, const Folder &folder, bool isTournamentTile)
{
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
    if (!isTournamentTile && (frozen || profile.supportsFreeze))
        entries.append({frozen ? QStringLiteral("Unfreeze") : QStringLiteral("Freeze"), QStringLiteral("freeze")});
    if (!isTournamentTile) {
        entries.append({QStringLiteral("Add to Folder"), QStringLiteral("move")});
        if (!folder.id.startsWith(QStringLiteral("faction_")) && !folder.isAllFolder())
            entries.append({QStringLiteral("Remove from Folder"), QStringLiteral("remove_from_folder")});
        entries.append({QStringLiteral("Delete"), QStringLiteral("delete")});
    }
    return entries;
}

void HomeScreen::showTileMenu(const ArmyListMetadata &row, const Folder &folder, const QPoint &globalPos)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("tileMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const TileMenuEntry &entry : tileMenuEntries(row, folder, false)) {
        QAction *action = menu->addAction(entry.text);
        const QString value = entry.value;
        connect(action, &QAction::triggered, this, [this, value, row, folder] { handleMenuSelection(value, row, folder); });
    }
    menu->popup(globalPos);
}

void HomeScreen::handleMenuSelection(const QString &value, const ArmyListMetadata &row, const Folder &folder)
{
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
        if (!folder.isAllFolder())
            launch(this, _controller.removeArmyListFromFolder(row.id, folder.id));
    } else if (value == u"duplicate") {
        showDuplicateDialog(row, folder);
    } else if (value == u"hobby_summary") {
        NavigationService::toNamed(routes::hobbySummary,
                                   QVariantMap{{QStringLiteral("listId"), row.id},
                                               {QStringLiteral("listName"), row.displayName()}});
    } else if (value == u"freeze") {
        const bool frozen = row.isFrozen();
        auto *dialog = new ConfirmDialog(ListFreezeService::dialogTitle(frozen),
                                         ListFreezeService::dialogText(frozen, row.displayName()),
                                         ListFreezeService::actionWord(frozen), this);
        const QString id = row.id;
        connect(dialog, &QDialog::accepted, this, [this, id, frozen] { launch(this, setFrozen(id, !frozen)); });
        dialog->open();
    }
}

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
    for (const ArmyListMetadata &other : _controller.armyListMetadata().value())
        names << other.name;
    auto *dialog = new TextPromptDialog(QStringLiteral("Duplicate List"), QStringLiteral("Enter new list name"),
                                        HomeTileText::suggestDuplicateName(row.name, names),
                                        QStringLiteral("Duplicate"), this);
    dialog->setObjectName(QStringLiteral("duplicateDialog"));
    const QString folderId = folder.id;
    connect(dialog, &TextPromptDialog::submitted, this, [this, dialog, row, folderId](const QString &text) {
        if (refuseName(text) || text.isEmpty() || dialog->isBusy())
            return;
        launch(this, duplicate(row, text, folderId, dialog));
    });
    dialog->open();
}

QCoro::Task<> HomeScreen::duplicate(ArmyListMetadata row, QString name, QString folderId, QPointer<QWidget> dialog)
{
    QPointer<HomeScreen> self(this);
    QPointer<TextPromptDialog> prompt(qobject_cast<TextPromptDialog *>(dialog.data()));
    if (prompt)
        prompt->setBusy(true, QStringLiteral("Duplicating list..."), QStringLiteral("Duplicating..."));
    AppController &controller = _controller;
    const std::optional<QString> failure = co_await duplicateReportingFailure(controller, row.id, name, folderId);
    if (prompt)
        prompt->setBusy(false);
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

void HomeScreen::showDeleteDialog(const ArmyListMetadata &row)
{
    auto *dialog = new ConfirmDialog(QStringLiteral("Delete Army List"),
                                     QStringLiteral("Are you sure you want to delete \"%1\"?").arg(row.displayName()),
                                     QStringLiteral("Delete"), this);
    dialog->setObjectName(QStringLiteral("deleteListDialog"));
    const QString id = row.id;
    connect(dialog, &QDialog::accepted, this, [this, id] { launch(this, _controller.deleteArmyList(id)); });
    dialog->open();
}

void HomeScreen::showMoveFolderDialog(const ArmyListMetadata &row)
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("moveFolderDialog"));
    dialog->setWindowTitle(QStringLiteral("Add to Folder"));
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
    connect(menu->addAction(QStringLiteral("+  Create Roster")), &QAction::triggered, this,
            [] { NavigationService::toNamed(routes::createRoster); });
    connect(menu->addAction(QStringLiteral("\U0001F4C1  Create Folder")), &QAction::triggered, this,
            &HomeScreen::showAddFolderDialog);
    connect(menu->addAction(QStringLiteral("\u2B07  Import List")), &QAction::triggered, this,
            &HomeScreen::importRequested);
    menu->popup(_addButton->mapToGlobal(QPoint(0, 0)) - QPoint(menu->sizeHint().width() - _addButton->width(),
                                                              menu->sizeHint().height()));
}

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
    if (up ? i == 0 : i + 1 >= users.size())
        co_return;
    const Folder neighbour = users[up ? i - 1 : i + 1];
    const auto self = std::find(all.begin(), all.end(), folder);
    const Folder moved = *self;
    all.erase(self);
    auto target = std::find(all.begin(), all.end(), neighbour);
    if (!up)
        ++target;
    all.insert(target, moved);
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
        const qsizetype index = std::clamp<qsizetype>(oldIndex < newIndex ? newIndex - 1 : newIndex, 0, count - 1);
        folder.reorderList(listId, index);
    }
    _controller.folders().setValue(std::make_shared<const FolderList>(std::move(all)));
    launch(this, _controller.saveFolders());
    _controller.triggerFolderSync();
}

QCoro::Task<bool> HomeScreen::checkGameSystemForList(ArmyListMetadata row)
{
    QPointer<HomeScreen> self(this);
    const QStringList installed = co_await GameSystemService::getDownloadedGameSystems();
    if (installed.contains(row.gameSystemName))
        co_return true;
    if (!self)
        co_return false;
    offerDownload(row.gameSystemName);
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
    connect(dialog, &QDialog::accepted, this,
            [this, systemName] { showAddGameSystemDialog(AddGameSystemDialog::bsdataLinkFor(systemName)); });
    dialog->open();
}

void HomeScreen::reloadListsLater()
{
    QTimer::singleShot(0, this, [this] { launch(this, _controller.loadArmyLists()); });
}

QCoro::Task<> HomeScreen::openList(ArmyListMetadata row, bool edit)
{
    QPointer<HomeScreen> self(this);
    const bool allowed = co_await checkGameSystemForList(row);
    if (!allowed || !self)
        co_return;
    ArmyListPtr list = co_await _controller.loadFullArmyList(row.id);
    if (!list || !self)
        co_return;
    if (edit) {
        _controller.armyList().setValue(list);
        NavigationService::toNamed(routes::editRoster, QVariant::fromValue(list));
    } else {
        NavigationService::toNamed(routes::viewRoster,
                                   QVariantMap{{QStringLiteral("armyList"), QVariant::fromValue(list)}});
    }
}

void HomeScreen::showAddGameSystemDialog(const QString &link)
{
    auto *dialog = new AddGameSystemDialog(_controller, link, this);
    connect(dialog, &AddGameSystemDialog::completed, this, [this] { launch(this, _controller.loadGameSystems()); });
    dialog->open();
}

QCoro::Task<> HomeScreen::checkInstalledOnce()
{
    QPointer<HomeScreen> self(this);
    const QStringList installed = co_await GameSystemService::getDownloadedGameSystems();
    if (self && installed.isEmpty())
        QTimer::singleShot(500, this, [this] { showAddGameSystemDialog(); });
}

void HomeScreen::showUpdateStatusPopup()
{
    auto *dialog = new ConfirmDialog(QStringLiteral("Check for Updates"),
                                     QStringLiteral("This process may take a few minutes (depending on connection speed "
                                                    "and number of updates). Would you like to continue?"),
                                     QStringLiteral("Continue"), this);
    dialog->setObjectName(QStringLiteral("checkForUpdatesDialog"));
    connect(dialog, &QDialog::accepted, this, [this] {
        QTimer::singleShot(0, this, [this] { launch(this, startUpdateProcess()); });
    });
    dialog->open();
}

QCoro::Task<> HomeScreen::startUpdateProcess()
{
    QPointer<HomeScreen> self(this);
    AppController &controller = _controller;
    QPointer<QDialog> progress = showUpdateProgress();
    std::optional<UpdateSweepResult> result;
    std::optional<QString> failure;
    try {
        result = co_await controller.checkAllGameSystemsForUpdates(_updateProgress);
    } catch (const std::exception &error) {
        failure = errorText(error);
        LoggingService::error(QStringLiteral("Error during update process: ") + *failure);
    }
    if (progress)
        progress->close();
    if (!self)
        co_return;
    if (failure) {
        AppSnackbar::error(QStringLiteral("Error"), QStringLiteral("Failed to check for updates: ") + *failure);
    } else if (result->updated.isEmpty() && result->alreadyUpToDate.isEmpty() && result->removedBranches.isEmpty()) {
        AppSnackbar::error(QStringLiteral("No Updates"),
                           QStringLiteral("No updates could be checked or an error may have occurred. Please check your "
                                          "internet connection."));
    } else {
        showUpdateStatus(*result);
    }
}

QDialog *HomeScreen::showUpdateProgress()
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("updateProgressDialog"));
    dialog->setWindowTitle(QStringLiteral("Updating Game Systems"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("Updating Game Systems"));
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    auto *spinner = new QProgressBar;
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    auto *status = new QLabel(QStringLiteral("Updating game systems..."));
    status->setWordWrap(true);
    auto *keepOpen = new QLabel(QStringLiteral("Please keep the app open during update"));
    layout->addWidget(title);
    layout->addWidget(spinner);
    layout->addWidget(status);
    layout->addWidget(keepOpen);
    QPointer<QLabel> statusLabel(status);
    QPointer<QLabel> keepOpenLabel(keepOpen);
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
    const QList<QPair<QString, QStringList>> parts{{QStringLiteral("Updated"), result.updated},
                                                   {QStringLiteral("Already Up To Date"), result.alreadyUpToDate},
                                                   {QStringLiteral("Removed Branches"), result.removedBranches}};
    for (const auto &[heading, names] : parts) {
        if (names.isEmpty())
            continue;
        QStringList rows;
        for (const QString &name : names)
            rows << name.toHtmlEscaped();
        sections << QStringLiteral("<b>%1</b><br>%2").arg(heading, rows.join(QStringLiteral("<br>")));
    }
    auto *box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Update Status"), sections.join(QStringLiteral("<br><br>")),
                                QMessageBox::Close, this);
    box->setObjectName(QStringLiteral("updateStatusDialog"));
    box->setTextFormat(Qt::RichText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void HomeScreen::applyReadableWidth()
{
    if (!_content)
        return;
    const int inset = std::max(0, (_scroll->viewport()->width() - kReadableWidth) / 2);
    _content->layout()->setContentsMargins(12 + inset, 12, 12 + inset, 12);
}

void HomeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyReadableWidth();
    _addButton->move(width() - _addButton->width() - 20, height() - _addButton->height() - 20);
    _addButton->raise();
}

} // namespace kestrine
