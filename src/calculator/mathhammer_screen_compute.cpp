// The damage computation and the simulation hand-off of the calculator screen model.
#include "calculator/mathhammer_screen_model.h"

#include "calculator/mathhammer_weapon_names.h"

#include "dice/mathhammer_engine.h"
#include "dice/mathhammer_target.h"
#include "rules/engine/profile_key.h"
#include "rules/engine/weapon_bearers.h"

#include <QSet>

#include <algorithm>

namespace kestrine {

namespace {

// Builds a JSON object from any map with key() iteration and value(key) lookup. The keys are
// gathered and sorted first, so entries go in the same order whatever order the map iterates in.
// Two maps with equal contents therefore serialize to the same text in inputsSignature.
template <typename Map> Json sortedObject(const Map &map)
{
    QStringList keys;
    for (auto it = map.begin(); it != map.end(); ++it)
        keys.append(it.key());
    keys.sort();
    Json object = Json::object();
    for (const QString &key : keys)
        object[key.toStdString()] = map.value(key);
    return object;
}

// Sorts the outer keys but keeps each keyword list in its stored order. Two hashes holding the
// same keywords in a different order therefore give different JSON.
Json keywordsObject(const QHash<QString, QStringList> &keywords)
{
    QStringList keys = keywords.keys();
    keys.sort();
    Json object = Json::object();
    for (const QString &key : keys) {
        Json list = Json::array();
        for (const QString &keyword : keywords.value(key))
            list.push_back(keyword);
        object[key.toStdString()] = list;
    }
    return object;
}

// Returns the fallback when the key is absent or holds a non-number. For example, a "save" stored
// as the string "3" yields the fallback, not 3. Numbers go through jsonToInt64 and are then
// narrowed to int.
int intMember(const Json &target, const char *key, int fallback = 0)
{
    const auto it = target.find(key);
    if (it == target.end() || !it->is_number())
        return fallback;
    return int(jsonToInt64(*it));
}

// Only a JSON string is used; a number or null under the key yields the fallback text.
QString textMember(const Json &target, const char *key, const QString &fallback)
{
    const auto it = target.find(key);
    return it != target.end() && it->is_string() ? it->get<QString>() : fallback;
}

// A missing or non-array "keywords" member gives an empty list. Non-string entries are kept as
// their JSON dump, so the number 5 becomes "5" rather than being dropped.
QStringList keywordsOf(const Json &target)
{
    QStringList keywords;
    const auto it = target.find("keywords");
    if (it == target.end() || !it->is_array())
        return keywords;
    for (const Json &keyword : *it)
        keywords.append(keyword.is_string() ? keyword.get<QString>() : QString::fromStdString(keyword.dump()));
    return keywords;
}

// True if any Range characteristic has a value other than "Melee". A profile with no Range
// characteristic at all gives false, so it is never simulated in ranged mode.
bool hasRangeOtherThanMelee(const Profile &profile)
{
    return std::any_of(profile.characteristics.begin(), profile.characteristics.end(), [](const Characteristic &c) {
        return c.name == u"Range" && c.value != u"Melee";
    });
}

// Looks only at the first Range characteristic, and treats a profile with no Range as melee. Such
// a profile is therefore simulated in melee mode.
bool isMeleeForSimulation(const Profile &profile)
{
    const auto range = std::find_if(profile.characteristics.begin(), profile.characteristics.end(),
                                    [](const Characteristic &c) { return c.name == u"Range"; });
    return range == profile.characteristics.end() || range->value == u"Melee";
}

} // namespace

// Rebuilds the merged loadout, the per-weapon bearer labels, the surviving model counts and the
// profile counts from the current attackers. It ends by refreshing the weapon lists.
void MathhammerScreenModel::rebuildLoadout()
{
    const std::vector<MathhammerAttacker> units = _attackers.units();
    std::vector<MathhammerLoadout> parts;
    QHash<QString, QStringList> bearers;
    for (const MathhammerAttacker &unit : units) {
        // A unit without member selections is treated as a single member made of its own
        // selection.
        const SelectionList members = unit.members().empty() ? SelectionList{unit.selection()} : unit.members();
        // The unit id plus "|" is used as a prefix, so groups from different units stay distinct
        // once merged.
        parts.push_back(MathhammerLoadout::of(members, unit.id() + QStringLiteral("|")));
        const QHash<QString, QString> labels = weaponBearerLabels(members);
        for (const auto &[key, count] : unit.counts()) {
            const QString label = labels.value(key);
            // With two or more units, every entry names its unit, alone or as "name: label", so
            // readers can tell units apart. With one unit, only non-empty labels are kept.
            if (units.size() >= 2)
                bearers[key].append(label.isEmpty() ? unit.name() : unit.name() + QStringLiteral(": ") + label);
            else if (!label.isEmpty())
                bearers[key].append(label);
        }
    }
    // Bearer lists are joined with a middle dot. A weapon carried by two units gets one label
    // naming both.
    _loadout = MathhammerLoadout::merge(parts);
    _bearerLabels.clear();
    for (auto it = bearers.cbegin(); it != bearers.cend(); ++it)
        _bearerLabels.insert(it.key(), it.value().join(QStringLiteral(" \u00B7 ")));
    QSet<QString> groupIds;
    for (const MathhammerModelGroup &group : _loadout.groups)
        groupIds.insert(group.id);
    // Drops model-left entries whose group no longer exists in the merged loadout. Stale group ids
    // would otherwise keep feeding computeFiring and the signature.
    _modelsLeft.removeIf([&groupIds](const QHash<QString, int>::iterator it) { return !groupIds.contains(it.key()); });
    _profileCounts = _attackers.profileCounts();
    rebuildWeaponLists();
}

// Splits the profiles of the current mode (ranged or melee) into variant groups and single
// profiles. Profiles whose trimmed name starts with the multi-profile marker are grouped by base
// name. A group of two or more becomes a variant group, from which _variantChoice picks one by
// index; a lone marked profile is treated as a single.
void MathhammerScreenModel::rebuildWeaponLists()
{
    _profileGroups.clear();
    _singleProfiles.clear();
    ProfileList candidates;
    ProfileList plain;
    for (const ProfilePtr &profile : _weaponProfiles) {
        if (MathhammerLoadout::isRanged(*profile) != _isRanged)
            continue;
        if (profile->name.trimmed().startsWith(QChar(weapon_names::kMultiProfileMarker)))
            candidates.push_back(profile);
        else
            plain.push_back(profile);
    }
    for (auto &[key, group] : weapon_names::groupByBaseName(candidates)) {
        if (group.size() >= 2)
            _profileGroups.push_back(std::move(group));
        else
            _singleProfiles.push_back(group.front());
    }
    // Plain profiles are appended after the lone marked ones, which fixes the order in which
    // firingProfiles lists singles.
    _singleProfiles.insert(_singleProfiles.end(), plain.begin(), plain.end());
}

void MathhammerScreenModel::clearCaches()
{
    _breakdownCache.clear();
    _pinnedCache.clear();
}

// With baked set, keyword additions and characteristic edits are left out of the config. The
// ranged argument overrides the screen's current mode only when it is given. Target definitions
// are always attached.
MathhammerConfig MathhammerScreenModel::engineConfig(bool baked, std::optional<bool> ranged) const
{
    MathhammerConfig config = _modifiers.config(ranged.value_or(_isRanged), is11eRules());
    if (!baked) {
        config.addedKeywords = _addedKeywords;
        config.characteristicEdits = _characteristicEdits;
    }
    config.targets = targetDefinitions();
    return config;
}

// In melee mode every weapon counts as firing. Otherwise a fresh engine is built from the
// modifiers and edits, without targets, and asked the question.
bool MathhammerScreenModel::weaponFiresUnderIndirect(const Profile &profile) const
{
    if (!_isRanged)
        return true;
    MathhammerConfig config = _modifiers.config(_isRanged, is11eRules());
    config.addedKeywords = _addedKeywords;
    config.characteristicEdits = _characteristicEdits;
    return MathhammerEngine(config).weaponFiresUnderIndirect(profile);
}

// Builds a key filter for MathhammerLoadout::firing. A variant choice outside a group's range
// falls back to index 0, matching firingProfiles. Every other variant in the group is added to the
// not-chosen set.
std::function<bool(const QString &)> MathhammerScreenModel::inPlayPredicate() const
{
    QSet<QString> notChosen;
    for (std::size_t i = 0; i < _profileGroups.size(); ++i) {
        const ProfileList &group = _profileGroups[i];
        int chosen = _variantChoice.value(int(i), 0);
        if (chosen < 0 || chosen >= int(group.size()))
            chosen = 0;
        for (int p = 0; p < int(group.size()); ++p) {
            if (p != chosen)
                notChosen.insert(profileKey(*group[std::size_t(p)]));
        }
    }
    MathhammerConfig config = _modifiers.config(_isRanged, is11eRules());
    config.addedKeywords = _addedKeywords;
    config.characteristicEdits = _characteristicEdits;
    // The engine sits behind a shared pointer, and all state is captured by value. Copies of the
    // returned function share one engine and keep answering from the state as it was at creation.
    auto engine = std::make_shared<const MathhammerEngine>(config);
    return [engine, ranged = _isRanged, notChosen, excluded = _excludedWeapons, overrides = _countOverrides,
            profiles = _loadout.profiles](const QString &key) {
        if (excluded.contains(key) || notChosen.contains(key))
            return false;
        // An explicit count override of 0 removes the weapon. Other overrides do not affect
        // whether it is in play.
        if (const auto found = overrides.constFind(key); found != overrides.constEnd() && *found == 0)
            return false;
        const ProfilePtr profile = profiles.value(key);
        // A key not found in the loadout's profiles is treated as in play.
        if (!profile)
            return true;
        return !ranged || engine->weaponFiresUnderIndirect(*profile);
    };
}

MathhammerFiring MathhammerScreenModel::computeFiring() const
{
    MathhammerFiringInputs inputs;
    inputs.counts = _profileCounts;
    inputs.inPlay = inPlayPredicate();
    inputs.ranged = _isRanged;
    inputs.modelsLeft = _modelsLeft;
    inputs.firePistols = _firePistols;
    return _loadout.firing(inputs);
}

// Count precedence is override, then the firing count, then the attackers' profile count, then 1.
// For example, an override of 0 returns 0 even when firing reports 3.
int MathhammerScreenModel::countFor(const Profile &profile, const MathhammerFiring &firing) const
{
    const QString key = profileKey(profile);
    if (const auto found = _countOverrides.constFind(key); found != _countOverrides.constEnd())
        return *found;
    if (firing.counts.contains(key))
        return int(firing.counts.value(key));
    if (_profileCounts.contains(key))
        return int(_profileCounts.value(key));
    return 1;
}

// Uses the same precedence as countFor but without the default of 1. Only keys present in
// _profileCounts appear, so an override for any other key is not included.
QHash<QString, int> MathhammerScreenModel::firingCountsMap(const MathhammerFiring &firing) const
{
    QHash<QString, int> counts;
    for (const auto &[key, count] : _profileCounts) {
        if (const auto found = _countOverrides.constFind(key); found != _countOverrides.constEnd())
            counts.insert(key, *found);
        else if (firing.counts.contains(key))
            counts.insert(key, int(firing.counts.value(key)));
        else
            counts.insert(key, int(count));
    }
    return counts;
}

// Takes the chosen variant of each group, with an out-of-range choice falling back to the first,
// followed by the singles. It then drops excluded weapons, weapons that do not fire under indirect
// fire, and weapons whose count is zero or negative.
ProfileList MathhammerScreenModel::firingProfiles(const MathhammerFiring &firing) const
{
    ProfileList candidates;
    for (std::size_t i = 0; i < _profileGroups.size(); ++i) {
        const ProfileList &group = _profileGroups[i];
        if (group.empty())
            continue;
        int chosen = _variantChoice.value(int(i), 0);
        if (chosen < 0 || chosen >= int(group.size()))
            chosen = 0;
        candidates.push_back(group[std::size_t(chosen)]);
    }
    candidates.insert(candidates.end(), _singleProfiles.begin(), _singleProfiles.end());
    ProfileList firingList;
    for (const ProfilePtr &profile : candidates) {
        if (_excludedWeapons.contains(profileKey(*profile)) || !weaponFiresUnderIndirect(*profile))
            continue;
        if (countFor(*profile, firing) > 0)
            firingList.push_back(profile);
    }
    return firingList;
}

// Recomputes the firing state on each call and pairs every firing profile with its countFor value.
std::vector<FiringWeapon> MathhammerScreenModel::currentFiringWeapons() const
{
    const MathhammerFiring firing = computeFiring();
    std::vector<FiringWeapon> weapons;
    for (const ProfilePtr &profile : firingProfiles(firing))
        weapons.emplace_back(profile, countFor(*profile, firing));
    return weapons;
}

// Edits are keyed by the profile key, "::", and the characteristic name. A null edit keeps the
// original value but still rebuilds the characteristic with the flag set to true.
ProfilePtr MathhammerScreenModel::withEditsBaked(const Profile &profile) const
{
    const QString key = profileKey(profile);
    std::vector<Characteristic> characteristics;
    for (const Characteristic &c : profile.characteristics) {
        const QString editKey = key + QStringLiteral("::") + c.name;
        if (const auto edit = _characteristicEdits.constFind(editKey); edit != _characteristicEdits.constEnd())
            characteristics.emplace_back(c.name, c.typeId, edit->isNull() ? c.value : *edit, true);
        else
            characteristics.push_back(c);
    }
    // Added keywords are merged into the "Keywords" characteristic. The existing text is split on
    // ", ", each part trimmed, and empty parts dropped. Each added keyword is appended unless one
    // with the same normalizeKeyword form is already there. For example, "Assault, Heavy" plus
    // "Lethal Hits" becomes "Assault, Heavy, Lethal Hits".
    const QStringList added = _addedKeywords.value(key);
    if (!added.isEmpty()) {
        const auto existing = std::find_if(characteristics.begin(), characteristics.end(),
                                           [](const Characteristic &c) { return c.name == u"Keywords"; });
        QStringList keywords;
        if (existing != characteristics.end()) {
            for (const QString &part : existing->value.split(QStringLiteral(", "))) {
                if (!part.trimmed().isEmpty())
                    keywords.append(part.trimmed());
            }
        }
        for (const QString &keyword : added) {
            const bool present = std::any_of(keywords.begin(), keywords.end(), [&keyword](const QString &k) {
                return weapon_names::normalizeKeyword(k) == weapon_names::normalizeKeyword(keyword);
            });
            if (!present)
                keywords.append(keyword);
        }
        // When the profile has no Keywords characteristic, the merged one gets an empty type id
        // and is appended at the end.
        Characteristic merged(QStringLiteral("Keywords"),
                              existing != characteristics.end() ? existing->typeId : QString(),
                              keywords.join(QStringLiteral(", ")), true);
        if (existing != characteristics.end())
            *existing = merged;
        else
            characteristics.push_back(merged);
    }
    return profile.copyWith([&characteristics](Profile &copy) { copy.characteristics = characteristics; });
}

// Rows are cached per target order id. The cache is read without comparing signatures, so stale
// rows stay until checkSignature or clearCaches runs. A miss uses the full unbaked config and the
// global feel-no-pain value.
std::vector<WeaponBreakdown> MathhammerScreenModel::breakdownsFor(const Json &target)
{
    const QString key = MathhammerTargetList::orderIdOf(target);
    if (const auto found = _breakdownCache.constFind(key); found != _breakdownCache.constEnd())
        return *found;
    const MathhammerEngine engine(engineConfig());
    std::vector<WeaponBreakdown> rows = breakdownsWith(target, currentFiringWeapons(), engine, _modifiers.feelNoPain);
    _breakdownCache.insert(key, rows);
    return rows;
}

std::vector<WeaponBreakdown> MathhammerScreenModel::breakdownsWith(const Json &target,
                                                                  std::vector<FiringWeapon> weapons,
                                                                  const MathhammerEngine &engine,
                                                                  int feelNoPain) const
{
    // A composite target lets MathhammerComposite order the weapons, honouring _firingOrder, and
    // produce the rows. Any other target is handled as one group.
    if (MathhammerTarget::isComposite(target)) {
        const MathhammerComposite composite(engine);
        const std::vector<FiringWeapon> ordered = composite.order(weapons, target, _firingOrder);
        return composite.breakdowns(ordered, target, feelNoPain);
    }
    return singleGroupBreakdowns(target, weapons, engine, feelNoPain);
}

std::vector<WeaponBreakdown> MathhammerScreenModel::singleGroupBreakdowns(const Json &target,
                                                                         const std::vector<FiringWeapon> &weapons,
                                                                         const MathhammerEngine &engine,
                                                                         int feelNoPain) const
{
    // The effective feel-no-pain is the smaller of the passed value and the target's own, counting
    // only positive values. For example, 5 and 6 give 5; 0 and 6 give 6; 0 and 0 give 0.
    const int own = intMember(target, "feelNoPain");
    int effective = 0;
    if (feelNoPain > 0 && own > 0)
        effective = std::min(feelNoPain, own);
    else if (feelNoPain > 0)
        effective = feelNoPain;
    else if (own > 0)
        effective = own;

    BreakdownTarget values;
    // Missing target fields default to 1 model, 1 wound, toughness 1, save 7 and invulnerable 0.
    // Modifier types default to "all" and the wound condition to "always".
    values.models = intMember(target, "number", 1);
    values.wounds = intMember(target, "wounds", 1);
    values.targetKeywords = keywordsOf(target);
    values.invulRanged = intMember(target, "invulRanged");
    values.invulMelee = intMember(target, "invulMelee");
    values.feelNoPain = effective;
    values.fnpMortal = intMember(target, "fnpMortal");
    values.fnpPsychic = intMember(target, "fnpPsychic");
    values.damageModifier = intMember(target, "damageModifier");
    values.hitModifier = intMember(target, "hitModifier");
    values.hitModifierType = textMember(target, "hitModifierType", QStringLiteral("all"));
    values.woundModifier = intMember(target, "woundModifier");
    values.woundModifierType = textMember(target, "woundModifierType", QStringLiteral("all"));
    values.woundModifierCondition = textMember(target, "woundModifierCondition", QStringLiteral("always"));
    values.apModifier = intMember(target, "apModifier");
    values.apModifierType = textMember(target, "apModifierType", QStringLiteral("all"));
    const int toughness = intMember(target, "toughness", 1);
    const int save = intMember(target, "save", 7);
    const int invul = intMember(target, "invul");

    std::vector<WeaponBreakdown> rows;
    std::vector<const Profile *> profiles;
    // Weapons with a non-positive count produce no row. The profiles vector grows in step with
    // rows, so index i of one matches index i of the other for the single-use heuristic.
    for (const auto &[profile, count] : weapons) {
        if (count <= 0)
            continue;
        rows.push_back(engine.calculateWeaponBreakdown(*profile, toughness, save, invul, count, values));
        profiles.push_back(profile.get());
    }
    // With no rows, the single-use heuristic is skipped entirely.
    if (rows.empty())
        return rows;
    SingleUseOptions options;
    options.defenderWounds = values.wounds;
    options.targetFeelNoPain = effective;
    engine.applySingleUseHeuristic(rows, profiles, values.targetKeywords, values.damageModifier, options);
    return rows;
}

// Serializes every input that affects the breakdowns into one compact JSON string. Hash- and
// set-based inputs are sorted first, so equal inputs give equal strings. Targets are stable-sorted
// by order id, while unit ids keep their attacker order. An unset firing order is written as null,
// which keeps it distinct from an empty order.
QString MathhammerScreenModel::inputsSignature() const
{
    const MathhammerConfig config = engineConfig();
    Json signature = Json::array();
    signature.push_back(config.modifierValues());
    signature.push_back(keywordsObject(config.addedKeywords));
    signature.push_back(sortedObject(config.characteristicEdits));
    std::vector<Json> targets = config.targets;
    std::stable_sort(targets.begin(), targets.end(), [](const Json &a, const Json &b) {
        return MathhammerTargetList::orderIdOf(a) < MathhammerTargetList::orderIdOf(b);
    });
    signature.push_back(Json(targets));
    signature.push_back(_modifiers.feelNoPain);
    QStringList excluded(_excludedWeapons.begin(), _excludedWeapons.end());
    excluded.sort();
    signature.push_back(excluded.join(QStringLiteral("\n")));
    QStringList variants;
    for (auto it = _variantChoice.begin(); it != _variantChoice.end(); ++it)
        variants.append(QString::number(it.key()) + QStringLiteral(":") + QString::number(it.value()));
    variants.sort();
    signature.push_back(variants.join(QStringLiteral(",")));
    Json ids = Json::array();
    for (const MathhammerAttacker &unit : _attackers.units())
        ids.push_back(unit.id());
    signature.push_back(ids);
    signature.push_back(sortedObject(_modelsLeft));
    signature.push_back(sortedObject(_countOverrides));
    signature.push_back(_firePistols);
    if (_firingOrder) {
        Json order = Json::array();
        for (const QString &entry : *_firingOrder)
            order.push_back(entry);
        signature.push_back(order);
    } else {
        signature.push_back(nullptr);
    }
    return dumpCompact(signature);
}

// A pending skip flag suppresses exactly one check and is then cleared. Otherwise, a changed
// signature clears both caches and the pinned-firing cache, and stores the new signature for the
// next comparison.
void MathhammerScreenModel::checkSignature()
{
    if (_skipSignatureCheck) {
        _skipSignatureCheck = false;
        return;
    }
    const QString signature = inputsSignature();
    if (signature != _breakdownSignature) {
        clearCaches();
        _firingIsPinnedCache.reset();
        _breakdownSignature = signature;
    }
}

// Returns nothing when attacker points are zero or negative, which keeps the division safe.
// Per-group kills are passed only if breakdowns for this target are already cached. For example,
// 120 points destroyed by a 200-point attacker gives 0.6.
std::optional<double> MathhammerScreenModel::pointsKilledPerPoint(double kills, const Json &target)
{
    const int points = attackerPoints();
    if (points <= 0)
        return std::nullopt;
    std::optional<std::vector<double>> groupKills;
    if (const auto found = _breakdownCache.constFind(MathhammerTargetList::orderIdOf(target));
        found != _breakdownCache.constEnd())
        groupKills = MathhammerTarget::groupKillsOf(*found);
    const std::optional<double> destroyed = MathhammerTarget::pointsDestroyed(target, groupKills, kills);
    if (!destroyed)
        return std::nullopt;
    return *destroyed / points;
}

// Keywords come from the engine built with the unbaked config, so a "precision" added through
// _addedKeywords counts too. The result is true only if such a weapon fires and some target has a
// character group.
bool MathhammerScreenModel::precisionRelevant() const
{
    const MathhammerEngine engine(engineConfig());
    bool firesPrecision = false;
    for (const auto &[profile, count] : currentFiringWeapons()) {
        if (MathhammerEngine::hasKeyword(engine.getWeaponKeywords(*profile), QStringLiteral("precision")))
            firesPrecision = true;
    }
    if (!firesPrecision)
        return false;
    const std::vector<Json> targets = targetDefinitions();
    return std::any_of(targets.begin(), targets.end(),
                       [](const Json &target) { return MathhammerTarget::hasCharacterGroup(target); });
}

// Simulation hand-off.

bool MathhammerScreenModel::canSimulate(const Profile &profile) const
{
    // Excluded weapons are never simulated. Ranged mode needs a non-Melee Range; melee mode needs
    // the first Range to be "Melee", or no Range at all.
    if (_excludedWeapons.contains(profileKey(profile)))
        return false;
    return _isRanged ? hasRangeOtherThanMelee(profile) : isMeleeForSimulation(profile);
}

// Checks every weapon profile, not only those currently firing. With none simulatable, it emits a
// message and leaves the simulation state unchanged.
bool MathhammerScreenModel::openMonteCarlo(const Json &target)
{
    const bool any = std::any_of(_weaponProfiles.begin(), _weaponProfiles.end(),
                                 [this](const ProfilePtr &profile) { return canSimulate(*profile); });
    if (!any) {
        Q_EMIT message(QStringLiteral("No weapons available for simulation"));
        return false;
    }
    _monteCarloTarget = target;
    update();
    updateMonteCarloData();
    return true;
}

void MathhammerScreenModel::closeMonteCarlo()
{
    _monteCarloTarget.reset();
    _simulation.reset();
    update();
}

// Does nothing without an open target or after disposal. It closes the simulation when no
// simulatable weapon remains, for example after exclusions change.
void MathhammerScreenModel::updateMonteCarloData()
{
    if (!_monteCarloTarget || _disposed)
        return;
    const bool any = std::any_of(_weaponProfiles.begin(), _weaponProfiles.end(),
                                 [this](const ProfilePtr &profile) { return canSimulate(*profile); });
    if (!any) {
        closeMonteCarlo();
        return;
    }
    const Json &target = *_monteCarloTarget;
    const MathhammerFiring firing = computeFiring();
    const MathhammerEngine engine(engineConfig());
    const MathhammerComposite composite(engine);
    std::vector<FiringWeapon> weapons;
    for (const ProfilePtr &profile : firingProfiles(firing))
        weapons.emplace_back(profile, countFor(*profile, firing));
    // The weapons are built the same way as in currentFiringWeapons, then put in composite order.
    // Profile index i below follows this order.
    const std::vector<FiringWeapon> ordered = composite.order(weapons, target, _firingOrder);

    auto parameters = std::make_shared<MonteCarloParameters>();
    parameters->profileCounts = firingCountsMap(firing);
    parameters->target = target;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        // The simulation receives profiles with edits and added keywords written into their
        // characteristics. originalProfileKeys maps each index back to the key of the unedited
        // profile.
        parameters->weaponProfiles.push_back(*withEditsBaked(*ordered[i].first));
        parameters->originalProfileKeys.insert(int(i), profileKey(*ordered[i].first));
    }
    Json modifiers = Json::object();
    modifiers["hitModifier"] = _modifiers.hitModifier;
    modifiers["woundModifier"] = _modifiers.woundModifier;
    modifiers["apModifier"] = _modifiers.apModifier;
    modifiers["damageModifier"] = _modifiers.damageModifier;
    modifiers["hitRerollLevel"] = _modifiers.hitRerollLevel;
    modifiers["woundRerollLevel"] = _modifiers.woundRerollLevel;
    modifiers["damageReroll"] = _modifiers.damageReroll;
    modifiers["attackReroll"] = _modifiers.attackReroll;
    modifiers["cover"] = _modifiers.cover;
    modifiers["11e_rules"] = is11eRules();
    modifiers["withinRange"] = _modifiers.withinRange;
    modifiers["stationary"] = _modifiers.stationary;
    modifiers["devastatingWounds"] = _modifiers.devastatingWounds;
    modifiers["lethalHits"] = _modifiers.lethalHits;
    modifiers["overwatch"] = _modifiers.overwatch;
    modifiers["sustainedHits"] = _modifiers.sustainedHits;
    modifiers["criticalHitOn"] = _modifiers.criticalHitOn;
    modifiers["criticalWoundOn"] = _modifiers.criticalWoundOn;
    modifiers["charged"] = _modifiers.charged;
    modifiers["attacksModifier"] = _modifiers.attacksModifier;
    modifiers["skillModifier"] = _modifiers.skillModifier;
    modifiers["strengthModifier"] = _modifiers.strengthModifier;
    modifiers["globalFeelNoPain"] = _modifiers.feelNoPain;
    modifiers["woundModifierCondition"] = _modifiers.woundModifierCondition;
    modifiers["singleRerollStage"] = _modifiers.singleRerollStage;
    modifiers["singleRerollCount"] = _modifiers.singleRerollCount;
    modifiers["flipStage"] = _modifiers.flipToSixStage;
    modifiers["flipCount"] = _modifiers.flipToSixCount;
    modifiers["rerollOneDamage"] = _modifiers.rerollOneDamage;
    modifiers["indirectFire"] = effectiveIndirect();
    // Precision aiming is decided by the composite from the ordered weapons, the target and the
    // global feel-no-pain value.
    modifiers["precision"] = composite.aimsPrecision(ordered, target, _modifiers.feelNoPain);
    // A single-use weapon key is set only for composite targets, and only when the chosen index is
    // inside the profile list. The key is taken from the edited profile at that index.
    if (MathhammerTarget::isComposite(target)) {
        if (const std::optional<int> chosen = composite.singleUseWeapon(ordered, target);
            chosen && *chosen >= 0 && std::size_t(*chosen) < parameters->weaponProfiles.size())
            modifiers["singleUseWeaponKey"] = profileKey(parameters->weaponProfiles[std::size_t(*chosen)]);
    }
    parameters->modifiers = std::move(modifiers);

    MathhammerSimulationInputs inputs;
    inputs.target = target;
    inputs.isRanged = _isRanged;
    inputs.attackerTitle = _attackers.title();
    inputs.characteristicEdits = _characteristicEdits;
    inputs.parameters = std::move(parameters);
    // The completed inputs replace any previous simulation, and update() is then called.
    _simulation = std::move(inputs);
    update();
}

} // namespace kestrine
