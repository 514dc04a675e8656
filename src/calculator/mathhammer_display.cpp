/*
 * Turns a dice target JSON into short display texts: group labels, modifier phrases and stat
 * cells. Every read goes through intOf and textOf, or through MathhammerTarget calls wrapped in
 * try blocks. A malformed member or a throwing target check therefore becomes zero, empty text or
 * a non-composite answer, never an exception. Composite targets skip the invul and FNP phrases and
 * take their stats from the first group, while single targets read each stat member directly.
 */
#include "calculator/mathhammer_display.h"

#include "dice/mathhammer_target.h"
#include "foundation/logging_service.h"

namespace kestrine::mathhammer_display {

namespace {

// The key is copied into a QString first, so the logging lambda captures text it owns rather than
// the caller's raw pointer.
void logWrongType(const char *key)
{
    const QString name = QString::fromUtf8(key);
    LoggingService::debug([name] {
        return QStringLiteral("Mathhammer: target member ") + name + QStringLiteral(" has the wrong type");
    });
}

// A non-object target, a missing member or a null member gives 0 silently; only a member present
// with a non-integer type is logged. The 64-bit value is narrowed to int.
int intOf(const Json &target, const char *key)
{
    if (!target.is_object())
        return 0;
    const auto it = target.find(key);
    if (it == target.end() || it->is_null())
        return 0;
    if (!it->is_number_integer()) {
        logWrongType(key);
        return 0;
    }
    return int(jsonToInt64(*it));
}

// Follows the same rules as intOf, but for strings: absent and null give empty text, and only a
// wrongly typed member is logged.
QString textOf(const Json &target, const char *key)
{
    if (!target.is_object())
        return {};
    const auto it = target.find(key);
    if (it == target.end() || it->is_null())
        return {};
    if (!it->is_string()) {
        logWrongType(key);
        return {};
    }
    return it->get<QString>();
}

// Only positive values get an explicit plus, so 2 gives "+2", -1 gives "-1" (the minus comes from
// QString::number) and 0 gives "0".
QString signedText(int value)
{
    return value > 0 ? QStringLiteral("+") + QString::number(value) : QString::number(value);
}

// Only "ranged" and "melee" add a suffix; an empty or any other type adds nothing.
QString typeSuffix(const QString &type)
{
    if (type == u"ranged")
        return QStringLiteral(" (Ranged)");
    if (type == u"melee")
        return QStringLiteral(" (Melee)");
    return {};
}

// If the target check throws, the target is treated as single, so its per-target invul and FNP
// phrases are still attempted through the non-throwing readers.
bool isComposite(const Json &target)
{
    try {
        return MathhammerTarget::isComposite(target);
    } catch (const std::exception &) {
        return false;
    }
}

// A throwing group read gives no groups, so callers see an empty list instead of an exception.
std::vector<TargetGroup> groupsOf(const Json &target)
{
    try {
        return MathhammerTarget::groupsOf(target);
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

// When the target is composite but groupsOf fails, the result is an empty string rather than none.
std::optional<QString> targetGroupsText(const Json &target, const QString &separator)
{
    if (!isComposite(target))
        return std::nullopt;
    QStringList labels;
    for (const TargetGroup &group : groupsOf(target))
        labels.append(group.label());
    return labels.join(separator);
}

QString targetModifiersText(const Json &target)
{
    return targetModifierParts(target).join(QStringLiteral(", "));
}

QStringList targetModifierParts(const Json &target)
{
    // Invul and Feel No Pain phrases are shown only for single targets; the hit, wound, AP and
    // damage phrases are shown for both kinds.
    const bool single = !isComposite(target);
    QStringList parts;
    if (single) {
        if (const int v = intOf(target, "invulRanged"); v > 0)
            parts.append(QStringLiteral("Invul vs Ranged ") + QString::number(v) + QStringLiteral("+"));
        if (const int v = intOf(target, "invulMelee"); v > 0)
            parts.append(QStringLiteral("Invul vs Melee ") + QString::number(v) + QStringLiteral("+"));
    }
    // For example, hitModifier -1 with hitModifierType "melee" gives "-1 to Hit (Melee)".
    if (const int v = intOf(target, "hitModifier"); v != 0)
        parts.append(signedText(v) + QStringLiteral(" to Hit") + typeSuffix(textOf(target, "hitModifierType")));
    // Type and condition qualifiers join in one bracket, so +1 with type "ranged" and condition
    // "s_gte_t" gives "+1 to Wound (Ranged, S ≥ T)". With neither qualifier, the bracket is left
    // out.
    if (const int v = intOf(target, "woundModifier"); v != 0) {
        QStringList qualifiers;
        const QString type = textOf(target, "woundModifierType");
        if (type == u"ranged")
            qualifiers.append(QStringLiteral("Ranged"));
        else if (type == u"melee")
            qualifiers.append(QStringLiteral("Melee"));
        const QString condition = textOf(target, "woundModifierCondition");
        if (condition == u"s_gt_t")
            qualifiers.append(QStringLiteral("S > T"));
        else if (condition == u"s_gte_t")
            qualifiers.append(QStringLiteral("S ≥ T"));
        QString part = signedText(v) + QStringLiteral(" to Wound");
        if (!qualifiers.isEmpty())
            part += QStringLiteral(" (") + qualifiers.join(QStringLiteral(", ")) + QStringLiteral(")");
        parts.append(part);
    }
    if (const int v = intOf(target, "apModifier"); v != 0)
        parts.append(signedText(v) + QStringLiteral(" AP") + typeSuffix(textOf(target, "apModifierType")));
    // Exactly -2 is shown as "Half Damage" instead of "-2 Damage"; any other non-zero value is
    // shown signed, so -1 gives "-1 Damage".
    if (const int v = intOf(target, "damageModifier"); v == -2)
        parts.append(QStringLiteral("Half Damage"));
    else if (v != 0)
        parts.append(signedText(v) + QStringLiteral(" Damage"));
    if (single) {
        if (const int v = intOf(target, "feelNoPain"); v > 0)
            parts.append(QStringLiteral("FNP ") + QString::number(v) + QStringLiteral("+"));
        if (const int v = intOf(target, "fnpMortal"); v > 0)
            parts.append(QStringLiteral("FNP ") + QString::number(v) + QStringLiteral("+ vs Mortal"));
        if (const int v = intOf(target, "fnpPsychic"); v > 0)
            parts.append(QStringLiteral("FNP ") + QString::number(v) + QStringLiteral("+ vs Psychic"));
    }
    return parts;
}

QString targetStat(const Json &target, const QString &stat)
{
    // The value starts at 0, so a composite target without groups, or an unrecognised stat name on
    // a composite target, shows 0 in the chosen format.
    int value = 0;
    if (isComposite(target)) {
        const std::vector<TargetGroup> groups = groupsOf(target);
        if (!groups.empty()) {
            const TargetGroup &first = groups.front();
            if (stat == u"wounds")
                value = first.wounds;
            else if (stat == u"save")
                value = first.save;
            else if (stat == u"invul")
                value = first.invul;
            else if (stat == u"toughness")
                value = first.toughness;
        }
    } else {
        // For single targets the stat name itself is the JSON key, so any member name works here,
        // not only the four that composite targets know.
        value = intOf(target, stat.toUtf8().constData());
    }
    // Only invul treats 0 as absent: invul 4 gives "4+", invul 0 gives "-", and save always gets
    // the plus.
    if (stat == u"save")
        return QString::number(value) + QStringLiteral("+");
    if (stat == u"invul")
        return value == 0 ? QStringLiteral("-") : QString::number(value) + QStringLiteral("+");
    return QString::number(value);
}

} // namespace kestrine::mathhammer_display
