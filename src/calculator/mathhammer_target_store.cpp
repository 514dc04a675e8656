/*
 * Loads and saves the calculator's custom targets, the target order and the hidden standard
 * targets through the process-wide preference store. Each custom target is one entry keyed by its
 * id and carries a "position" field. Loading sorts by that field, strips it and upgrades older
 * stored forms; saving writes it back from the list index. The order and the hidden names are
 * plain string lists, and owns tells which preference keys these entries use.
 */
#include "calculator/mathhammer_target_store.h"

#include "dice/mathhammer_target.h"

#include "foundation/clock.h"
#include "foundation/logging_service.h"
#include "foundation/preference_store.h"
#include "foundation/prefs.h"

#include <QRandomGenerator>

#include <algorithm>

namespace kestrine {

namespace {

// A target without "position" counts as 0, so it sorts ahead of any target stored at position 1 or
// later.
std::int64_t positionOf(const Json &target)
{
    const auto found = target.find("position");
    return found == target.end() ? 0 : jsonToInt64(*found, 0);
}

// Upgrades one stored target; true when anything changed.
bool upgrade(Json &target, int index, bool &groupsDropped)
{
    bool migrated = false;
    // Dropping "position" does not count as a migration because saveCustomTargets always writes it
    // again from the index.
    target.erase("position");
    // A missing keyword array is added, but this alone does not mark the target as migrated.
    if (!target.contains("keywords"))
        target["keywords"] = Json::array();
    if (!target.contains("id")) {
        target["id"] = MathhammerTargetStore::newId(index);
        migrated = true;
    }
    // An old "invulCondition" of "ranged" or "melee" moves "invul" into the scoped field and
    // zeroes it. For example, {"invul": 4, "invulCondition": "ranged"} becomes {"invul": 0,
    // "invulRanged": 4}. Any other condition is dropped and leaves "invul" as it is.
    const auto condition = target.find("invulCondition");
    if (condition != target.end()) {
        const std::string scope = condition->is_string() ? condition->get<std::string>() : std::string();
        target.erase("invulCondition");
        migrated = true;
        if (scope == "ranged" || scope == "melee") {
            const auto invul = target.find("invul");
            target[scope == "ranged" ? "invulRanged" : "invulMelee"] = invul == target.end() ? Json(0) : *invul;
            target["invul"] = 0;
        }
    }
    // Groups that storedGroups rejects are removed together with their fingerprint, and the caller
    // logs the target's name.
    if ((target.contains("groups") || target.contains("groupsFingerprint")) && !MathhammerTarget::storedGroups(target)) {
        target.erase("groups");
        target.erase("groupsFingerprint");
        groupsDropped = true;
        migrated = true;
    }
    return migrated;
}

} // namespace

QString MathhammerTargetStore::newId(int n)
{
    return QString::number(clock().nowMillis()) + u'_' + QString::number(n) + u'_'
           + QString::number(QRandomGenerator::global()->bounded(9999));
}

std::pair<bool, std::vector<Json>> MathhammerTargetStore::loadCustomTargets()
{
    const Json entries = PreferenceStore::to().entriesOf(Prefs::mathhammerTarget);
    std::vector<Json> targets;
    if (entries.is_object()) {
        for (const auto &[key, value] : entries.items()) {
            if (value.is_object())
                targets.push_back(value);
        }
    }
    // The sort is stable, so targets with equal positions keep the order in which the entries were
    // read.
    std::stable_sort(targets.begin(), targets.end(),
                     [](const Json &a, const Json &b) { return positionOf(a) < positionOf(b); });
    bool migrated = false;
    // Names are gathered into one summary that is logged once after the loop, and only when at
    // least one target lost its groups.
    LogSummary dropped = LoggingService::summary(QStringLiteral("Mathhammer: groups dropped, the statline was edited elsewhere"));
    for (std::size_t i = 0; i < targets.size(); ++i) {
        bool groupsDropped = false;
        if (upgrade(targets[i], int(i), groupsDropped))
            migrated = true;
        if (groupsDropped)
            dropped.add(jsonString(targets[i], "name"));
    }
    if (dropped.count() > 0)
        dropped.log();
    return {migrated, targets};
}

QCoro::Task<> MathhammerTargetStore::saveCustomTargets(std::vector<Json> &targets)
{
    Json entries = Json::object();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        Json &target = targets[i];
        if (!target.is_object())
            continue;
        if (!target.contains("id"))
            target["id"] = newId(int(i));
        const Json &id = target["id"];
        // A string id is the entry key as it stands; any other id is keyed by its JSON text, so a
        // numeric id 7 gives the key "7".
        const std::string key = id.is_string() ? id.get<std::string>() : id.dump();
        Json stored = target;
        // The position is the index in the given vector, including skipped non-object entries, so
        // stored positions can have gaps; loading only sorts by them.
        stored["position"] = i;
        entries[key] = std::move(stored);
    }
    return PreferenceStore::to().replaceEntries(std::move(entries));
}

std::optional<QStringList> MathhammerTargetStore::loadOrder()
{
    const QStringList order = PreferenceStore::to().get(Prefs::mathhammerTargetOrder);
    // An empty stored list is treated the same as no order at all.
    if (order.isEmpty())
        return std::nullopt;
    return order;
}

QCoro::Task<> MathhammerTargetStore::saveOrder(QStringList ids)
{
    return PreferenceStore::to().set(Prefs::mathhammerTargetOrder, std::move(ids));
}

QStringList MathhammerTargetStore::loadHiddenDefaults()
{
    QStringList names = PreferenceStore::to().get(Prefs::mathhammerHiddenDefaultTargets);
    // Duplicates are removed both on load and on save, so an older duplicated list still reads
    // back unique.
    names.removeDuplicates();
    return names;
}

QCoro::Task<> MathhammerTargetStore::saveHiddenDefaults(QStringList names)
{
    names.removeDuplicates();
    return PreferenceStore::to().set(Prefs::mathhammerHiddenDefaultTargets, std::move(names));
}

bool MathhammerTargetStore::owns(const QString &key)
{
    return key.startsWith(QStringLiteral("mathhammer.target/")) || key == u"mathhammer.targetOrder"
           || key == u"mathhammer.hiddenDefaultTargets";
}

} // namespace kestrine
