/*
 * Runs the calculator screen's lifecycle and shared state. start fills the attacker from launch
 * arguments or a stored record, then loads modifier settings and stored targets, and only then
 * clears the loading flag and writes a fallback record. Modifier edits are saved after a debounce
 * timer, and remote preference changes to target keys trigger a delayed reload of the stored
 * targets. dispose cancels both timers, flushes any pending modifier save and clears the fallback
 * record. One process-wide pin slot holds a pinned weapon set; firingIsPinned and pinnedResult
 * compare against it and cache their answers.
 */
#include "calculator/mathhammer_screen_model.h"

#include "calculator/mathhammer_launcher.h"
#include "calculator/mathhammer_saved_data.h"
#include "calculator/mathhammer_target_store.h"

#include "app/app_controller.h"
#include "dice/mathhammer_target.h"
#include "foundation/background_task.h"
#include "foundation/clock.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/preference_store.h"
#include "foundation/secure_storage_service.h"
#include "foundation/services.h"

#include <QPointer>
#include <QTimer>

namespace kestrine {

namespace {

void debugLine(const QString &text)
{
    LoggingService::debug([text] { return text; });
}

// A function-local static, so there is one pin for the whole process, shared by every model. It
// stays set until setPin replaces it.
std::shared_ptr<MathhammerPin> &pinSlot()
{
    static std::shared_ptr<MathhammerPin> pin;
    return pin;
}

// A failed write is only logged, so callers never see it.
QCoro::Task<> writeModifierPreference(Json map)
{
    try {
        co_await PreferenceStore::to().set(Prefs::mathhammerModifiers, std::move(map));
        debugLine(QStringLiteral("Saved modifier settings to storage"));
    } catch (const std::exception &error) {
        debugLine(QStringLiteral("Error saving modifier settings: ") + QString::fromUtf8(error.what()));
    }
}

// The storage pointer must stay valid until the write finishes. Errors are logged at error level
// and not rethrown.
QCoro::Task<> saveRecord(SecureStorageService *storage, Json counts, Json selection, Json profiles)
{
    try {
        co_await storage->saveMathhammerData(std::move(counts), std::move(selection), std::move(profiles));
        debugLine(QStringLiteral("MathHammer: Data saved to storage for fallback"));
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error saving mathhammer data: "), error);
    }
}

QCoro::Task<> clearRecord(SecureStorageService *storage)
{
    try {
        co_await storage->clearMathhammerData();
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error clearing mathhammer data: "), error);
    }
}

// This save has no catch, so a failure reaches whatever runs the background task.
QCoro::Task<> saveMigratedTargets(std::vector<Json> targets)
{
    co_await MathhammerTargetStore::saveCustomTargets(targets);
}

// Only the shape of the arguments is logged, never their values. Invalid gives "null", a map with
// keys selection and weaponProfiles gives "{selection, weaponProfiles}", and anything else gives
// its type name.
QString argumentsText(const QVariant &arguments)
{
    if (!arguments.isValid())
        return QStringLiteral("null");
    if (arguments.typeId() == QMetaType::QVariantMap)
        return QStringLiteral("{") + arguments.toMap().keys().join(QStringLiteral(", ")) + QStringLiteral("}");
    return QString::fromUtf8(arguments.typeName());
}

} // namespace

MathhammerScreenModel::Environment MathhammerScreenModel::appEnvironment()
{
    Environment environment;
    // The controller is looked up on every call. Without one the rules are not 11e, and the
    // edition must both have the id "wh40k-11e" and be known.
    environment.is11eRules = [] {
        AppController *controller = Services::tryFind<AppController>();
        if (!controller)
            return false;
        const Edition edition = controller->activeEdition();
        return edition.id == u"wh40k-11e" && !edition.isUnknown;
    };
    environment.selectionCost = [](const Selection &selection) {
        AppController *controller = Services::tryFind<AppController>();
        // Without a controller every selection costs 0.
        return controller ? controller->calculateSelectionCost(selection) : 0;
    };
    environment.leadersFor = [](QString unitId) { return reference_picker::leadersFor(std::move(unitId)); };
    return environment;
}

// The empty placeholder selection keeps _selection non-null before start, so code that
// dereferences it, such as saveMathhammerDataToStorage, never meets a null pointer.
MathhammerScreenModel::MathhammerScreenModel(Environment environment, QObject *parent)
    : QObject(parent), _environment(std::move(environment)),
      _selection(std::make_shared<Selection>(QString(), QString(), QString(), 0))
{
    _remoteChanges = connect(&PreferenceStore::to(), &PreferenceStore::remoteChanges, this,
                             &MathhammerScreenModel::onRemotePreferenceChange);
}

MathhammerScreenModel::~MathhammerScreenModel()
{
    // dispose returns early after its first run, so an earlier explicit call is not repeated.
    dispose();
}

void MathhammerScreenModel::update()
{
    Q_EMIT changed();
}

// Start-up.

QCoro::Task<bool> MathhammerScreenModel::start(QVariant arguments)
{
    // Guards the resumptions after each await, since the screen may be torn down while loading.
    // Missing or null arguments restore from the stored record; anything else must parse as launch
    // arguments. Every failure path emits leaveRequested.
    QPointer<MathhammerScreenModel> self(this);
    try {
        debugLine(QStringLiteral("MATHHAMMER INITSTATE - Arguments: ") + argumentsText(arguments));
        if (!arguments.isValid() || arguments.isNull()) {
            const bool restored = co_await startFromRecord();
            if (!self || self->_disposed)
                co_return false;
            if (!restored) {
                Q_EMIT leaveRequested();
                co_return false;
            }
        } else if (!startFromArguments(arguments)) {
            Q_EMIT leaveRequested();
            co_return false;
        }

        // Without a member list the selection stands as its own single member.
        const SelectionList members = _hasMembers ? _members : SelectionList{_selection};
        _attackers.add(MathhammerAttacker(_selection,
                                          _openedFromOpponent ? MathhammerUnitSource::opponentList
                                                              : MathhammerUnitSource::ownList,
                                          _weaponProfiles, _profileCounts, members));
        // The profile list is read back from the attacker set, so later code sees the set's view
        // rather than the raw arguments.
        _openedUnits = _attackers.units();
        _weaponProfiles = _attackers.weaponProfiles();
        rebuildLoadout();
        if (_weaponProfiles.empty())
            LoggingService::warning(QStringLiteral("MathHammer: No weapon profiles provided"));
        debugLine(QStringLiteral("=== MATHHAMMER INIT ==="));
        debugLine(QStringLiteral("Selection: ") + _selection->name);
        debugLine(QStringLiteral("Weapon profiles count: ") + QString::number(_weaponProfiles.size()));

        // Modifier settings are loaded before targets, and the loading flag is cleared only after
        // both.
        co_await loadModifierSettings();
        co_await loadStoredTargets();
        if (!self || self->_disposed)
            co_return false;
        _isLoading = false;
        update();
        // Writes a fallback record so a later start with no arguments can restore this screen.
        saveMathhammerDataToStorage();
        co_return true;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("MathHammer: Error initializing: "), error);
        LoggingService::error(QStringLiteral("MathHammer: Arguments at error: ") + argumentsText(arguments));
    }
    // After an exception, leaving is requested only if the model still exists and is not disposed.
    if (self && !self->_disposed)
        Q_EMIT self->leaveRequested();
    co_return false;
}

QCoro::Task<bool> MathhammerScreenModel::startFromRecord()
{
    // Only the selection, weapon profiles and counts come back from the record. Members, the
    // opponent and the refill setting keep their defaults.
    LoggingService::warning(
        QStringLiteral("MathHammer: No arguments provided - attempting to load from persistent storage"));
    SecureStorageService *storage = Services::tryFind<SecureStorageService>();
    std::optional<Json> record;
    // With no storage service the record stays empty, and the start fails the same way as with no
    // record.
    if (storage)
        record = co_await storage->loadMathhammerData();
    if (!record) {
        LoggingService::error(QStringLiteral("MathHammer: No arguments and no persistent data, navigating back"));
        co_return false;
    }
    std::optional<MathhammerSavedData> data = MathhammerSavedData::fromRecord(*record);
    if (!data) {
        LoggingService::error(QStringLiteral("MathHammer: Invalid persistent data format, navigating back"));
        co_return false;
    }
    LoggingService::info(QStringLiteral("MathHammer: Loading data from persistent storage"));
    _selection = data->selection;
    _weaponProfiles = data->weaponProfiles;
    _profileCounts = data->profileCounts;
    LoggingService::info(QStringLiteral("MathHammer: Successfully loaded from persistent storage"));
    co_return true;
}

bool MathhammerScreenModel::startFromArguments(const QVariant &arguments)
{
    // A non-map argument throws. start catches the exception, logs it and requests leaving.
    if (arguments.typeId() != QMetaType::QVariantMap)
        throw FormatError(QStringLiteral("arguments are not a map"));
    const QVariantMap map = arguments.toMap();
    const std::optional<MathhammerLaunchArgs> args = MathhammerLaunchArgs::fromVariant(arguments);
    // When parsing fails, the log tells a missing selection apart from a selection that is present
    // but rejected.
    if (!args) {
        const auto selection = map.value(QStringLiteral("selection")).value<SelectionPtr>();
        if (!selection) {
            LoggingService::error(QStringLiteral("MathHammer: selection argument is null"));
            LoggingService::error(QStringLiteral("MathHammer: Available args keys: ")
                                  + map.keys().join(QStringLiteral(", ")));
        } else {
            LoggingService::error(QStringLiteral("MathHammer: selection.id is empty"));
            LoggingService::error(QStringLiteral("MathHammer: selection: ") + selection->name);
        }
        return false;
    }
    _selection = args->selection;
    _weaponProfiles = args->weaponProfiles;
    _profileCounts = args->profileCounts;
    _hasMembers = args->members.has_value();
    if (args->members)
        _members = *args->members;
    _openedFromOpponent = args->openedFromOpponent;
    _attackerCandidates = args->attackerCandidates;
    _otherList = args->otherList;
    _pinOpponentList = args->pinOpponentList;
    _opponentList = args->opponentList;
    _refillTargets = args->refillTargets;
    _gameSystemIdArgument = args->gameSystemId;
    // Only object entries become session targets; other values are dropped.
    for (const Json &target : args->sessionTargets) {
        if (target.is_object())
            _targets.sessionTargets.push_back(target);
    }
    return true;
}

QCoro::Task<> MathhammerScreenModel::loadModifierSettings()
{
    try {
        // The read is synchronous. On an exception the current modifiers are kept.
        const Json stored = PreferenceStore::to().get(Prefs::mathhammerModifiers);
        _modifiers = MathhammerModifiers::fromStoredMap(stored);
        debugLine(QStringLiteral("Loaded modifier settings from storage (batch operation)"));
    } catch (const std::exception &error) {
        debugLine(QStringLiteral("Error loading modifier settings: ") + QString::fromUtf8(error.what()));
    }
    co_return;
}

QCoro::Task<> MathhammerScreenModel::loadCustomTargetsData()
{
    try {
        auto [migrated, targets] = MathhammerTargetStore::loadCustomTargets();
        _targets.customTargets = targets;
        // Cached results from the previous list are discarded with it.
        clearCaches();
        _customTargetsLoaded = true;
        debugLine(QStringLiteral("Loaded ") + QString::number(targets.size())
                  + QStringLiteral(" custom targets from storage"));
        if (migrated && !targets.empty()) {
            debugLine(QStringLiteral("Migrated custom targets"));
            // Migrated data is written back in the background so loading does not wait for it.
            startInBackground(saveMigratedTargets(targets), QStringLiteral("MathHammer"));
        }
    } catch (const std::exception &error) {
        debugLine(QStringLiteral("Error loading custom targets data: ") + QString::fromUtf8(error.what()));
        // Even after a failure the data counts as loaded, so remote reloads are not blocked for
        // good.
        _targets.customTargets.clear();
        _customTargetsLoaded = true;
    }
    co_return;
}

QCoro::Task<> MathhammerScreenModel::loadStoredTargets()
{
    // Custom targets load first, then hidden defaults and the order.
    co_await loadCustomTargetsData();
    const QStringList hidden = MathhammerTargetStore::loadHiddenDefaults();
    _targets.hiddenTargets = QSet<QString>(hidden.begin(), hidden.end());
    _targets.targetOrder = MathhammerTargetStore::loadOrder();
}

QCoro::Task<> MathhammerScreenModel::reloadStoredTargets()
{
    QPointer<MathhammerScreenModel> self(this);
    try {
        co_await loadStoredTargets();
        // A failed reload is logged as non-fatal and leaves the current targets in place.
        if (self && !self->_disposed)
            self->update();
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("MathHammer: reloading targets failed (non-fatal): "), error);
    }
}

void MathhammerScreenModel::onRemotePreferenceChange(const QString &key)
{
    // Ignores keys the target store does not own. Each owned change restarts the timer, so three
    // quick changes cause one reload, one delay after the last.
    if (_disposed || !MathhammerTargetStore::owns(key))
        return;
    if (_remoteReloadTimer)
        _remoteReloadTimer->cancel();
    _remoteReloadTimer = clock().schedule(_environment.remoteReloadDelay, this, [this] {
        _remoteReloadTimer.reset();
        // No reload happens before the first load has finished or after disposal.
        if (_disposed || !_customTargetsLoaded)
            return;
        startInBackground(reloadStoredTargets(), QStringLiteral("MathHammer"));
    });
}

// Teardown and persistence.

void MathhammerScreenModel::dispose()
{
    // The flag makes dispose idempotent and stops timers, deferred saves and reloads that check
    // it.
    if (_disposed)
        return;
    _disposed = true;
    // A pending modifier save is written at once, so the last edit is not lost on teardown.
    if (_saveTimer) {
        _saveTimer->cancel();
        _saveTimer.reset();
        writeModifiers();
    }
    disconnect(_remoteChanges);
    if (_remoteReloadTimer)
        _remoteReloadTimer->cancel();
    // The fallback record is cleared, so a later start without arguments will not restore this
    // screen.
    if (SecureStorageService *storage = Services::tryFind<SecureStorageService>()) {
        startInBackground(clearRecord(storage), QStringLiteral("MathHammer"));
        debugLine(QStringLiteral("MathHammer: Cleared persistent data from storage"));
    }
}

void MathhammerScreenModel::scheduleModifierSave()
{
    debugLine(QStringLiteral("SAVE MODIFIER SETTINGS CALLED"));
    // Each call restarts the delay, so only the last edit of a burst is written.
    if (_saveTimer)
        _saveTimer->cancel();
    _saveTimer = clock().schedule(_environment.saveDelay, this, [this] {
        _saveTimer.reset();
        debugLine(QStringLiteral("SAVE MODIFIER SETTINGS TIMER EXECUTING"));
        writeModifiers();
    });
}

void MathhammerScreenModel::writeModifiers()
{
    try {
        // The modifiers are captured as a map now. Later edits need another call to be written.
        startInBackground(writeModifierPreference(_modifiers.toStoredMap()), QStringLiteral("MathHammer"));
    } catch (const std::exception &error) {
        debugLine(QStringLiteral("Error saving modifier settings: ") + QString::fromUtf8(error.what()));
    }
}

void MathhammerScreenModel::saveMathhammerDataToStorage()
{
    // Without a selection id or any weapon profile, no record is written.
    if (_selection->id.isEmpty() || _weaponProfiles.empty())
        return;
    Json selection;
    Json profiles = Json::array();
    Json counts;
    try {
        selection = MathhammerSavedData::selectionMap(*_selection, _attackers.title());
        for (const ProfilePtr &profile : _weaponProfiles)
            profiles.push_back(MathhammerSavedData::profileMap(*profile));
        counts = MathhammerSavedData::countsMap(_profileCounts);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error preparing mathhammer data for storage: "), error);
        return;
    }
    // The maps are built now but written on the next event-loop turn. The write is skipped if the
    // model has been disposed by then or storage is missing.
    QTimer::singleShot(0, this, [this, selection, profiles, counts] {
        SecureStorageService *storage = Services::tryFind<SecureStorageService>();
        if (_disposed || !storage)
            return;
        startInBackground(saveRecord(storage, counts, selection, profiles), QStringLiteral("MathHammer"));
    });
}

// Modifiers and weapon type.

void MathhammerScreenModel::setRanged(bool ranged)
{
    _isRanged = ranged;
    // The weapon lists are rebuilt before update(). The Monte Carlo refresh waits for the next
    // event-loop turn.
    rebuildWeaponLists();
    update();
    QTimer::singleShot(0, this, [this] { updateMonteCarloData(); });
}

void MathhammerScreenModel::changeModifiers(const std::function<void(MathhammerModifiers &)> &edit)
{
    // The edit is applied before the redraw, the debounced save and the Monte Carlo refresh, so
    // all three see the new values.
    edit(_modifiers);
    update();
    scheduleModifierSave();
    updateMonteCarloData();
}

void MathhammerScreenModel::setWithinRange(int inches)
{
    // Range is kept between 0 and 99, so 120 becomes 99 and -5 becomes 0.
    changeModifiers([inches](MathhammerModifiers &m) { m.withinRange = std::clamp(inches, 0, 99); });
}

QCoro::Task<> MathhammerScreenModel::resetModifiers()
{
    _modifiers = MathhammerModifiers();
    update();
    try {
        // An empty object is stored rather than the default values.
        co_await PreferenceStore::to().set(Prefs::mathhammerModifiers, Json::object());
        debugLine(QStringLiteral("Cleared modifier settings from storage"));
    } catch (const std::exception &error) {
        debugLine(QStringLiteral("Error clearing modifier settings: ") + QString::fromUtf8(error.what()));
    }
}

bool MathhammerScreenModel::is11eRules() const
{
    try {
        // Counts as false when there is no callback or the callback throws.
        return _environment.is11eRules && _environment.is11eRules();
    } catch (const std::exception &) {
        return false;
    }
}

int MathhammerScreenModel::effectiveIndirect() const
{
    // Indirect fire only has an effect under the 11e rules.
    return is11eRules() ? _modifiers.indirectFire : 0;
}

int MathhammerScreenModel::attackerPoints() const
{
    if (!_environment.selectionCost)
        return 0;
    int total = 0;
    // If any cost throws, the result is 0 rather than a partial sum.
    try {
        for (const MathhammerAttacker &unit : _attackers.units())
            total += _environment.selectionCost(*unit.selection());
    } catch (const std::exception &) {
        return 0;
    }
    return total;
}

// Targets.

std::vector<Json> MathhammerScreenModel::targetDefinitions() const
{
    return MathhammerTargetList::assemble(_targets, is11eRules());
}

std::vector<Json> MathhammerScreenModel::compositeTargets() const
{
    return MathhammerTargetList::compositeTargets(targetDefinitions());
}

bool MathhammerScreenModel::canAddTarget() const
{
    // The cap counts custom targets only; session and default targets do not count.
    return int(_targets.customTargets.size()) < MathhammerTargetList::kMaxCustomTargets;
}

bool MathhammerScreenModel::hasHiddenTargets() const
{
    return MathhammerTargetList::anyHidden(_targets);
}

bool MathhammerScreenModel::targetsChanged() const
{
    return MathhammerTargetList::changed(_targets);
}

void MathhammerScreenModel::reorderTargets(int oldIndex, int newIndex)
{
    // The indices refer to the full displayed list, session targets included.
    QStringList ids;
    for (const Json &target : targetDefinitions())
        ids.append(MathhammerTargetList::orderIdOf(target));
    if (oldIndex < 0 || oldIndex >= ids.size())
        return;
    // newIndex is a drop slot counted before removal. With [a,b,c,d,e], moving 1 to 4 becomes 3
    // and gives [a,c,d,b,e].
    if (newIndex > oldIndex)
        --newIndex;
    ids.move(oldIndex, std::clamp(newIndex, 0, int(ids.size()) - 1));
    QStringList order;
    // Session ids are left out of the stored order.
    for (const QString &id : ids) {
        if (!id.startsWith(u"session_"))
            order.append(id);
    }
    _targets.targetOrder = order;
    _skipSignatureCheck = true;
    startInBackground(MathhammerTargetStore::saveOrder(order), QStringLiteral("MathHammer"));
    update();
}

// Pinned comparison.

std::shared_ptr<MathhammerPin> MathhammerScreenModel::pin()
{
    return pinSlot();
}

void MathhammerScreenModel::setPin(std::shared_ptr<MathhammerPin> pin)
{
    pinSlot() = std::move(pin);
}

std::vector<PinnedWeapon> MathhammerScreenModel::bakedFiringWeapons() const
{
    const MathhammerFiring firing = computeFiring();
    std::vector<PinnedWeapon> weapons;
    // Each firing profile is paired with its edits baked in and its firing count.
    for (const ProfilePtr &profile : firingProfiles(firing))
        weapons.emplace_back(withEditsBaked(*profile), countFor(*profile, firing));
    return weapons;
}

bool MathhammerScreenModel::firingIsPinned()
{
    const std::shared_ptr<MathhammerPin> current = pinSlot();
    if (!current)
        return false;
    // The cached answer is reused until it is cleared. A frozen pin also compares the engine
    // configuration.
    if (_firingIsPinnedCache)
        return *_firingIsPinnedCache;
    const std::optional<MathhammerConfig> config =
        current->frozen() ? std::optional<MathhammerConfig>(engineConfig(true)) : std::nullopt;
    const bool same = current->sameAs(bakedFiringWeapons(), attackerPoints(), _modifiers.feelNoPain, config);
    _firingIsPinnedCache = same;
    return same;
}

std::optional<MathhammerPinnedResult> MathhammerScreenModel::pinnedResult(const Json &target)
{
    const std::shared_ptr<MathhammerPin> current = pinSlot();
    if (!current)
        return std::nullopt;
    // Results are cached per order id until the cache is cleared.
    const QString key = MathhammerTargetList::orderIdOf(target);
    if (const auto found = _pinnedCache.constFind(key); found != _pinnedCache.constEnd())
        return *found;
    // A frozen pin keeps its own configuration with the current target definitions. Otherwise the
    // current configuration is used with the pin's ranged setting.
    const MathhammerConfig config = current->frozen() ? current->config().withTargets(targetDefinitions())
                                                      : engineConfig(true, current->config().isRanged);
    const MathhammerEngine engine(config);
    std::vector<FiringWeapon> weapons;
    for (const auto &[profile, count] : current->weapons())
        weapons.emplace_back(profile, int(count));
    const std::vector<WeaponBreakdown> rows =
        breakdownsWith(target, weapons, engine, current->frozen() ? current->feelNoPain() : _modifiers.feelNoPain);
    MathhammerPinnedResult result;
    for (const WeaponBreakdown &row : rows) {
        result.kills += row.modelsKilled;
        result.damage += row.damage;
    }
    const std::optional<double> destroyed =
        MathhammerTarget::pointsDestroyed(target, MathhammerTarget::groupKillsOf(rows), result.kills);
    // The trade ratio is points destroyed over pinned points, only when those points are at least
    // 1; 120 destroyed against 80 points gives 1.5.
    if (destroyed && current->points() >= 1)
        result.trade = *destroyed / current->points();
    _pinnedCache.insert(key, result);
    return result;
}

} // namespace kestrine
