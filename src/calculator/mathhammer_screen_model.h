#pragma once

#include "calculator/mathhammer_attackers.h"
#include "calculator/mathhammer_launcher.h"
#include "calculator/mathhammer_loadout.h"
#include "calculator/mathhammer_modifiers.h"
#include "calculator/mathhammer_pin.h"
#include "calculator/mathhammer_launcher.h"
#include "calculator/mathhammer_reference_picker.h"
#include "calculator/mathhammer_target_list.h"
#include "calculator/mathhammer_unit_pick.h"

#include "dice/mathhammer_composite.h"
#include "dice/simulation_models.h"
#include "dice/weapon_breakdown.h"
#include "foundation/json.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class ClockTimerHandle;
class ReferencePickerView;

// The pinned loadout's results against one target.
struct MathhammerPinnedResult final
{
    double damage = 0.0;
    double kills = 0.0;
    std::optional<double> trade;
};

// What the simulation view is given. Every preparation makes a new value, so a view tells a change
// by the pointer; the weapons carry their unedited keys by position.
struct MathhammerSimulationInputs final
{
    Json target;
    bool isRanged = true;
    QString attackerTitle;
    QHash<QString, QString> characteristicEdits;
    std::shared_ptr<const MonteCarloParameters> parameters;
};

// The calculator screen's state and operations, without any view. Every change emits changed();
// the views rebuild from the model and keep nothing. UI thread only.
class MathhammerScreenModel final : public QObject
{
    Q_OBJECT

public:
    // What the model asks of the application; tests give their own.
    struct Environment
    {
        std::function<bool()> is11eRules;
        std::function<int(const Selection &)> selectionCost;
        std::chrono::milliseconds saveDelay{500};
        std::chrono::milliseconds remoteReloadDelay{200};
        // The reference leaders that can lead a reference unit.
        std::function<QCoro::Task<QList<MathhammerLeaderEntry>>(QString unitId)> leadersFor;
    };
    [[nodiscard]] static Environment appEnvironment();

    explicit MathhammerScreenModel(Environment environment = appEnvironment(), QObject *parent = nullptr);
    ~MathhammerScreenModel() override;

    // Fills the state from route arguments, or without them from the saved calculator data. False
    // (after leaveRequested) when the screen has to leave; also false when the model went away.
    QCoro::Task<bool> start(QVariant arguments);
    // Writes a pending modifier save at once, stops the timers and deletes the saved data.
    void dispose();

    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] bool isDisposed() const { return _disposed; }
    [[nodiscard]] const SelectionPtr &selection() const { return _selection; }
    [[nodiscard]] const MathhammerAttackers &attackers() const { return _attackers; }
    [[nodiscard]] const ProfileList &weaponProfiles() const { return _weaponProfiles; }
    [[nodiscard]] const ProfileCounts &profileCounts() const { return _profileCounts; }
    [[nodiscard]] const MathhammerLoadout &loadout() const { return _loadout; }
    [[nodiscard]] QString title() const { return _attackers.title(); }
    [[nodiscard]] int attackerPoints() const;
    // Never removes the last attacking unit.
    void removeAttacker(const QString &selectionId);

    // Attacking units: every change ends in applyAttackers.
    [[nodiscard]] bool canAddAttacker() const { return _attackers.length() < MathhammerAttackers::kMaxUnits; }
    // False (nothing changes) with five units or a selection that attacks already.
    bool addAttacker(const MathhammerAttacker &attacker);
    void applyAttackers();
    // Who carries each weapon (profile key to text), with the unit's name when several attack.
    [[nodiscard]] const QHash<QString, QString> &bearerLabels() const { return _bearerLabels; }
    [[nodiscard]] std::optional<QString> gameSystemId() const;
    [[nodiscard]] std::vector<MathhammerAttacker> openedSideUnits() const;
    [[nodiscard]] std::vector<MathhammerAttacker> ownUnits();
    QCoro::Task<> ensureOpponentUnits();
    // The picker's sections, the attacking side first (last for a target pick); attacker picks
    // leave out the units that attack and those without weapons. Call after ensureOpponentUnits.
    [[nodiscard]] std::vector<MathhammerUnitSection> unitSections(bool forTarget);
    [[nodiscard]] int selectionCost(const Selection &selection) const;
    // The unit source map of an attacking unit, and the unit of such a map (none when it is gone
    // or the model went away meanwhile).
    [[nodiscard]] Json sourceOf(const MathhammerAttacker &attacker) const;
    QCoro::Task<std::optional<MathhammerAttacker>> unitFromSource(Json source, std::shared_ptr<ReferencePickerView> view);
    [[nodiscard]] bool is11eRules() const;

    // Weapon type.
    [[nodiscard]] bool isRanged() const { return _isRanged; }
    void setRanged(bool ranged);

    // Modifiers: every change is one state update, a debounced save and a simulation refresh.
    [[nodiscard]] const MathhammerModifiers &modifiers() const { return _modifiers; }
    void changeModifiers(const std::function<void(MathhammerModifiers &)> &edit);
    void setWithinRange(int inches);
    // Every modifier back to its initial value, then the stored map is emptied.
    QCoro::Task<> resetModifiers();
    [[nodiscard]] int effectiveIndirect() const;
    [[nodiscard]] bool precisionRelevant() const;

    // Targets.
    [[nodiscard]] const MathhammerTargetInputs &targetInputs() const { return _targets; }
    [[nodiscard]] std::vector<Json> targetDefinitions() const;
    [[nodiscard]] std::vector<Json> compositeTargets() const;
    [[nodiscard]] bool canAddTarget() const;
    [[nodiscard]] bool hasHiddenTargets() const;
    [[nodiscard]] bool targetsChanged() const;
    // Moves a shown target (list indexes, the new one counting the moved target in its old place)
    // and keeps the result caches.
    void reorderTargets(int oldIndex, int newIndex);
    // Removes a session target; hides or shows again a standard or custom one.
    void hideTarget(const Json &target);
    void unhideAllTargets();
    // Drops the custom and session targets, the hidden names and the order (after the user agreed).
    QCoro::Task<> resetTargets();

    // Custom and unit targets; every change is saved to the target store at once.
    // A fresh custom target at the end (its index), none at the limit.
    std::optional<int> addNewCustomTarget();
    // A unit target at the end (its index) once saved; none at the limit or when the model went away.
    QCoro::Task<std::optional<int>> addUnitTarget(Json target);
    // The index of the custom target with that id; a target without an id keeps its index.
    [[nodiscard]] std::optional<int> currentCustomIndex(const QString &id, int index) const;
    // Puts the editor's map in place of the custom target (found again by id); false when it is gone.
    QCoro::Task<bool> storeEditedTarget(int index, QString id, Json edited);
    // Removes the custom target (found again by id) after the user agreed; false when it is gone.
    QCoro::Task<bool> deleteCustomTarget(int index, QString id);
    // Whether "Add leader" is offered; the first ask for a reference unit starts its look-up.
    [[nodiscard]] bool canAddLeader(const Json &target);
    // The unit target of the display map with the picked leader attached.
    QCoro::Task<> attachLeader(Json target, MathhammerLeaderPick pick);

    // Reversal: the target's unit attacks and the attacking units become targets; reversing one of
    // them brings the whole former group back. The resolver turns a unit source map into a unit.
    using UnitResolver = std::function<QCoro::Task<std::optional<MathhammerAttacker>>(Json source)>;
    QCoro::Task<> reverseTarget(Json target, UnitResolver resolve);
    [[nodiscard]] QStringList reverseSetIds() const;

    // Computation.
    [[nodiscard]] MathhammerConfig engineConfig(bool baked = false, std::optional<bool> ranged = std::nullopt) const;
    [[nodiscard]] std::function<bool(const QString &)> inPlayPredicate() const;
    [[nodiscard]] bool weaponFiresUnderIndirect(const Profile &profile) const;
    [[nodiscard]] MathhammerFiring computeFiring() const;
    [[nodiscard]] int countFor(const Profile &profile, const MathhammerFiring &firing) const;
    [[nodiscard]] QHash<QString, int> firingCountsMap(const MathhammerFiring &firing) const;
    [[nodiscard]] ProfileList firingProfiles(const MathhammerFiring &firing) const;
    [[nodiscard]] std::vector<FiringWeapon> currentFiringWeapons() const;
    [[nodiscard]] ProfilePtr withEditsBaked(const Profile &profile) const;
    // Cached per order id while the inputs signature holds.
    [[nodiscard]] std::vector<WeaponBreakdown> breakdownsFor(const Json &target);
    // Explicit weapons, engine and Feel No Pain; bypasses the cache.
    [[nodiscard]] std::vector<WeaponBreakdown> breakdownsWith(const Json &target, std::vector<FiringWeapon> weapons,
                                                              const MathhammerEngine &engine, int feelNoPain) const;
    [[nodiscard]] QString inputsSignature() const;
    // Run at the start of every build: drops both caches when the signature moved.
    void checkSignature();
    [[nodiscard]] std::optional<double> pointsKilledPerPoint(double kills, const Json &target);
    [[nodiscard]] bool isCached(const QString &orderId) const { return _breakdownCache.contains(orderId); }

    // Weapon choices: each is one state update and a simulation refresh; the signature drops the
    // cached results.
    void setCountOverride(const QString &profileKey, std::optional<int> count);
    void setWeaponExcluded(const QString &profileKey, bool excluded);
    void setVariantChoice(int group, int choice);
    void setModelsLeft(const QString &groupId, std::optional<int> models);
    void setFirePistols(bool firePistols);
    void setCharacteristicEdit(const QString &profileKey, const QString &characteristic, std::optional<QString> value);
    void setAddedKeywords(const QString &profileKey, QStringList keywords);
    void setWeaponsExcluded(const QStringList &profileKeys, bool excluded);
    [[nodiscard]] const QHash<QString, int> &modelsLeft() const { return _modelsLeft; }
    [[nodiscard]] const QHash<QString, int> &countOverrides() const { return _countOverrides; }
    [[nodiscard]] bool firePistols() const { return _firePistols; }
    [[nodiscard]] const QSet<QString> &excludedWeapons() const { return _excludedWeapons; }
    // The chosen profile of a multi-profile entry; 0 when unset or beyond the entry.
    [[nodiscard]] int chosenVariant(int group) const;
    [[nodiscard]] bool hasPistolChoice() const;

    // Characteristic edits, keyed "<profile key>::<name>".
    [[nodiscard]] const QHash<QString, QString> &characteristicEdits() const { return _characteristicEdits; }
    [[nodiscard]] QString characteristicValue(const Profile &profile, const QString &name) const;
    [[nodiscard]] bool isCharacteristicModified(const Profile &profile, const QString &name) const;
    // Stores an accepted value in its stored form; the printed value removes the edit.
    void saveCharacteristicEdit(const Profile &profile, const QString &name, const QString &value);

    // Keywords added to weapons, in the order added.
    [[nodiscard]] const QHash<QString, QStringList> &addedKeywords() const { return _addedKeywords; }
    // Adds the keyword unless an equal one (after normalising) is there.
    void addKeyword(const Profile &profile, const QString &keyword);
    // Removes the first entry equal to the keyword.
    void removeKeyword(const Profile &profile, const QString &keyword);
    // The printed keywords of a weapon, and its added ones that none of them equals.
    [[nodiscard]] QStringList printedKeywords(const Profile &profile) const;
    [[nodiscard]] QStringList shownAddedKeywords(const Profile &profile) const;

    // Weapons of the shown type: multi-profile weapons and the others.
    [[nodiscard]] const std::vector<ProfileList> &profileGroups() const { return _profileGroups; }
    [[nodiscard]] const ProfileList &singleProfiles() const { return _singleProfiles; }

    // Pinned comparison.
    [[nodiscard]] static std::shared_ptr<MathhammerPin> pin();
    static void setPin(std::shared_ptr<MathhammerPin> pin);
    void pinLoadout();
    void unpinLoadout();
    void togglePinFrozen();

    // Firing order against targets of several model groups: occurrence keys and weapon names in
    // the order the weapons fire; none is the automatic order.
    [[nodiscard]] const std::optional<QStringList> &firingOrder() const { return _firingOrder; }
    void setFiringOrder(std::optional<QStringList> order);
    [[nodiscard]] std::vector<std::pair<QString, QString>> firingOrderEntries(const Json &target) const;
    [[nodiscard]] QStringList firingOrderNames(const Json &target) const;
    [[nodiscard]] bool firingIsPinned();
    [[nodiscard]] std::optional<MathhammerPinnedResult> pinnedResult(const Json &target);
    [[nodiscard]] std::vector<PinnedWeapon> bakedFiringWeapons() const;

    // Simulation hand-off. Opening fails (false) when no weapon of the shown type can be simulated.
    [[nodiscard]] const std::optional<Json> &monteCarloTarget() const { return _monteCarloTarget; }
    [[nodiscard]] const std::optional<MathhammerSimulationInputs> &simulationInputs() const { return _simulation; }
    bool openMonteCarlo(const Json &target);
    void closeMonteCarlo();
    void updateMonteCarloData();
    [[nodiscard]] bool canSimulate(const Profile &profile) const;

    // The stored-target reload after a remote change of one of the store's keys.
    void onRemotePreferenceChange(const QString &key);

Q_SIGNALS:
    void changed();
    void leaveRequested();
    void message(const QString &text);
    void notice(const QString &title, const QString &text);

private:
    void update();
    void rebuildLoadout();
    void rebuildWeaponLists();
    void clearCaches();
    void scheduleModifierSave();
    void writeModifiers();
    void saveMathhammerDataToStorage();
    void saveTargetSettings(bool custom, bool hidden, bool order);
    void pruneReversedSets();
    [[nodiscard]] std::optional<std::size_t> reverseSetFor(const Json &target) const;
    void completeReversal(const Json &target, std::optional<std::size_t> set, std::vector<MathhammerAttacker> incoming);
    QCoro::Task<> loadModifierSettings();
    QCoro::Task<> loadCustomTargetsData();
    QCoro::Task<> loadStoredTargets();
    QCoro::Task<> reloadStoredTargets();
    [[nodiscard]] QCoro::Task<bool> startFromRecord();
    [[nodiscard]] bool startFromArguments(const QVariant &arguments);
    [[nodiscard]] std::vector<WeaponBreakdown> singleGroupBreakdowns(const Json &target,
        const std::vector<FiringWeapon> &weapons, const MathhammerEngine &engine, int feelNoPain) const;

    Environment _environment;
    bool _isLoading = true;
    bool _disposed = false;
    bool _isRanged = true;
    SelectionPtr _selection;
    ProfileList _weaponProfiles;
    ProfileCounts _profileCounts;
    MathhammerAttackers _attackers;
    std::vector<MathhammerAttacker> _openedUnits;
    MathhammerLoadout _loadout;
    SelectionList _members;
    bool _hasMembers = false;
    bool _openedFromOpponent = false;
    AttackerCandidates _attackerCandidates;
    ArmyListPtr _otherList;
    bool _pinOpponentList = false;
    ArmyListPtr _opponentList;
    std::optional<QString> _gameSystemIdArgument;
    std::optional<std::vector<MathhammerAttacker>> _ownListUnits;
    std::optional<std::vector<MathhammerAttacker>> _opponentUnits;
    std::optional<QString> _opponentListName;
    QHash<QString, QString> _bearerLabels;
    MathhammerModifiers _modifiers;

    // Weapon choices, filled by the weapon table.
    QHash<QString, int> _modelsLeft;
    QHash<QString, int> _countOverrides;
    bool _firePistols = false;
    std::vector<ProfileList> _profileGroups;
    ProfileList _singleProfiles;
    QHash<int, int> _variantChoice;
    QSet<QString> _excludedWeapons;
    QHash<QString, QString> _characteristicEdits;
    QHash<QString, QStringList> _addedKeywords;
    std::optional<QStringList> _firingOrder;

    MathhammerTargetInputs _targets;
    bool _customTargetsLoaded = false;
    // Reverse sets in the order they were recorded: set id and the units swapped out.
    std::vector<std::pair<QString, std::vector<MathhammerAttacker>>> _reverseSets;
    QHash<QString, bool> _leaderAvailability;
    RefillTargets _refillTargets;

    QHash<QString, std::vector<WeaponBreakdown>> _breakdownCache;
    QHash<QString, MathhammerPinnedResult> _pinnedCache;
    std::optional<bool> _firingIsPinnedCache;
    std::optional<QString> _breakdownSignature;
    bool _skipSignatureCheck = false;

    std::optional<Json> _monteCarloTarget;
    std::optional<MathhammerSimulationInputs> _simulation;

    std::shared_ptr<ClockTimerHandle> _saveTimer;
    std::shared_ptr<ClockTimerHandle> _remoteReloadTimer;
    QMetaObject::Connection _remoteChanges;
};

} // namespace kestrine
