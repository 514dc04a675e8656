/*
 * Builds the ordered list of targets for the calculator. Built-in standard targets, some with
 * stats that depend on the 11e rules, come first, followed by the visible custom targets, and each
 * is tagged with an "_orderId". When the user has a saved order, those targets are stable-sorted
 * by it. Session targets are then placed ahead of all of them, unsorted. changed and anyHidden
 * report whether the inputs differ from the default list.
 */
#include "calculator/mathhammer_target_list.h"

#include "dice/mathhammer_target.h"

#include <algorithm>

namespace kestrine {

namespace {

// A flat single-group target with feel no pain and damage modifier set to 0.
Json standard(const char *name, int number, int toughness, int wounds, int save, int invul, int points,
              std::initializer_list<const char *> keywords)
{
    Json target = Json::object();
    target["name"] = name;
    target["number"] = number;
    target["toughness"] = toughness;
    target["wounds"] = wounds;
    target["save"] = save;
    target["invul"] = invul;
    target["feelNoPain"] = 0;
    target["damageModifier"] = 0;
    target["points"] = points;
    Json list = Json::array();
    for (const char *keyword : keywords)
        list.push_back(keyword);
    target["keywords"] = list;
    return target;
}

// A string id is used as is and an integer id is printed; a missing, null or other id gives the
// fallback.
QString idText(const Json &target, const QString &fallback)
{
    const auto it = target.find("id");
    if (it == target.end() || it->is_null())
        return fallback;
    if (it->is_string())
        return it->get<QString>();
    if (it->is_number_integer())
        return QString::number(it->get<std::int64_t>());
    return fallback;
}

bool isHidden(const Json &target)
{
    // A non-object entry never counts as hidden.
    return target.is_object() && jsonBool(target, "hidden");
}

} // namespace

std::vector<Json> MathhammerTargetList::standardTargets(bool is11eRules)
{
    // Only Elite and Heavy Infantry toughness differs under the 11e rules.
    return {
        standard("Light Infantry", 20, 3, 1, 5, 0, 145, {"Infantry"}),
        standard("Elite Infantry", 10, is11eRules ? 5 : 4, 2, 3, 0, 160, {"Infantry"}),
        standard("Heavy Infantry", 5, is11eRules ? 6 : 5, 3, 2, 4, 160, {"Infantry"}),
        standard("Light Vehicle", 1, 9, 11, 3, 0, 85, {"Vehicle"}),
        standard("Heavy Vehicle", 1, 12, 18, 2, 0, 260, {"Vehicle"}),
        standard("Titanic Vehicle", 1, 11, 28, 3, 5, 405, {"Vehicle", "Character", "Titanic"}),
    };
}

std::vector<Json> MathhammerTargetList::assemble(const MathhammerTargetInputs &inputs, bool is11eRules)
{
    std::vector<Json> kept;
    for (Json target : standardTargets(is11eRules)) {
        const QString name = target["name"].get<QString>();
        // Standard targets are hidden by name.
        if (inputs.hiddenTargets.contains(name))
            continue;
        target["_orderId"] = name;
        kept.push_back(std::move(target));
    }
    for (std::size_t p = 0; p < inputs.customTargets.size(); ++p) {
        const Json &stored = inputs.customTargets[p];
        if (isHidden(stored))
            continue;
        // The fallback name is numbered from 1, matching the custom target's position.
        Json target = MathhammerTarget::resolve(stored, QStringLiteral("Custom Target ") + QString::number(p + 1));
        // The custom id comes from the stored id, falling back to the index p, and the order id
        // becomes "custom_<id>".
        const QString customId = stored.is_object() ? idText(stored, QString::number(p)) : QString::number(p);
        target["isCustom"] = true;
        target["customIndex"] = int(p);
        target["_customId"] = customId;
        target["_orderId"] = QStringLiteral("custom_") + customId;
        kept.push_back(std::move(target));
    }
    // Targets whose order id is not in the saved order get position order.size(), so they sort
    // after the listed ones. The stable sort keeps those unlisted targets in their built order.
    if (inputs.targetOrder && !inputs.targetOrder->isEmpty()) {
        const QStringList &order = *inputs.targetOrder;
        const auto position = [&order](const Json &target) {
            const qsizetype at = order.indexOf(orderIdOf(target));
            return at < 0 ? order.size() : at;
        };
        std::stable_sort(kept.begin(), kept.end(),
                         [&position](const Json &a, const Json &b) { return position(a) < position(b); });
    }
    std::vector<Json> list;
    // Session targets always come first and are not sorted; one without an id gets the order id
    // "session_".
    for (const Json &entry : inputs.sessionTargets) {
        Json target = MathhammerTarget::resolve(entry, QStringLiteral("Unit"));
        const QString id = entry.is_object() ? idText(entry, QString()) : QString();
        target["isSession"] = true;
        target["_sessionId"] = id;
        // "_reverseSet" is copied over from the session entry when present.
        if (entry.is_object() && entry.contains("_reverseSet"))
            target["_reverseSet"] = entry["_reverseSet"];
        target["_orderId"] = QStringLiteral("session_") + id;
        list.push_back(std::move(target));
    }
    for (Json &target : kept)
        list.push_back(std::move(target));
    return list;
}

std::vector<Json> MathhammerTargetList::compositeTargets(const std::vector<Json> &targets)
{
    std::vector<Json> composite;
    for (const Json &target : targets) {
        if (MathhammerTarget::groupsOf(target).size() >= 2)
            composite.push_back(target);
    }
    return composite;
}

bool MathhammerTargetList::changed(const MathhammerTargetInputs &inputs)
{
    // True when any input differs from its default: custom or session targets exist, a standard
    // target is hidden, or a saved order is present.
    return !inputs.customTargets.empty() || !inputs.sessionTargets.empty() || !inputs.hiddenTargets.isEmpty()
           || (inputs.targetOrder && !inputs.targetOrder->isEmpty());
}

bool MathhammerTargetList::anyHidden(const MathhammerTargetInputs &inputs)
{
    // Counts both standard targets hidden by name and custom targets whose own "hidden" flag is
    // set.
    return !inputs.hiddenTargets.isEmpty()
           || std::any_of(inputs.customTargets.begin(), inputs.customTargets.end(), isHidden);
}

QString MathhammerTargetList::orderIdOf(const Json &target)
{
    return jsonString(target, "_orderId");
}

} // namespace kestrine
