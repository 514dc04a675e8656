/*
 * Works out effective constraint values by applying modifiers to constraints.
 * processConstraintModifiers gathers the modifiers of the owning entry, group or category plus
 * unit-wide ones. For each constraint it then applies every holding "set" modifier first and the
 * arithmetic ones after, in list order. ConstraintValueMath does the arithmetic on qint64 through
 * saturating helpers, and ForceEntryLimit applies modifiers in a single mixed pass. A constraint
 * whose value does not change is returned as the same shared object.
 */
#include "rules/engine/effective_constraints.h"

#include "rules/engine/rules_host.h"
#include "rules/engine/saturating.h"
#include "rules/engine/unit_constraint_modifiers.h"

#include "gamedata/selection.h"

#include <cmath>
#include <limits>

namespace kestrine {

namespace ConstraintValueMath {

// Unparsable text gives 0; a parsed qint64 goes through saturating::toInt.
int amountOf(const QString &value)
{
    bool ok = false;
    const qint64 amount = value.trimmed().toLongLong(&ok);
    return ok ? saturating::toInt(amount) : 0;
}

// Zero or negative repeats leave the value. Increment and decrement scale the amount by the
// repeats, so 3 decremented by 2 twice gives -1, and an unknown type leaves the value unchanged.
int apply(int value, const QString &type, int amount, qint64 repeats)
{
    if (repeats <= 0)
        return value;
    if (type == u"increment")
        return saturating::toInt(saturating::add(value, saturating::mul(amount, repeats)));
    if (type == u"decrement")
        return saturating::toInt(saturating::sub(value, saturating::mul(amount, repeats)));
    if (type == u"multiply") {
        // Shortcuts: an amount of 1 or a zero value keeps the value, 0 gives 0, and -1 flips the
        // sign on odd repeats. Otherwise 3 times 2 over 3 repeats gives 24, and the loop stops
        // once an int limit is reached.
        if (amount == 1 || value == 0)
            return value;
        if (amount == 0)
            return 0;
        if (amount == -1)
            return repeats % 2 == 0 ? value : saturating::toInt(-qint64(value));
        qint64 current = value;
        // |amount| >= 2: the value leaves the int range within 32 steps.
        for (qint64 step = 0; step < repeats; ++step) {
            current = saturating::toInt(saturating::mul(current, amount));
            if (current == std::numeric_limits<int>::max() || current == std::numeric_limits<int>::min())
                break;
        }
        return saturating::toInt(current);
    }
    if (type == u"divide") {
        // Dividing by 0 or 1 leaves the value, and -1 flips the sign on odd repeats. Division
        // floors, so -7 divided by 2 gives -4. The loop stops when a step no longer changes the
        // value: 5 divided by 2 twice gives 2 and then 1.
        if (amount == 0 || amount == 1)
            return value;
        if (amount == -1)
            return repeats % 2 == 0 ? value : saturating::toInt(-qint64(value));
        qint64 current = value;
        for (qint64 step = 0; step < repeats; ++step) {
            const auto next = static_cast<qint64>(std::floor(double(current) / double(amount)));
            if (next == current)
                break;
            current = next;
        }
        return saturating::toInt(current);
    }
    return value;
}

} // namespace ConstraintValueMath

namespace {

// Hands back the same pointer when the value already matches; otherwise copyWith makes a copy with
// only the value changed.
Shared<Constraint> withValue(const Shared<Constraint> &constraint, int value)
{
    if (constraint->value == value)
        return constraint;
    return copyWith(*constraint, [value](Constraint &copy) { copy.value = value; });
}

bool isArithmetic(const QString &type)
{
    return type == u"increment" || type == u"decrement" || type == u"multiply" || type == u"divide";
}

} // namespace

SharedList<Constraint> processConstraintModifiers(const SharedList<Constraint> &constraints,
                                                  const Selection &selection, ConstraintOwner owner,
                                                  const Selection &topLevelSelection, bool anchorParentOnTarget,
                                                  UnitConstraintModifiers *unitModifiers)
{
    RulesHost &host = rulesHost();
    if (constraints.empty())
        return {};
    SharedList<Modifier> modifiers;
    std::optional<QString> excludedOwnerId;
    // An entry's id is excluded from the unit-wide modifiers, a group forces anchorParentOnTarget
    // to true, and a category's modifier list is used without processModifiers.
    if (const auto *entry = std::get_if<const SelectionEntry *>(&owner)) {
        modifiers = host.processModifiers((*entry)->modifiers ? &*(*entry)->modifiers : nullptr,
                                          &(*entry)->modifierGroups);
        excludedOwnerId = (*entry)->id;
    } else if (const auto *group = std::get_if<const SelectionEntryGroup *>(&owner)) {
        modifiers = host.processModifiers((*group)->modifiers ? &*(*group)->modifiers : nullptr,
                                          (*group)->modifierGroups ? &*(*group)->modifierGroups : nullptr);
        anchorParentOnTarget = true;
    } else if (const auto *category = std::get_if<const CategoryEntry *>(&owner)) {
        modifiers = (*category)->modifiers;
    }
    // When unitModifiers is given, its forUnit supplies the unit-wide modifiers; otherwise the
    // host collects them.
    const SharedList<Modifier> fromUnit = unitModifiers
        ? unitModifiers->forUnit(topLevelSelection, excludedOwnerId)
        : host.collectUnitConstraintModifiers(topLevelSelection, excludedOwnerId);
    modifiers.insert(modifiers.end(), fromUnit.begin(), fromUnit.end());

    SharedList<Constraint> result;
    result.reserve(constraints.size());
    const Subject subject(&selection);
    for (const auto &constraint : constraints) {
        Shared<Constraint> effective = constraint;
        // Set modifiers are checked with countLastIdSectionOnly true, and a later holding set
        // overrides an earlier one.
        for (const auto &modifier : modifiers) {
            if (modifier->type != u"set" || modifier->field != constraint->id)
                continue;
            if (host.evaluateModifier(*modifier, subject, topLevelSelection, true, anchorParentOnTarget))
                effective = withValue(effective, ConstraintValueMath::amountOf(modifier->value));
        }
        // Arithmetic runs after every set, so a set cannot discard an increment; these are checked
        // with countLastIdSectionOnly false.
        for (const auto &modifier : modifiers) {
            if (!isArithmetic(modifier->type) || modifier->field != constraint->id)
                continue;
            const bool holds = host.evaluateModifier(*modifier, subject, topLevelSelection, false, anchorParentOnTarget);
            const int amount = ConstraintValueMath::amountOf(modifier->value);
            if (!modifier->repeats || modifier->repeats->empty()) {
                if (holds)
                    effective = withValue(effective, ConstraintValueMath::apply(effective->value, modifier->type, amount));
                continue;
            }
            // With repeats the amount is applied that many times, so a limit of 1 with an
            // increment of 1 repeated 3 times becomes 4.
            const int repeats = host.evaluateRepeat(*modifier, subject, topLevelSelection, &topLevelSelection,
                                                    anchorParentOnTarget);
            if (repeats > 0 && holds)
                effective = withValue(effective,
                                      ConstraintValueMath::apply(effective->value, modifier->type, amount, repeats));
        }
        result.push_back(effective);
    }
    return result;
}

namespace ForceEntryLimit {

// One pass in list order with set and arithmetic mixed, so a later set overrides earlier
// increments. Modifiers for other ids, or whose holds returns false, are skipped, and no repeats
// are applied.
int effective(int value, const QString &constraintId, const SharedList<Modifier> &modifiers,
              const std::function<bool(const Modifier &)> &holds)
{
    for (const auto &modifier : modifiers) {
        if (modifier->field != constraintId || !holds(*modifier))
            continue;
        const int amount = ConstraintValueMath::amountOf(modifier->value);
        value = modifier->type == u"set" ? amount : ConstraintValueMath::apply(value, modifier->type, amount);
    }
    return value;
}

} // namespace ForceEntryLimit

} // namespace kestrine
