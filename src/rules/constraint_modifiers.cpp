/*
 * Works out the effective values of constraints once the modifiers aimed at them are applied.
 * ConstraintValueMath::apply does the arithmetic of one modifier repeated a given number of times.
 * processConstraintModifiers gathers the owner's modifiers and the unit-level constraint modifiers
 * from the installed rules host. For each constraint it applies every holding "set" first, then
 * the arithmetic modifiers in list order.
 */
#include "rules/constraint_value_math.h"
#include "rules/constraints_service.h"
#include "rules/rules_host.h"

#include <cmath>

namespace kestrine {

namespace ConstraintValueMath {

// Multiply has no overflow guard: 3 multiplied by 2 with 3 repeats gives 24. Division by 0 leaves
// the value as it is.
int apply(int value, const QString &type, int amount, int repeats)
{
    if (repeats <= 0)
        return value;
    if (type == u"increment")
        return value + amount * repeats;
    if (type == u"decrement")
        return value - amount * repeats;
    if (type == u"multiply") {
        for (int i = 0; i < repeats; ++i)
            value *= amount;
        return value;
    }
    if (type == u"divide") {
        if (amount == 0)
            return value;
        for (int i = 0; i < repeats; ++i)
            value = int(std::floor(double(value) / double(amount)));
        return value;
    }
    return value;
}

} // namespace ConstraintValueMath

namespace {

bool isArithmetic(const QString &type)
{
    return type == u"increment" || type == u"decrement" || type == u"multiply" || type == u"divide";
}

// Entries and groups run their modifiers and modifier groups through the host; a category's
// modifiers are returned as stored. Any other owner contributes none.
SharedList<Modifier> ownerModifiers(RulesHost &host, const Subject &owner)
{
    if (const auto *entry = std::get_if<const SelectionEntry *>(&owner)) {
        const SelectionEntry &e = **entry;
        return host.processModifiers(e.modifiers ? &*e.modifiers : nullptr, &e.modifierGroups);
    }
    if (const auto *group = std::get_if<const SelectionEntryGroup *>(&owner)) {
        const SelectionEntryGroup &g = **group;
        return host.processModifiers(g.modifiers ? &*g.modifiers : nullptr,
                                     g.modifierGroups ? &*g.modifierGroups : nullptr);
    }
    if (const auto *category = std::get_if<const CategoryEntry *>(&owner))
        return (*category)->modifiers;
    return {};
}

} // namespace

std::vector<Constraint> ConstraintsService::processConstraintModifiers(const std::vector<Constraint> &constraints,
                                                                       const Selection &selection,
                                                                       const Subject &owner,
                                                                       const Selection &topLevelSelection,
                                                                       bool anchorParentOnTarget)
{
    if (constraints.empty())
        return {};
    RulesHost &host = rulesHost();
    SharedList<Modifier> modifiers = ownerModifiers(host, owner);
    std::optional<QString> excluded;
    // Only an entry owner passes its id as excluded to the unit-level collection; groups and
    // categories exclude nothing.
    if (const auto *entry = std::get_if<const SelectionEntry *>(&owner))
        excluded = (*entry)->id;
    const SharedList<Modifier> unitModifiers = host.collectUnitConstraintModifiers(topLevelSelection, excluded);
    modifiers.insert(modifiers.end(), unitModifiers.begin(), unitModifiers.end());
    // Group owners always anchor; other owners anchor only when the caller asks.
    const bool anchor = std::holds_alternative<const SelectionEntryGroup *>(owner) || anchorParentOnTarget;

    std::vector<Constraint> effective;
    effective.reserve(constraints.size());
    // Each constraint is copied, so the input is left untouched and the output matches it in order
    // and size.
    for (const Constraint &constraint : constraints) {
        Constraint current = constraint;
        // Modifiers are matched on the original constraint id. When several "set" modifiers hold,
        // the last in the list wins because each overwrites the value.
        for (const auto &modifier : modifiers) {
            if (modifier->type == u"set" && modifier->field == constraint.id
                && host.evaluateModifier(*modifier, &selection, topLevelSelection, true, anchor))
                current.value = ConstraintValueMath::amountOf(modifier->value);
        }
        // Arithmetic builds on the value left by the "set" pass, in list order, evaluated with the
        // fourth argument false.
        for (const auto &modifier : modifiers) {
            if (!isArithmetic(modifier->type) || modifier->field != constraint.id)
                continue;
            const bool holds = host.evaluateModifier(*modifier, &selection, topLevelSelection, false, anchor);
            const int amount = ConstraintValueMath::amountOf(modifier->value);
            if (!modifier->repeats || modifier->repeats->empty()) {
                if (holds)
                    current.value = ConstraintValueMath::apply(current.value, modifier->type, amount);
                continue;
            }
            // An increment of 1 whose repeat count comes back as 3 adds 3. A count of 0, or a
            // condition that fails, leaves the value as it is.
            const int count = host.evaluateRepeat(*modifier, &selection, topLevelSelection, &topLevelSelection, anchor);
            if (count > 0 && holds)
                current.value = ConstraintValueMath::apply(current.value, modifier->type, amount, count);
        }
        effective.push_back(std::move(current));
    }
    return effective;
}

} // namespace kestrine
