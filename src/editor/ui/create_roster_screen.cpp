/*
 * Drives the new-roster form. The controller's observable game system ids, catalogue names,
 * current game system and folders each refill one combo box, and the first show loads the game
 * systems and may pick one automatically. Picking a system clears the catalogue and force-entry
 * boxes and reloads them from the controller, and _pickedSystem drops answers that arrive for an
 * older pick. Favourite catalogues and the last game system and force entry used are written to
 * the preference store in the background. Create validates the fields, loads the chosen system and
 * catalogue, creates the roster, files it into the chosen folder and navigates to it.
 */
#include "editor/ui/create_roster_screen.h"

#include "app/app_controller.h"
#include "foundation/app_snackbar.h"
#include "foundation/errors.h"
#include "foundation/preference_store.h"
#include "foundation/prefs.h"
#include "gamedata/game_profile.h"
#include "gamedata/game_system.h"
#include "shell/navigation_service.h"
#include "shell/route_names.h"
#include "shell/ui/mobile_navigation_guard.h"
#include "foundation/services.h"
#include "uikit/app_colors.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kestrine {

namespace {

// Starts a task without awaiting it: QCoro::connect runs it and calls the empty callback, tied to
// qApp, when it ends, so callers can fire and forget.
void detach(QCoro::Task<> task)
{
    QCoro::connect(std::move(task), qApp, [] {});
}

// With no preference store registered, the picks are not saved at all.
QCoro::Task<> storeLastPicks(Json picks)
{
    if (PreferenceStore *store = Services::tryFind<PreferenceStore>())
        co_await store->set(Prefs::createRosterLastPicks, std::move(picks));
}

QCoro::Task<> storeFavorites(QStringList names)
{
    if (PreferenceStore *store = Services::tryFind<PreferenceStore>())
        co_await store->set(Prefs::createRosterFavoriteCatalogues, std::move(names));
}

// Reads one string entry of the stored last-picks object; a missing store, a non-object value, a
// missing key or a non-string value all give an empty string.
QString lastPick(const char *key)
{
    PreferenceStore *store = Services::tryFind<PreferenceStore>();
    if (!store)
        return {};
    const Json picks = store->get(Prefs::createRosterLastPicks);
    if (!picks.is_object() || !picks.contains(key) || !picks[key].is_string())
        return {};
    return QString::fromStdString(picks[key].get<std::string>());
}

// Takes a QPointer so create() is called only while the screen still exists, and drops create()'s
// roster result so the task fits detach().
QCoro::Task<> createAndForget(QPointer<CreateRosterScreen> screen)
{
    if (screen)
        co_await screen->create();
}

} // namespace

// The guard's back action pops the navigation stack, the same as the back arrow does.
MobileNavigationGuard *CreateRosterScreen::guarded(CreateRosterScreen *screen)
{
    return new MobileNavigationGuard(screen, [] { NavigationService::back(); }, routes::createRoster);
}

CreateRosterScreen::CreateRosterScreen(AppController &controller, QWidget *parent)
    : QWidget(parent)
    , _controller(controller)
{
    setObjectName(QStringLiteral("createRosterScreen"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::rosterEditorBackground());
    setPalette(palette);
    auto *outer = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto *back = new QToolButton(this);
    back->setText(QStringLiteral("←"));
    back->setAutoRaise(true);
    back->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 20px; }").arg(AppColors::primaryText().name()));
    connect(back, &QToolButton::clicked, this, [] { NavigationService::back(); });
    auto *title = new QLabel(QStringLiteral("Create Roster"), this);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: %1;").arg(AppColors::primaryText().name()));
    bar->addWidget(back);
    bar->addWidget(title, 1);
    outer->addLayout(bar);

    auto *formHost = new QWidget(this);
    formHost->setMaximumWidth(560);
    auto *form = new QVBoxLayout(formHost);
    form->setContentsMargins(16, 16, 16, 16);
    form->setSpacing(6);
    // Each label adds 10 pixels of space above itself and is returned, so the catalogue and
    // force-entry labels can be retitled or hidden later.
    const auto label = [formHost, form](const QString &text) {
        auto *l = new QLabel(text, formHost);
        l->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::primaryText().name()));
        form->addSpacing(10);
        form->addWidget(l);
        return l;
    };
    label(QStringLiteral("Roster Name *"));
    _name = new QLineEdit(formHost);
    _name->setPlaceholderText(QStringLiteral("Enter your roster name"));
    form->addWidget(_name);
    label(QStringLiteral("Game System"));
    _gameSystem = new QComboBox(formHost);
    form->addWidget(_gameSystem);
    // The label starts with the catalogue term for no game system; fillForceEntries swaps in the
    // picked system's term.
    _catalogueLabel = label(GameProfiles::forSystemId(std::nullopt).catalogueTerm);
    auto *catalogueRow = new QHBoxLayout;
    _catalogue = new QComboBox(formHost);
    _favorite = new QToolButton(formHost);
    _favorite->setAutoRaise(true);
    catalogueRow->addWidget(_catalogue, 1);
    catalogueRow->addWidget(_favorite);
    form->addLayout(catalogueRow);
    // This covers user changes only; fillCatalogues blocks the box's signals while refilling and
    // then calls refreshFavoriteButton itself.
    connect(_catalogue, &QComboBox::currentIndexChanged, this, &CreateRosterScreen::refreshFavoriteButton);
    connect(_favorite, &QToolButton::clicked, this, [this] { toggleFavorite(_catalogue->currentData().toString()); });
    _forceEntryLabel = label(QStringLiteral("Force Entry"));
    _forceEntry = new QComboBox(formHost);
    form->addWidget(_forceEntry);
    label(QStringLiteral("Folder (Optional)"));
    _folder = new QComboBox(formHost);
    form->addWidget(_folder);
    form->addSpacing(32);
    _create = new QPushButton(QStringLiteral("Create Roster"), formHost);
    _create->setStyleSheet(QStringLiteral("QPushButton { background: #FFFAFA; color: black; padding: 16px 32px; "
                                          "font-size: 16px; font-weight: bold; border-radius: 6px; }"));
    form->addWidget(_create);
    form->addStretch(1);
    auto *centre = new QHBoxLayout;
    centre->addStretch(0);
    centre->addWidget(formHost, 1);
    centre->addStretch(0);
    outer->addLayout(centre, 1);

    // activated fires only on a user choice, not on setCurrentIndex from the fill methods, so
    // refilling the box never starts a reload.
    connect(_gameSystem, &QComboBox::activated, this, [this](int index) {
        detach(applyGameSystem(_gameSystem->itemData(index).toString()));
    });
    connect(_create, &QPushButton::clicked, this, [this] { detach(createAndForget(this)); });

    // A new id list first rebuilds the box, keeping the current choice, and then may auto-pick a
    // system.
    _systemsWorker = _controller.gameSystemIds.subscribe(this, [this](const QStringList &ids) {
        fillGameSystems();
        autoPickGameSystem(ids);
    });
    _cataloguesWorker = _controller.catalogueNames.subscribe(this, [this](const QStringList &) { fillCatalogues(); });
    _gameSystemWorker = _controller.gameSystemValue().subscribe(this, [this](const auto &) { fillForceEntries(); });
    // Favourites are read once here; after that, toggleFavorite keeps _favorites and the store in
    // step.
    if (PreferenceStore *store = Services::tryFind<PreferenceStore>()) {
        const QStringList favorites = store->get(Prefs::createRosterFavoriteCatalogues);
        _favorites = QSet<QString>(favorites.begin(), favorites.end());
    }
    _foldersWorker = _controller.folders().subscribe(this, [this](const auto &) { fillFolders(); });
    // Every box is filled from the controller's current values before the first show.
    fillGameSystems();
    fillCatalogues();
    fillForceEntries();
    fillFolders();
}

void CreateRosterScreen::fillFolders()
{
    // The current folder id is kept across the refill. If that folder is gone, findData gives -1
    // and std::max moves the box back to "None" at index 0.
    const QString current = _folder->currentData().toString();
    _folder->clear();
    _folder->addItem(QStringLiteral("None"), QString());
    for (const Folder &folder : _controller.folderRepo().currentFolders()) {
        // The entry whose id is Folder::kAllFolderId is skipped, so only other folders can be
        // picked.
        if (folder.id != QStringView(Folder::kAllFolderId))
            _folder->addItem(folder.name, folder.id);
    }
    _folder->setCurrentIndex(std::max(0, _folder->findData(current)));
}

bool CreateRosterScreen::isFavorite(const QString &catalogue) const
{
    return _favorites.contains(catalogue);
}

void CreateRosterScreen::toggleFavorite(const QString &catalogue)
{
    if (catalogue.isEmpty())
        return;
    // remove returns false when the name was absent, so one call flips membership: toggling "A"
    // twice adds and then removes it.
    if (!_favorites.remove(catalogue))
        _favorites.insert(catalogue);
    // The names are sorted before storing, so the stored list does not depend on QSet's order.
    QStringList names(_favorites.begin(), _favorites.end());
    names.sort();
    detach(storeFavorites(names));
    // Refilling moves the toggled catalogue into or out of the favourite group at the top and
    // updates its star.
    fillCatalogues();
}

void CreateRosterScreen::refreshFavoriteButton()
{
    const QString current = _catalogue->currentData().toString();
    const bool favorite = isFavorite(current);
    // With no catalogue picked, the current data is empty and the star is disabled.
    _favorite->setEnabled(!current.isEmpty());
    _favorite->setText(favorite ? QStringLiteral("★") : QStringLiteral("☆"));
    _favorite->setToolTip(favorite ? QStringLiteral("Remove from favorites") : QStringLiteral("Add to favorites"));
    _favorite->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 20px; }")
                                 .arg((favorite ? AppColors::accentColor() : AppColors::mutedText()).name()));
}

void CreateRosterScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // exchange sets _started and returns its old value, so only the first show goes on; start()
    // also sets the flag when it is called directly.
    if (std::exchange(_started, true))
        return;
    // The zero-delay timer runs start() from the event loop after the show event returns.
    QTimer::singleShot(0, this, [this] { detach(start()); });
}

QCoro::Task<> CreateRosterScreen::start()
{
    _started = true;
    // The screen can be destroyed while loadGameSystems is awaited. The controller is bound to a
    // local reference before the await, and self is checked after it.
    QPointer<CreateRosterScreen> self(this);
    AppController &controller = _controller;
    co_await controller.loadGameSystems();
    // Unchanged ids notify nobody, so the picks run here too.
    if (self)
        self->autoPickGameSystem(controller.gameSystemIds.value());
}

void CreateRosterScreen::autoPickGameSystem(const QStringList &ids)
{
    // Nothing is auto-picked once the box has a current item or a system has been applied, so a
    // choice already made is never replaced.
    if (_gameSystem->currentIndex() >= 0 || !_pickedSystem.isEmpty())
        return;
    const QString remembered = lastPick("gameSystem");
    // A single installed system is picked before the remembered one. With two or more systems, the
    // remembered id is used only if it is still installed; otherwise nothing is picked.
    if (ids.size() == 1)
        detach(applyGameSystem(ids.front()));
    else if (ids.contains(remembered))
        detach(applyGameSystem(remembered));
}

QCoro::Task<> CreateRosterScreen::applyGameSystem(QString id)
{
    QPointer<CreateRosterScreen> self(this);
    // An id missing from the box (-1) leaves the box unchanged but still loads that system.
    const int index = _gameSystem->findData(id);
    if (index >= 0)
        _gameSystem->setCurrentIndex(index);
    // The old catalogue and force entries are cleared at once, so they cannot be used with the new
    // system while it loads.
    _catalogue->clear();
    _forceEntry->clear();
    // This is set before the awaits, so the check after them can tell whether another pick came in
    // meanwhile. If A is picked and then B before A's load ends, A's continuation finds "B" and
    // returns without refilling.
    _pickedSystem = id;
    AppController &controller = _controller;
    try {
        co_await controller.selectGameSystem(id);
        co_await controller.loadCatalogues(id);
    } catch (const std::exception &) {
        co_return;
    }
    // A late answer for a system no longer picked changes nothing.
    if (!self || self->_pickedSystem != id)
        co_return;
    self->fillCatalogues();
    self->fillForceEntries();
}

QStringList CreateRosterScreen::offeredForceEntries(const QStringList &names, const QString &gameSystemId)
{
    QStringList result;
    for (const QString &name : names) {
        // The list ["Army Roster", "Boarding Action", "Crusade Force"] becomes ["Army Roster"] for
        // an id holding "KS", and ["Army Roster", "Crusade Force"] for any other id.
        if (name.contains(u"Boarding"))
            continue;
        if (gameSystemId.contains(u"KS") && name.contains(u"Crusade"))
            continue;
        result << name;
    }
    return result;
}

QStringList CreateRosterScreen::offeredCatalogues(const QStringList &names)
{
    QStringList result;
    for (const QString &name : names) {
        if (!name.contains(u"Library") && !name.contains(u"Unaligned") && !name.contains(u"Ynnari"))
            result << name;
    }
    // std::sort uses QString's operator<, which compares UTF-16 code units, so "Zeta" sorts before
    // "alpha".
    std::sort(result.begin(), result.end());
    return result;
}

void CreateRosterScreen::fillGameSystems()
{
    const QString current = _gameSystem->currentData().toString();
    _gameSystem->clear();
    for (const QString &id : _controller.gameSystemIds.value())
        _gameSystem->addItem(AppController::formatGameSystemName(id), id);
    // The previous id is picked again if it is still present. Otherwise findData gives -1 and the
    // box shows no choice, which lets autoPickGameSystem act.
    _gameSystem->setCurrentIndex(_gameSystem->findData(current));
}

void CreateRosterScreen::fillCatalogues()
{
    const QString current = _catalogue->currentData().toString();
    QStringList names = offeredCatalogues(_controller.catalogueNames.value());
    // stable_partition moves favourites to the front and keeps the alphabetical order inside each
    // group: [A, B, C] with C a favourite becomes [C, A, B].
    std::stable_partition(names.begin(), names.end(), [this](const QString &name) { return isFavorite(name); });
    // Signals are blocked so that clearing and refilling do not fire currentIndexChanged at each
    // step; the star is refreshed once at the end.
    _catalogue->blockSignals(true);
    _catalogue->clear();
    for (const QString &name : names)
        _catalogue->addItem(isFavorite(name) ? QStringLiteral("★  ") + name : name, name);
    int index = static_cast<int>(names.indexOf(current));
    // When the old pick is gone, a catalogue is picked only if exactly one name in the full list
    // holds neither "Library" nor "Unaligned". ["Core Library", "Faction A"] picks Faction A. If
    // that one name was dropped by offeredCatalogues, indexOf gives -1 and nothing is picked.
    if (index < 0) {
        const QStringList all = _controller.catalogueNames.value();
        const auto plain = [](const QString &n) { return !n.contains(u"Library") && !n.contains(u"Unaligned"); };
        if (std::count_if(all.begin(), all.end(), plain) == 1)
            index = static_cast<int>(names.indexOf(*std::find_if(all.begin(), all.end(), plain)));
    }
    _catalogue->setCurrentIndex(index);
    _catalogue->blockSignals(false);
    refreshFavoriteButton();
}

void CreateRosterScreen::selectCatalogue(const QString &name)
{
    _catalogue->setCurrentIndex(_catalogue->findData(name));
}

void CreateRosterScreen::fillForceEntries()
{
    // The previous choice is kept by text because force-entry items carry no data.
    const QString current = _forceEntry->currentText();
    _forceEntry->clear();
    const Shared<GameSystem> system = _controller.gameSystem().value();
    // With no game system loaded, the box stays empty.
    if (!system)
        return;
    QStringList names;
    for (const auto &entry : system->forceEntries)
        names << entry->name;
    const QString systemId = _gameSystem->currentData().toString();
    const GameProfile profile = GameProfiles::forSystemId(systemId);
    _catalogueLabel->setText(profile.catalogueTerm);
    // One force entry outside 40k is picked without asking.
    const bool ask = names.size() != 1 || profile.isWh40k();
    // The hidden box still holds a current item, and create() reads it. For example, a system
    // outside 40k with one entry hides the box and its label, and index 0 is picked below.
    _forceEntry->setVisible(ask);
    _forceEntryLabel->setVisible(ask);
    // The filter runs after the ask decision, so that decision counts all entries, including the
    // ones filtered out here.
    names = offeredForceEntries(names, systemId);
    _forceEntry->addItems(names);
    // The choices are tried in this order: the previous text, the only offered entry, the last
    // entry used, the first entry holding "Army Roster", and outside 40k the first entry. In 40k
    // with none of these, -1 leaves the box empty.
    int index = static_cast<int>(names.indexOf(current));
    if (index < 0 && names.size() == 1)
        index = 0;
    if (index < 0)
        index = static_cast<int>(names.indexOf(lastPick("forceEntry")));
    if (index < 0) {
        const auto army = std::find_if(names.begin(), names.end(), [](const QString &n) { return n.contains(u"Army Roster"); });
        if (army != names.end())
            index = static_cast<int>(army - names.begin());
        else if (!GameProfiles::forSystemId(systemId).isWh40k() && !names.isEmpty())
            index = 0;
    }
    _forceEntry->setCurrentIndex(index);
}

QCoro::Task<ArmyListPtr> CreateRosterScreen::create()
{
    // self guards the screen's widgets across the awaits, while the controller is bound by
    // reference and stays usable even if the screen goes.
    QPointer<CreateRosterScreen> self(this);
    AppController &controller = _controller;
    const QString name = _name->text();
    ArmyListPtr none;
    // The name validation runs before the empty-field check, so its message is shown for a bad
    // name.
    if (const auto error = AppController::getListNameValidationError(name)) {
        AppSnackbar::error(QStringLiteral("Invalid Name"), *error);
        co_return none;
    }
    const QString systemId = _gameSystem->currentData().toString();
    const QString catalogue = _catalogue->currentData().toString();
    const QString forceName = _forceEntry->currentText();
    // A name made only of spaces, or any empty box, stops here with one shared message.
    if (name.trimmed().isEmpty() || systemId.isEmpty() || catalogue.isEmpty() || forceName.isEmpty()) {
        AppSnackbar::error(QStringLiteral("Error"), QStringLiteral("Please fill in all fields"));
        co_return none;
    }
    // The button is disabled while creating so a second click cannot start another create; it is
    // re-enabled only on failure, because success navigates away.
    _isCreating = true;
    _create->setEnabled(false);
    _create->setText(QStringLiteral("Creating..."));
    ArmyListPtr list;
    try {
        co_await controller.loadGameSystem(systemId);
        co_await controller.loadCatalogue(systemId, catalogue);
        // A failed load is recorded, not raised: nothing is written for a catalogue that did not load.
        if (const std::optional<QString> failure = controller.catalogueLoadError())
            throw IoError(*failure);
        controller.populateSharedSelectionEntries(true);
        // The force entry is found by name in the loaded system. It stays null when no name
        // matches, and with duplicate names the last one wins.
        Shared<ForceEntry> forceEntry;
        if (const Shared<GameSystem> system = controller.gameSystem().value()) {
            for (const auto &entry : system->forceEntries) {
                if (entry->name == forceName)
                    forceEntry = entry;
            }
        }
        list = co_await controller.createRoster(name, systemId, catalogue, forceEntry);
        controller.loadArmyList(list);
        // The folder id is read after the roster exists and looked up again among the current
        // folders; a folder that has gone in the meantime is skipped.
        const QString folderId = _folder->currentData().toString();
        if (!folderId.isEmpty()) {
            std::optional<Folder> folder;
            for (const Folder &candidate : controller.folderRepo().currentFolders()) {
                if (candidate.id == folderId)
                    folder = candidate;
            }
            if (folder)
                co_await controller.moveArmyListToFolder(ArmyListMetadata::fromArmyList(*list), *folder);
        }
        // The last picks are saved only after success, as an object with "gameSystem" and
        // "forceEntry" keys, which lastPick reads back.
        detach(storeLastPicks(Json{{"gameSystem", systemId.toStdString()}, {"forceEntry", forceName.toStdString()}}));
    } catch (const std::exception &error) {
        if (self) {
            self->_isCreating = false;
            self->_create->setEnabled(true);
            self->_create->setText(QStringLiteral("Create Roster"));
        }
        AppSnackbar::error(QStringLiteral("Error"), QStringLiteral("Failed to create roster: ") + QString::fromUtf8(error.what()));
        co_return none;
    }
    // Navigation happens only after success and carries the new list as a QVariant.
    NavigationService::offAndToNamed(QVariant::fromValue(list));
    co_return list;
}

} // namespace kestrine
