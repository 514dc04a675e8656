// Custom and unit targets, leaders and reversal of the calculator screen model.
#include "calculator/mathhammer_screen_model.h"

#include "calculator/mathhammer_target_store.h"
#include "calculator/mathhammer_unit_sources.h"

#include "dice/mathhammer_target.h"
#include "foundation/background_task.h"
#include "foundation/logging_service.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace kestrine {

namespace {

// Ids may have been stored as numbers by earlier versions.
QString idText(const Json &target, const char *key)
{
    // A missing or null key gives an empty string and a string value comes back unchanged. Any
    // other value comes back as its JSON text, so a stored number 42 reads as "42" and still
    // matches the text id "42".
    const auto it = target.find(key);
    if (it == target.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

// Returns a pointer into the target's own "source" member, or null when it is absent or not an
// object. The pointer is only valid while that Json is alive and unmodified.
const Json *sourceMapOf(const Json &target)
{
    const auto it = target.find("source");
    return it != target.end() && it->is_object() ? &*it : nullptr;
}

void debugLine(const QString &text)
{
    // The text is captured by value in the lambda, so the logger can build the message later.
    LoggingService::debug([text] { return text; });
}

// The list is taken by value so the coroutine owns its own copy while the store write is
// suspended. A failed save is only logged, and callers carry on as if it had succeeded.
QCoro::Task<> saveTargets(std::vector<Json> targets)
{
    try {
        co_await MathhammerTargetStore::saveCustomTargets(targets);
        debugLine(QStringLiteral("Saved ") + QString::number(targets.size()) + QStringLiteral(" custom targets"));
    } catch (const std::exception &error) {
        debugLine(QStringLiteral("Error saving custom targets data: ") + QString::fromUtf8(error.what()));
    }
}

// The callback runs only when the look-up returns at least one leader and the model still exists
// and is not disposed. On an empty result or an exception the cached availability stays false.
QCoro::Task<> lookUpLeaders(QPointer<MathhammerScreenModel> model,
                            std::function<QCoro::Task<QList<MathhammerLeaderEntry>>(QString)> leadersFor, QString key,
                            std::function<void()> found)
{
    try {
        const QList<MathhammerLeaderEntry> leaders = co_await leadersFor(key);
        if (!leaders.isEmpty() && model && !model->isDisposed())
            found();
    } catch (const std::exception &error) {
        debugLine(QStringLiteral("Mathhammer: leader look-up failed: ") + QString::fromUtf8(error.what()));
    }
}

// A unit with no member list stands for its own selection, as a one-element list.
SelectionList membersOf(const MathhammerAttacker &unit)
{
    return unit.members().empty() ? SelectionList{unit.selection()} : unit.members();
}

// Starts from the current time in microseconds and counts upward until no existing set uses the
// id. For example, if "set_1000" is taken it tries "set_1001".
QString newSetId(const std::vector<std::pair<QString, std::vector<MathhammerAttacker>>> &sets)
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    for (qint64 n = micros;; ++n) {
        const QString id = QStringLiteral("set_") + QString::number(n);
        if (std::none_of(sets.begin(), sets.end(), [&id](const auto &set) { return set.first == id; }))
            return id;
    }
}

// Produces "A, B, C" for the reversal notice.
QString joinedNames(const std::vector<MathhammerAttacker> &units)
{
    QStringList names;
    for (const MathhammerAttacker &unit : units)
        names.append(unit.name());
    return names.join(QStringLiteral(", "));
}

// Compares through idText, so an entry whose id was stored as a number still matches its text
// form. Returns end() when no entry matches.
std::vector<Json>::iterator customWithId(std::vector<Json> &targets, const QString &id)
{
    return std::find_if(targets.begin(), targets.end(), [&id](const Json &entry) { return idText(entry, "id") == id; });
}

} // namespace

// Returns the index of the new entry, or nullopt when the custom-target cap is reached. The new
// entry starts with all stats at their minimum defaults, no modifiers and no keywords.
std::optional<int> MathhammerScreenModel::addNewCustomTarget()
{
    if (!canAddTarget())
        return std::nullopt;
    const QString id = MathhammerTargetStore::newId();
    // The count is read before the push, so it is both the new entry's index and one less than its
    // display number. With 2 existing targets the new one is "Custom Target 3" at index 2.
    const int n = int(_targets.customTargets.size());
    _targets.customTargets.push_back(Json{{"id", id},
                                          {"name", QStringLiteral("Custom Target ") + QString::number(n + 1)},
                                          {"number", 1},
                                          {"toughness", 1},
                                          {"wounds", 1},
                                          {"save", 6},
                                          {"invul", 0},
                                          {"feelNoPain", 0},
                                          {"damageModifier", 0},
                                          {"hitModifierOption", "none"},
                                          {"woundModifierOption", "none"},
                                          {"apModifierOption", "none"},
                                          {"keywords", Json::array()}});
    // Order entries are the id with a "custom_" prefix. They are only appended when an explicit
    // order exists; otherwise there is no stored order to extend.
    if (_targets.targetOrder)
        _targets.targetOrder->append(QStringLiteral("custom_") + id);
    update();
    saveTargetSettings(true, false, true);
    return n;
}

// Stores a copy of the given target under a freshly made id. Any "id" the caller passed is
// dropped, so it cannot collide with an existing entry.
QCoro::Task<std::optional<int>> MathhammerScreenModel::addUnitTarget(Json target)
{
    if (!canAddTarget() || !target.is_object())
        co_return std::nullopt;
    // The save below suspends, so the model may be destroyed before it resumes.
    QPointer<MathhammerScreenModel> self(this);
    const QString id = MathhammerTargetStore::newId();
    Json stored = {{"id", id}};
    for (auto it = target.begin(); it != target.end(); ++it) {
        if (it.key() != "id")
            stored[it.key()] = it.value();
    }
    _targets.customTargets.push_back(stored);
    // The index is taken right after the push, before anything can suspend.
    const int index = int(_targets.customTargets.size()) - 1;
    if (_targets.targetOrder)
        _targets.targetOrder->append(QStringLiteral("custom_") + id);
    update();
    co_await saveTargets(_targets.customTargets);
    // When the model has been destroyed or disposed during the save, the later settings save is
    // skipped and nullopt is returned.
    if (!self || self->_disposed)
        co_return std::nullopt;
    saveTargetSettings(false, false, true);
    co_return index;
}

// With an empty id the index is accepted only if it is in range; with count 3, index 3 gives
// nullopt. With an id the index is ignored and the entry is found by id, so a stale index still
// resolves to the right entry.
std::optional<int> MathhammerScreenModel::currentCustomIndex(const QString &id, int index) const
{
    const int count = int(_targets.customTargets.size());
    if (id.isEmpty())
        return index >= 0 && index < count ? std::optional<int>(index) : std::nullopt;
    for (int i = 0; i < count; ++i) {
        if (idText(_targets.customTargets[std::size_t(i)], "id") == id)
            return i;
    }
    return std::nullopt;
}

QCoro::Task<bool> MathhammerScreenModel::storeEditedTarget(int index, QString id, Json edited)
{
    const std::optional<int> current = currentCustomIndex(id, index);
    if (!current || !edited.is_object())
        co_return false;
    // A unit whose leader was edited away counts as having none, so a leader can be attached again.
    if (const Json *source = sourceMapOf(edited)) {
        const auto leaders = source->find("leaders");
        if (leaders != source->end() && leaders->is_array() && !leaders->empty()) {
            // A leader stays attached only if the edited groups still include a character group.
            // With no groups or no character group, the "leaders" list is erased.
            const std::optional<std::vector<TargetGroup>> groups = MathhammerTarget::storedGroups(edited);
            const bool hasCharacter = groups && std::any_of(groups->begin(), groups->end(),
                                                            [](const TargetGroup &g) { return g.character; });
            if (!hasCharacter)
                edited["source"].erase("leaders");
        }
    }
    // The edited object replaces the stored one as a whole. The caches are cleared so results
    // computed from the old stats are not reused.
    _targets.customTargets[std::size_t(*current)] = edited;
    clearCaches();
    update();
    co_await saveTargets(_targets.customTargets);
    co_return true;
}

QCoro::Task<bool> MathhammerScreenModel::deleteCustomTarget(int index, QString id)
{
    const std::optional<int> current = currentCustomIndex(id, index);
    if (!current)
        co_return false;
    QPointer<MathhammerScreenModel> self(this);
    // The entry is erased first. The later clean-up steps only need the order id, not the entry.
    _targets.customTargets.erase(_targets.customTargets.begin() + *current);
    if (!id.isEmpty()) {
        const QString orderId = QStringLiteral("custom_") + id;
        if (_targets.targetOrder)
            _targets.targetOrder->removeAll(orderId);
        // Breakdown results are cached under the order id, so a deleted target's cached rows are
        // dropped with it.
        _breakdownCache.remove(orderId);
    }
    // A reversed set may have been kept only because this custom target stood for one of its
    // units, so the sets are checked again.
    pruneReversedSets();
    update();
    co_await saveTargets(_targets.customTargets);
    if (self && !self->_disposed)
        saveTargetSettings(false, true, true);
    co_return true;
}

// A leader can be offered only for a custom, non-composite target whose source kind is "reference"
// and which has no leaders yet. The answer is cached per unit id. The first call returns false and
// starts a look-up, and update() later redraws with true if leaders exist.
bool MathhammerScreenModel::canAddLeader(const Json &target)
{
    if (!jsonBool(target, "isCustom") || MathhammerTarget::isComposite(target))
        return false;
    const Json *source = sourceMapOf(target);
    if (!source || jsonString(*source, "kind") != u"reference")
        return false;
    const auto leaders = source->find("leaders");
    if (leaders != source->end() && leaders->is_array() && !leaders->empty())
        return false;
    const QString key = idText(*source, "unitId");
    if (const auto known = _leaderAvailability.constFind(key); known != _leaderAvailability.constEnd())
        return *known;
    // False is recorded before the look-up starts. Repeated calls while it is running return that
    // cached false instead of starting more look-ups.
    _leaderAvailability.insert(key, false);
    if (_environment.leadersFor) {
        QPointer<MathhammerScreenModel> self(this);
        startInBackground(lookUpLeaders(self, _environment.leadersFor, key,
                                        [self, key] {
                                            self->_leaderAvailability.insert(key, true);
                                            self->update();
                                        }),
                          QStringLiteral("MathHammer"));
    }
    return false;
}

QCoro::Task<> MathhammerScreenModel::attachLeader(Json target, MathhammerLeaderPick pick)
{
    const Json *source = sourceMapOf(target);
    if (!source)
        co_return;
    // Copies the existing source and sets its leaders to exactly the picked leader, replacing any
    // earlier list.
    Json withLeader = *source;
    withLeader["leaders"] = Json::array({pick.leaderSource});
    const Json built = MathhammerUnitSources::target(pick.members, pick.unitName + QStringLiteral(" + ") + pick.leaderName,
                                                     withLeader);
    // The stored entry is found through the display target's "_customId". If it has been deleted
    // in the meantime, nothing changes.
    const auto old = customWithId(_targets.customTargets, idText(target, "_customId"));
    if (old == _targets.customTargets.end())
        co_return;
    Json replaced = {{"id", (*old)["id"]}};
    for (auto it = built.begin(); it != built.end(); ++it) {
        if (it.key() != "id")
            replaced[it.key()] = it.value();
    }
    // The rebuilt target keeps the old entry's id and hidden flag.
    replaced["hidden"] = jsonBool(*old, "hidden");
    // A name the user gave survives; the default name of a unit target is the unit's, cut to 20.
    const QString oldName = jsonString(*old, "name");
    // The default name of a unit target is the unit name cut to 20 characters. For "Intercessor
    // Squad Alpha", an old name of "Intercessor Squad Al" counts as default and gives way to the
    // built "unit + leader" name. Any other non-empty name is kept.
    if (!oldName.isEmpty() && oldName != pick.unitName.left(20))
        replaced["name"] = oldName;
    // These four settings are copied only when the old entry has them; otherwise the built
    // target's values stand.
    for (const char *key : {"damageModifier", "hitModifierOption", "woundModifierOption", "apModifierOption"}) {
        if (old->contains(key))
            replaced[key] = (*old)[key];
    }
    // The old keywords come first, then built keywords not already present. Old ["A","B"] and
    // built ["B","C"] give ["A","B","C"].
    Json keywords = Json::array();
    if (const auto it = old->find("keywords"); it != old->end() && it->is_array())
        keywords = *it;
    if (const auto it = built.find("keywords"); it != built.end() && it->is_array()) {
        for (const Json &keyword : *it) {
            if (std::find(keywords.begin(), keywords.end(), keyword) == keywords.end())
                keywords.push_back(keyword);
        }
    }
    replaced["keywords"] = keywords;
    *old = replaced;
    clearCaches();
    update();
    co_await saveTargets(_targets.customTargets);
}

QStringList MathhammerScreenModel::reverseSetIds() const
{
    QStringList ids;
    // Ids come out in the order the sets are stored.
    for (const auto &[id, units] : _reverseSets)
        ids.append(id);
    return ids;
}

void MathhammerScreenModel::pruneReversedSets()
{
    // A set is kept while any session target names it in "_reverseSet", or any custom target's
    // source matches one of its units. Every other set is removed.
    std::erase_if(_reverseSets, [this](const auto &set) {
        const QString &id = set.first;
        const bool referenced = std::any_of(_targets.sessionTargets.begin(), _targets.sessionTargets.end(),
                                            [&id](const Json &entry) { return jsonString(entry, "_reverseSet") == id; });
        if (referenced)
            return false;
        for (const MathhammerAttacker &unit : set.second) {
            const Json source = sourceOf(unit);
            for (const Json &custom : _targets.customTargets) {
                const Json *stands = sourceMapOf(custom);
                if (stands && sameMathhammerUnitSource(*stands, source))
                    return false;
            }
        }
        return true;
    });
}

std::optional<std::size_t> MathhammerScreenModel::reverseSetFor(const Json &target) const
{
    const QString named = jsonString(target, "_reverseSet");
    // An empty "_reverseSet" skips the lookup by name. Otherwise the first set with that id wins.
    for (std::size_t i = 0; i < _reverseSets.size() && !named.isEmpty(); ++i) {
        if (_reverseSets[i].first == named)
            return i;
    }
    const Json *source = sourceMapOf(target);
    if (!source)
        return std::nullopt;
    // Falls back to the first set that holds any unit with the same source as the target.
    for (std::size_t i = 0; i < _reverseSets.size(); ++i) {
        for (const MathhammerAttacker &unit : _reverseSets[i].second) {
            if (sameMathhammerUnitSource(sourceOf(unit), *source))
                return i;
        }
    }
    return std::nullopt;
}

QCoro::Task<> MathhammerScreenModel::reverseTarget(Json target, UnitResolver resolve)
{
    const std::optional<std::size_t> set = reverseSetFor(target);
    // A target from a stored set swaps back to that set's units at once, without resolving
    // anything.
    if (set) {
        completeReversal(target, set, _reverseSets[*set].second);
        co_return;
    }
    const Json *source = sourceMapOf(target);
    if (!source || !resolve)
        co_return;
    QPointer<MathhammerScreenModel> self(this);
    // The source is copied before the await, so the resolver gets its own value.
    const Json sourceCopy = *source;
    std::optional<MathhammerAttacker> unit = co_await resolve(sourceCopy);
    if (!self || self->_disposed)
        co_return;
    // A source that cannot be resolved to a unit here leaves the attackers unchanged and tells the
    // user instead.
    if (!unit) {
        Q_EMIT notice(QStringLiteral("Cannot reverse"), jsonString(target, "name") + QStringLiteral(" is not available here."));
        co_return;
    }
    std::vector<MathhammerAttacker> incoming{*unit};
    completeReversal(target, std::nullopt, incoming);
}

void MathhammerScreenModel::completeReversal(const Json &target, std::optional<std::size_t> set,
                                             std::vector<MathhammerAttacker> incoming)
{
    // The current attackers become targets and the incoming units become attackers. All
    // comparisons below use each outgoing unit's source, computed once here.
    const std::vector<MathhammerAttacker> outgoing = _attackers.units();
    std::vector<Json> outgoingSources;
    for (const MathhammerAttacker &unit : outgoing)
        outgoingSources.push_back(sourceOf(unit));
    const auto isOutgoing = [&outgoingSources](const Json &candidate) {
        return std::any_of(outgoingSources.begin(), outgoingSources.end(),
                           [&candidate](const Json &s) { return sameMathhammerUnitSource(s, candidate); });
    };
    const auto hasCustomFor = [this](const Json &source) {
        return std::any_of(_targets.customTargets.begin(), _targets.customTargets.end(), [&source](const Json &custom) {
            const Json *s = sourceMapOf(custom);
            return s && sameMathhammerUnitSource(*s, source);
        });
    };
    // The id is made while the set being replaced still exists, so it cannot reuse that set's id.
    const QString setId = newSetId(_reverseSets);

    // A unit that a custom target already stands for gets no reversed target.
    std::vector<Json> reversed;
    for (std::size_t i = 0; i < outgoing.size(); ++i) {
        if (hasCustomFor(outgoingSources[i]))
            continue;
        // The entry id uses the unit's position among all outgoing units, so skipped units leave
        // gaps. For units 0, 1 and 2 where unit 1 has a custom target, the ids end in "_0" and
        // "_2".
        Json entry = {{"id", setId + QStringLiteral("_") + QString::number(i)}, {"_reverseSet", setId}};
        const Json unitTarget = MathhammerUnitSources::target(membersOf(outgoing[i]), outgoing[i].name(), outgoingSources[i]);
        for (auto it = unitTarget.begin(); it != unitTarget.end(); ++it) {
            if (it.key() != "id")
                entry[it.key()] = it.value();
        }
        reversed.push_back(entry);
    }

    std::optional<std::vector<Json>> refill;
    if (_refillTargets) {
        // Refill targets come from the side opposite the first incoming unit's list. The outgoing
        // units are excluded, and the refill asks for as many targets as there are outgoing units.
        const MathhammerUnitSource side = incoming.front().source() == MathhammerUnitSource::ownList
                                              ? MathhammerUnitSource::opponentList
                                              : MathhammerUnitSource::ownList;
        QSet<QString> exclude;
        for (const MathhammerAttacker &unit : outgoing)
            exclude.insert(unit.id());
        refill = _refillTargets(side, exclude, setId + QStringLiteral("_fill"), int(outgoing.size()));
    }

    std::vector<Json> &session = _targets.sessionTargets;
    if (!set) {
        // For a fresh reversal, the session target that was reversed is removed by its
        // "_sessionId". Custom targets are left alone.
        if (jsonBool(target, "isSession")) {
            const QString sessionId = jsonString(target, "_sessionId");
            std::erase_if(session, [&sessionId](const Json &entry) { return jsonString(entry, "id") == sessionId; });
        }
    } else {
        // When swapping back, every session target made for the old set is removed, and then the
        // set itself.
        const QString oldSetId = _reverseSets[*set].first;
        std::erase_if(session, [&oldSetId](const Json &entry) { return jsonString(entry, "_reverseSet") == oldSetId; });
        _reverseSets.erase(_reverseSets.begin() + std::ptrdiff_t(*set));
    }
    // Without a refill, existing session targets for the outgoing units are dropped and the
    // reversed ones go in front. With a refill, the session list becomes the reversed targets plus
    // the refill's object entries, in that order.
    if (!refill) {
        std::erase_if(session, [&isOutgoing](const Json &entry) {
            const Json *s = sourceMapOf(entry);
            return s && isOutgoing(*s);
        });
        session.insert(session.begin(), reversed.begin(), reversed.end());
    } else {
        session = reversed;
        for (const Json &entry : *refill) {
            if (entry.is_object())
                session.push_back(entry);
        }
    }
    // Any other set that holds one of the outgoing units is removed, so the new set is the only
    // one holding them.
    std::erase_if(_reverseSets, [this, &isOutgoing](const auto &entry) {
        return std::any_of(entry.second.begin(), entry.second.end(),
                           [this, &isOutgoing](const MathhammerAttacker &unit) { return isOutgoing(sourceOf(unit)); });
    });
    _reverseSets.emplace_back(setId, outgoing);
    // Pruning runs after the session list has been rebuilt, so it sees the new "_reverseSet"
    // references.
    pruneReversedSets();
    _attackers.replaceAll(incoming);
    // Count overrides, models left and the pistol setting belonged to the previous attackers, so
    // they are reset before the new attackers are applied.
    _countOverrides.clear();
    _modelsLeft.clear();
    _firePistols = false;
    applyAttackers();

    // For incoming "A" and outgoing "B", "C" this reads "A is attacking B, C. Reverse again to
    // swap back."
    Q_EMIT notice(QStringLiteral("Reversed"), joinedNames(incoming) + QStringLiteral(" ")
                                                  + (incoming.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"))
                                                  + QStringLiteral(" attacking ") + joinedNames(outgoing)
                                                  + QStringLiteral(". Reverse again to swap back."));
}

} // namespace kestrine
