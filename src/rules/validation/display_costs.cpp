/*
 * Computes the cost figures shown for catalogue entries, separately from the roster sums.
 * effectiveEntryCostsForDisplay copies an entry's costs into a temporary Selection of number 1 and
 * applies the entry's cost modifiers to it through handlePointsModifier, skipping the points type
 * and any field that is not a cost type. aggregateEntryCostsForDisplay adds the costs of mandatory
 * children, reached through child entries and resolved links and scaled by their minimum counts.
 * It returns one merged cost per type id, in first-seen order.
 */
#include "rules/engine/rules_engine.h"

#include "rules/engine/list_helpers.h"
#include "rules/engine/roster_access.h"

#include <QLocale>

#include <cmath>

namespace kestrine {

using detail::orEmpty;

namespace {

// A cost value text as a number; unreadable text reads as 0.
double readNumber(const QString &text, double fallback = 0)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : fallback;
}

QString shortestText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString RulesEngine::formatDisplayValue(double value)
{
    // Whole values print as integers without an exponent, so 40.0 gives '40'. Other values use the
    // shortest form.
    if (value == std::round(value))
        return QString::number(qint64(std::llround(value)));
    return shortestText(value);
}

void RulesEngine::handlePointsModifier(Selection &selection, const Modifier &modifier,
                                       const SelectionEntry &entry)
{
    if (!selection.costs)
        selection.costs.emplace();
    // A missing cost for the modifier's field is created with value '0', so increments start from
    // zero. The new cost is always named 'pts', whatever the field.
    SharedList<Cost> &costs = *selection.costs;
    auto target = std::find_if(costs.begin(), costs.end(),
                               [&modifier](const auto &cost) { return cost->typeId == modifier.field; });
    if (target == costs.end()) {
        auto added = std::make_shared<Cost>();
        added->name = QStringLiteral("pts");
        added->typeId = modifier.field;
        added->value = QStringLiteral("0");
        costs.push_back(added);
        target = costs.end() - 1;
    }
    const QString current = (*target)->value;
    std::optional<QString> value;
    if (modifier.type == u"set") {
        value = modifier.value;
    } else if (modifier.type == u"increment" || modifier.type == u"decrement") {
        // Cost texts are read as real numbers and rounded half away from zero where a whole
        // number is needed ("10.5" counts 11).
        const qint64 base = std::llround(readNumber(current));
        const qint64 step = std::llround(readNumber(modifier.value));
        value = QString::number(modifier.type == u"increment" ? base + step : base - step);
    } else if (modifier.type == u"multiply") {
        // An unreadable multiplier counts as 1 and leaves the value unchanged apart from rounding.
        // Example: '7' times '1.5' gives 11, which is 10.5 rounded away from zero.
        value = QString::number(std::llround(readNumber(current) * readNumber(modifier.value, 1)));
    } else if (modifier.type == u"divide") {
        // A divide takes its base from the entry's own cost of that field when there is one, not
        // from the running value, so repeating a divide gives the same result each time. A divisor
        // of 0 leaves the cost unchanged.
        const double divisor = readNumber(modifier.value, 1);
        if (divisor != 0) {
            double base = readNumber(current);
            for (const auto &cost : orEmpty(entry.costs)) {
                if (cost->typeId == modifier.field) {
                    base = readNumber(cost->value);
                    break;
                }
            }
            const double result = base / divisor;
            QString text = shortestText(result);
            // A whole result keeps a '.0' suffix, so 30 divided by 2 gives '15.0', unless the
            // shortest form used an exponent.
            if (result == std::round(result) && !text.contains(u'e'))
                text += QStringLiteral(".0");
            value = text;
        }
    }
    if (value) {
        // The cost is replaced by a changed copy rather than edited in place, so anything else
        // holding the old shared Cost keeps its value.
        auto changed = std::make_shared<Cost>(**target);
        changed->value = *value;
        *target = changed;
    }
}

SharedList<Cost> RulesEngine::effectiveEntryCostsForDisplay(const SelectionEntry &entry)
{
    SharedList<Cost> copies;
    for (const auto &cost : orEmpty(entry.costs))
        copies.push_back(std::make_shared<Cost>(*cost));
    // With no costs or no modifiers, the plain copies are returned and no temporary Selection is
    // built.
    if (copies.empty())
        return copies;
    const SharedList<Modifier> modifiers =
        processModifiers(entry.modifiers ? &*entry.modifiers : nullptr, &entry.modifierGroups);
    if (modifiers.empty())
        return copies;
    Selection selection(QStringLiteral("display-") + entry.id, entry.name, entry.id, 1);
    selection.costs = copies;
    for (const auto &modifier : modifiers) {
        // Points modifiers are skipped here; only other cost types are changed for display.
        if (modifier->field == ptsTypeId() || !isCostTypeField(modifier->field))
            continue;
        if (!evaluateModifier(*modifier, &selection, selection))
            continue;
        const int times = modifier->repeats ? evaluateRepeat(*modifier, &selection, selection) : 1;
        for (int i = 0; i < times; ++i)
            handlePointsModifier(selection, *modifier, entry);
    }
    return *selection.costs;
}

SharedList<Cost> RulesEngine::aggregateEntryCostsForDisplay(const SelectionEntry &entry,
                                                            const Selection &selection)
{
    QList<QString> order;
    QHash<QString, Shared<Cost>> byType;
    const auto accumulate = [&](const SharedList<Cost> &costs, double multiplier) {
        for (const auto &cost : costs) {
            // Values of the same type add up across the entry and its children and are reformatted
            // each time. Example: an entry costing 10 plus a child costing 5 with minimum 2 gives
            // '20'.
            const double product = readNumber(cost->value) * multiplier;
            auto display = std::make_shared<Cost>();
            display->typeId = cost->typeId;
            if (const auto found = byType.constFind(cost->typeId); found != byType.cend()) {
                display->name = (*found)->name;
                display->value = formatDisplayValue(readNumber((*found)->value) + product);
            } else {
                order.push_back(cost->typeId);
                display->name = cost->name;
                display->value = formatDisplayValue(product);
            }
            byType.insert(cost->typeId, display);
        }
    };
    const auto mandatoryMin = [](const SelectionEntry &child) {
        int minimum = 0;
        for (const auto &constraint : orEmpty(child.constraints)) {
            // Only a 'min' constraint on 'selections' with 'parent' scope marks a child as
            // mandatory, and the largest such value becomes its count.
            if (constraint->type == u"min" && constraint->field == u"selections"
                && constraint->scope == u"parent")
                minimum = std::max(minimum, constraint->value);
        }
        return minimum;
    };
    std::function<void(const SelectionEntry &, double, const QSet<QString> &, int)> walkChildren;
    const auto handleChild = [&](const SelectionEntry &child, double multiplier,
                                 const QSet<QString> &visited, int depth) {
        // A child already on the current path is skipped, which stops cycles through links.
        // Siblings can still repeat a child, because each branch copies its own visited set.
        if (child.id.isEmpty() || visited.contains(child.id))
            return;
        const int minimum = mandatoryMin(child);
        // Optional children (minimum 0) and children hidden for this selection add nothing, and
        // neither do their own children.
        if (minimum <= 0 || isEntryHidden(&child, &selection))
            return;
        // Multipliers compound down the tree: a mandatory child with minimum 3 under a parent with
        // minimum 2 is counted 6 times.
        const double childMultiplier = multiplier * minimum;
        accumulate(effectiveEntryCostsForDisplay(child), childMultiplier);
        QSet<QString> childVisited = visited;
        childVisited.insert(child.id);
        walkChildren(child, childMultiplier, childVisited, depth + 1);
    };
    walkChildren = [&](const SelectionEntry &parent, double multiplier, const QSet<QString> &visited,
                       int depth) {
        // The walk stops after four levels of children below the entry.
        if (depth >= 4)
            return;
        for (const auto &child : orEmpty(parent.selectionEntries))
            handleChild(*child, multiplier, visited, depth);
        for (const auto &link : orEmpty(parent.entryLinks)) {
            const auto resolved = resolveEntryLink(*link);
            if (!resolved->id.isEmpty())
                handleChild(*resolved, multiplier, visited, depth);
        }
    };

    accumulate(effectiveEntryCostsForDisplay(entry), 1);
    walkChildren(entry, 1, QSet<QString>{entry.id}, 0);
    SharedList<Cost> result;
    for (const QString &typeId : order)
        result.push_back(byType.value(typeId));
    return result;
}

} // namespace kestrine
