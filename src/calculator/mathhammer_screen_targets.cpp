// Target list management, the pinned loadout and the firing order of the calculator screen model.
#include "calculator/mathhammer_screen_model.h"

#include "calculator/mathhammer_target_store.h"

#include "dice/mathhammer_engine.h"
#include "foundation/background_task.h"
#include "foundation/logging_service.h"

namespace kestrine {

namespace {

// Takes the list by value, so the coroutine owns its copy while it waits on the store. A failed
// write is only logged at debug level: the caller goes on and the in-memory targets stay as they
// are.
QCoro::Task<> saveCustom(std::vector<Json> targets)
{
    try {
        co_await MathhammerTargetStore::saveCustomTargets(targets);
    } catch (const std::exception &error) {
        const QString text = QStringLiteral("Error saving custom targets data: ") + QString::fromUtf8(error.what());
        LoggingService::debug([text] { return text; });
    }
}

// QSet iteration order is unspecified, so the names are sorted to give the stored list a fixed
// order. For example, {"B", "A"} is saved as ["A", "B"].
QStringList sortedHidden(const QSet<QString> &hidden)
{
    QStringList names(hidden.begin(), hidden.end());
    names.sort();
    return names;
}

} // namespace

// Each flag starts its own background write, and none of them is awaited. The order is written
// only when one exists, so a cleared order never overwrites the stored one here; resetTargets
// writes the empty order itself.
void MathhammerScreenModel::saveTargetSettings(bool custom, bool hidden, bool order)
{
    if (custom)
        startInBackground(saveCustom(_targets.customTargets), QStringLiteral("MathHammer"));
    if (hidden)
        startInBackground(MathhammerTargetStore::saveHiddenDefaults(sortedHidden(_targets.hiddenTargets)),
                          QStringLiteral("MathHammer"));
    if (order && _targets.targetOrder)
        startInBackground(MathhammerTargetStore::saveOrder(*_targets.targetOrder), QStringLiteral("MathHammer"));
}

void MathhammerScreenModel::hideTarget(const Json &target)
{
    // Session targets are removed outright, not hidden, matching the display map's "_sessionId"
    // against each entry's "id". Nothing is saved for them, and pruneReversedSets runs after the
    // removal.
    if (jsonBool(target, "isSession")) {
        const QString id = jsonString(target, "_sessionId");
        std::erase_if(_targets.sessionTargets, [&id](const Json &entry) { return jsonString(entry, "id") == id; });
        pruneReversedSets();
        update();
        return;
    }
    if (jsonBool(target, "isCustom")) {
        const auto index = target.find("customIndex");
        // A missing or non-numeric "customIndex" falls back to 0, and an index outside the list
        // changes nothing. The flag is flipped on the stored entry, so a second call shows the
        // target again.
        const std::int64_t i = index != target.end() && index->is_number() ? jsonToInt64(*index) : 0;
        if (i >= 0 && std::size_t(i) < _targets.customTargets.size()) {
            Json &stored = _targets.customTargets[std::size_t(i)];
            stored["hidden"] = !jsonBool(stored, "hidden");
        }
    } else {
        const QString name = jsonString(target, "name");
        // QSet::remove reports whether the name was there, so one call toggles it. Hiding is by
        // name, so standard targets that share a name hide and show together.
        if (!_targets.hiddenTargets.remove(name))
            _targets.hiddenTargets.insert(name);
    }
    update();
    saveTargetSettings(true, true, false);
}

void MathhammerScreenModel::unhideAllTargets()
{
    // Entries that are not objects are skipped and left unchanged.
    _targets.hiddenTargets.clear();
    for (Json &target : _targets.customTargets) {
        if (target.is_object())
            target["hidden"] = false;
    }
    update();
    saveTargetSettings(true, true, false);
}

QCoro::Task<> MathhammerScreenModel::resetTargets()
{
    // The reverse sets are cleared together with the session targets.
    _targets.customTargets.clear();
    _targets.sessionTargets.clear();
    _reverseSets.clear();
    _targets.hiddenTargets.clear();
    _targets.targetOrder.reset();
    clearCaches();
    update();
    // Unlike saveTargetSettings, the three writes run in sequence and are awaited. Only the custom
    // write catches its errors. The empty order is written explicitly, since saveTargetSettings
    // skips an absent order.
    std::vector<Json> none;
    co_await saveCustom(none);
    co_await MathhammerTargetStore::saveHiddenDefaults({});
    co_await MathhammerTargetStore::saveOrder({});
}

void MathhammerScreenModel::setCountOverride(const QString &profileKey, std::optional<int> count)
{
    // Negative counts clamp to 0 (for example, -3 is stored as 0); no value removes the override.
    if (count)
        _countOverrides.insert(profileKey, std::max(0, *count));
    else
        _countOverrides.remove(profileKey);
    update();
    updateMonteCarloData();
}

void MathhammerScreenModel::setWeaponExcluded(const QString &profileKey, bool excluded)
{
    if (excluded)
        _excludedWeapons.insert(profileKey);
    else
        _excludedWeapons.remove(profileKey);
    update();
    updateMonteCarloData();
}

void MathhammerScreenModel::setVariantChoice(int group, int choice)
{
    // The choice is stored as given; chosenVariant checks its range when reading.
    _variantChoice.insert(group, choice);
    update();
    updateMonteCarloData();
}

void MathhammerScreenModel::setModelsLeft(const QString &groupId, std::optional<int> models)
{
    if (models)
        _modelsLeft.insert(groupId, std::max(0, *models));
    else
        _modelsLeft.remove(groupId);
    update();
    updateMonteCarloData();
}

void MathhammerScreenModel::setFirePistols(bool firePistols)
{
    _firePistols = firePistols;
    update();
    updateMonteCarloData();
}

void MathhammerScreenModel::setCharacteristicEdit(const QString &profileKey, const QString &characteristic,
                                                  std::optional<QString> value)
{
    // Same "<profile key>::<name>" form that editKey builds for reading.
    const QString key = profileKey + QStringLiteral("::") + characteristic;
    if (value)
        _characteristicEdits.insert(key, *value);
    else
        _characteristicEdits.remove(key);
    update();
    updateMonteCarloData();
}

void MathhammerScreenModel::setAddedKeywords(const QString &profileKey, QStringList keywords)
{
    if (keywords.isEmpty())
        _addedKeywords.remove(profileKey);
    else
        _addedKeywords.insert(profileKey, std::move(keywords));
    update();
    updateMonteCarloData();
}

void MathhammerScreenModel::removeAttacker(const QString &selectionId)
{
    // The attackers are applied again only when a unit was actually removed.
    if (_attackers.remove(selectionId))
        applyAttackers();
}

void MathhammerScreenModel::pinLoadout()
{
    // The pin is a snapshot: unit names, Feel No Pain, the baked config, points and the baked
    // weapons. Later edits on this screen therefore compare against it.
    QStringList names;
    for (const MathhammerAttacker &unit : _attackers.units())
        names.append(unit.selection()->name);
    setPin(std::make_shared<MathhammerPin>(_modifiers.feelNoPain, engineConfig(true), attackerPoints(), names,
                                           bakedFiringWeapons()));
    _pinnedCache.clear();
    _firingIsPinnedCache.reset();
    update();
    Q_EMIT notice(QStringLiteral("Loadout pinned"),
                  QStringLiteral("Change anything here, or the unit in the list builder, to see how each result compares."));
}

void MathhammerScreenModel::unpinLoadout()
{
    setPin(nullptr);
    _pinnedCache.clear();
    _firingIsPinnedCache.reset();
    update();
}

void MathhammerScreenModel::togglePinFrozen()
{
    // Without a pin, there is nothing to freeze and nothing changes.
    const std::shared_ptr<MathhammerPin> current = pin();
    if (!current)
        return;
    current->setFrozen(!current->frozen());
    _pinnedCache.clear();
    _firingIsPinnedCache.reset();
    update();
}

void MathhammerScreenModel::setFiringOrder(std::optional<QStringList> order)
{
    // An empty list means the automatic order, just like no list, so both are stored as none.
    _firingOrder = order && !order->isEmpty() ? order : std::nullopt;
    clearCaches();
    update();
    updateMonteCarloData();
}

std::vector<std::pair<QString, QString>> MathhammerScreenModel::firingOrderEntries(const Json &target) const
{
    // The keys are taken from the table order, so repeated names get distinct keys before the
    // composite reorders the weapons.
    const std::vector<FiringWeapon> weapons = currentFiringWeapons();
    QStringList names;
    for (const auto &[profile, count] : weapons)
        names.append(profile->name);
    const QStringList keys = MathhammerComposite::occurrenceKeys(names);
    const MathhammerEngine engine(engineConfig());
    const MathhammerComposite composite(engine);
    const std::vector<FiringWeapon> ordered = composite.order(weapons, target, _firingOrder);
    // Pair each fired weapon with the key of its position in table order.
    std::vector<bool> used(weapons.size(), false);
    std::vector<std::pair<QString, QString>> entries;
    // Weapons are matched by pointer equality, and used[] sends repeats to successive positions.
    // For table [A, B, A] fired as [A, A, B], the first A gets key 0, the second key 2 and B key
    // 1. A fired weapon that is not in the table gets no entry.
    for (const auto &[profile, count] : ordered) {
        for (std::size_t i = 0; i < weapons.size(); ++i) {
            if (!used[i] && weapons[i].first == profile) {
                used[i] = true;
                entries.emplace_back(keys[qsizetype(i)], profile->name);
                break;
            }
        }
    }
    return entries;
}

QStringList MathhammerScreenModel::firingOrderNames(const Json &target) const
{
    // Only the names are kept, in firing order.
    QStringList names;
    for (const auto &[key, name] : firingOrderEntries(target))
        names.append(name);
    return names;
}

} // namespace kestrine
