/*
 * Makes an export copy of an army list in which association holders become concrete pieces under
 * the model selections they are assigned to. materialize deep-copies every force, then for each
 * top-level selection runs the caller's reconcile function and then materializeUnit.
 * materializeUnit works bottom-up. For each holder child it counts assignments per target id,
 * splits a model stack with splitOut when only part of it receives pieces, and attaches a holder
 * clone whose number is the count placed. distributeChildren shares a split stack's nested picks
 * between the original and the clone in proportion to their model counts.
 */
#include "rules/attachments/association_materializer.h"

#include "rules/engine/roster_access.h"

#include "gamedata/army_list.h"
#include "gamedata/selection.h"

#include <QHash>
#include <QStringList>

#include <cmath>

namespace kestrine {

namespace {

// Depth-first in child order. It returns the first descendant with the id, never the root itself,
// and nullptr when none matches.
Selection *findInSubtree(const Selection &root, const QString &id)
{
    for (const auto &child : roster::children(root)) {
        if (child->id == id)
            return child.get();
        if (Selection *found = findInSubtree(*child, id))
            return found;
    }
    return nullptr;
}

// Checks the direct children before descending, and returns the list that directly contains
// target. It returns nullptr when target is not below root.
SelectionList *childListHolding(Selection &root, const Selection &target)
{
    if (root.selections) {
        for (const auto &child : *root.selections) {
            if (child.get() == &target)
                return &*root.selections;
        }
        for (const auto &child : *root.selections) {
            if (SelectionList *found = childListHolding(*child, target))
                return found;
        }
    }
    return nullptr;
}

// Example: splitting 2 out of a stack of 5. A child with number 5 gets a share of min(5,
// round(2·5/5)) = 2, so the copy holds 2 and the source keeps 3. A child with number 1 gets
// round(0.4) = 0, so it stays whole in the source and its empty copy is erased.
void distributeChildren(Selection &source, Selection &copy, qint64 whole, qint64 part)
{
    if (whole <= 0 || !source.selections || !copy.selections)
        return;
    SelectionList &sourceChildren = *source.selections;
    SelectionList &copyChildren = *copy.selections;
    // Children are paired by index, and only up to the shorter list.
    const std::size_t pairs = std::min(sourceChildren.size(), copyChildren.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        Selection &sourceChild = *sourceChildren[i];
        Selection &copyChild = *copyChildren[i];
        const qint64 each = sourceChild.number;
        const qint64 share = std::min<qint64>(
            each, std::llround(static_cast<double>(part) * static_cast<double>(each) /
                               static_cast<double>(whole)));
        copyChild.number = share;
        sourceChild.number = each - share;
        // Nested picks are split by the same ratio, using this child's own count as the whole.
        distributeChildren(sourceChild, copyChild, each, share);
    }
    // Children left with a number below 1 are removed from both lists.
    const auto empty = [](const SelectionPtr &child) { return child->number < 1; };
    std::erase_if(copyChildren, empty);
    std::erase_if(sourceChildren, empty);
}

// Asking for the whole stack or more returns target unsplit, and so does a target that is not
// found under unit. Otherwise, for target 5 and count 2, a clone of 2 is inserted right after
// target and target keeps 3.
Selection &splitOut(Selection &unit, Selection &target, qint64 count)
{
    if (count >= target.number)
        return target;
    SelectionList *holding = childListHolding(unit, target);
    if (!holding)
        return target;
    SelectionPtr clone = target.clone();
    clone->number = count;
    // This runs before the subtraction because it needs the stack's full number as the whole.
    distributeChildren(target, *clone, target.number, count);
    target.number -= count;
    const auto position =
        std::find_if(holding->begin(), holding->end(),
                     [&target](const SelectionPtr &child) { return child.get() == &target; });
    holding->insert(position + 1, clone);
    return *clone;
}

void materializeUnit(Selection &unit)
{
    const SelectionList children = roster::children(unit);
    // Children are handled first, so nested holders are already turned into pieces before this
    // level's holders are placed.
    for (const auto &child : children)
        materializeUnit(*child);

    // Holders are collected first because the loop below erases from and appends to the unit's
    // children.
    SelectionList holders;
    for (const auto &child : roster::children(unit)) {
        if (!child->associatedToIds().isEmpty())
            holders.push_back(child);
    }
    for (const auto &holder : holders) {
        const QStringList assigned = holder->associatedToIds();
        QStringList order;
        QHash<QString, qint64> counts;
        // For ids ["a","b","a"], order becomes a, b and counts become a:2, b:1, so targets are
        // handled in first-seen order.
        for (const QString &id : assigned) {
            if (!counts.contains(id))
                order << id;
            ++counts[id];
        }
        qint64 placed = 0;
        for (const QString &id : order) {
            Selection *target = findInSubtree(unit, id);
            if (!target)
                continue;
            // No more pieces than the target has models. Ids with no matching selection are
            // skipped.
            const qint64 toPlace = std::min(counts.value(id), target->number);
            if (toPlace <= 0)
                continue;
            Selection &carrier =
                toPlace >= target->number ? *target : splitOut(unit, *target, toPlace);
            SelectionPtr piece = holder->clone();
            piece->number = toPlace;
            // Clearing the association keeps the piece from being treated as a holder again.
            piece->associatedTo.reset();
            carrier.children().push_back(piece);
            placed += toPlace;
        }
        // Example: a holder of 3 with 2 placed stays as an unassigned holder of 1. When everything
        // is placed, the holder is removed.
        if (placed < holder->number) {
            holder->number -= placed;
            holder->associatedTo.reset();
        } else {
            std::erase(unit.children(), holder);
        }
    }
}

} // namespace

std::shared_ptr<ArmyList>
AssociationMaterializer::materialize(const ArmyList &list,
                                     const std::function<void(Selection &)> &reconcile)
{
    ForceList forces;
    for (const auto &force : list.forces()) {
        // Forces are cloned together with their selections, so the edits below leave the input
        // list unchanged.
        forces.push_back(force->cloneWithSelections());
    }
    ArmyList::Changes changes;
    changes.forces = forces;
    auto result = std::make_shared<ArmyList>(list.copyWith(changes));
    for (const auto &force : result->forces()) {
        for (const auto &selection : force->selections) {
            // Reconcile runs before materializing, so pieces follow assignments that were checked
            // against the unit's current models.
            reconcile(*selection);
            materializeUnit(*selection);
        }
    }
    return result;
}

} // namespace kestrine
