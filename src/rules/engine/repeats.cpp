/*
 * Computes how many times a modifier's repeats fire for a selection. For each repeat it counts
 * matching selections or models in the repeat's scope, divides the count by the repeat's value,
 * rounds up or down, and adds the result to a running total. A count takes one of three paths:
 * models counted across the scope, a per-parent count when the scope is "model" and the subject
 * resolves to a selection other than the anchor, or a general scope search. Association-group
 * counts are added on top when the repeat asks for them.
 */
#include "rules/engine/rules_engine.h"

#include "rules/engine/roster_access.h"
#include "rules/engine/rules_logging.h"

#include <cmath>

namespace kestrine {

int RulesEngine::evaluateRepeat(const Modifier &modifier, const Subject &subject,
                                const Selection &anchor, const Selection *topLevelSelection,
                                bool isGroupConstraint)
{
    qCDebug(lcRules).noquote() << "Evaluating repeats for" << anchor.name;
    // A modifier with no repeat list never repeats.
    if (!modifier.repeats)
        return 0;
    // Scope searches are rooted at the explicit top-level selection when one is given, otherwise
    // at the anchor itself.
    const Selection &top = topLevelSelection ? *topLevelSelection : anchor;
    const Selection *selection = subjectSelection(subject);
    int total = 0;
    for (const auto &repeat : *modifier.repeats) {
        qCDebug(lcRules).noquote().nospace()
            << "Processing repeat - Scope: " << repeat->scope << ", ChildId: " << repeat->childId
            << ", Value: " << repeat->value << ", RoundUp: " << repeat->roundUp
            << ", Include Child Selections: " << repeat->includeChildSelections;
        const bool childIsModel = repeat->childId == u"model";
        qint64 count = 0;
        if (childIsModel) {
            count = countModelsWithScope(&anchor, repeat->scope, anchor, repeat->includeChildSelections);
        } else if (repeat->scope == u"model" && selection && selection != &anchor) {
            // The count is taken from the subject's parent and divided by the parent's number,
            // giving a per-parent-model figure. For example, 6 matches under a parent of number 3
            // give 2; integer division truncates, so 7 matches also give 2.
            const Selection *parent = getParentSelection(subject, firstForceSelections(), top);
            if (!parent->id.isEmpty()) {
                count = countMatchingSelections({parent}, repeat->childId, false,
                                                repeat->includeChildSelections);
                // A parent number of zero or less leaves the raw count undivided.
                if (parent->number > 0)
                    count /= parent->number;
            } else {
                // With an empty parent id the anchor's own children are counted instead.
                count = countMatchingSelections({&anchor}, repeat->childId, false,
                                                repeat->includeChildSelections);
            }
        } else {
            count = countMatchingSelectionsInScope(&anchor, repeat->scope, repeat->childId,
                                                   repeat->includeChildSelections, top, false,
                                                   isGroupConstraint);
        }
        if (repeat->traverseAssociationGroup)
            count += associationGroupCount(&anchor, repeat->scope, repeat->childId,
                                           repeat->includeChildSelections, top, childIsModel);
        qCDebug(lcRules).noquote().nospace() << "Count result: " << count;

        // A repeat without a value (0) has no steps.
        int steps = 0;
        if (repeat->value != 0) {
            // For example, count 7 and value 3 give a ratio of 2.33, which is 3 steps when
            // rounding up and 2 when rounding down.
            const double ratio = double(count) / double(repeat->value);
            steps = int(repeat->roundUp ? std::ceil(ratio) : std::floor(ratio));
        }
        qCDebug(lcRules).noquote().nospace()
            << (repeat->roundUp ? "Rounding up: " : "Rounding down: ") << count << " / "
            << repeat->value << " = " << steps;
        // Steps from all repeats add up, so two repeats yielding 2 and 1 give 3.
        total += steps;
        qCDebug(lcRules).noquote().nospace() << "Current total repeat count: " << total;
    }
    qCDebug(lcRules).noquote().nospace()
        << "Final repeat count for " << anchor.name << ": " << total;
    return total;
}

} // namespace kestrine
