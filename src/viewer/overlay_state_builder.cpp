/*
 * Builds the overlay snapshot of both sides from the viewer's data. buildOverlayState picks the
 * player's list through a fallback chain and the opponent's list from data.opponent.
 * buildOverlayListData turns each list into units through processSelectionForOverlay and sorts
 * them. Only for the side in the main panel does it also copy the stratagems and rules open there.
 * Open state comes from id-keyed maps in ViewerData, and an id missing from a map counts as
 * closed.
 */
#include "viewer/overlay_state_builder.h"

#include "foundation/homebrew_names.h"
#include "foundation/logging_service.h"
#include "rules/engine/detachment_utils.h"
#include "viewer/stratagem_order.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kestrine {

namespace {

const QString kDetachmentSeparator = u"  \u2022  "_s;
// Position given to units with no primary category, or one missing from the headings, so they sort
// after every real heading.
constexpr int kMissingCategory = 9999;

// Two spaces, a bullet and two spaces go between names, so {"A", "B"} joins to "A  •  B". No names
// gives nullopt rather than an empty string.
std::optional<QString> joinedNames(const QStringList &names)
{
    return names.isEmpty() ? std::nullopt : std::optional<QString>(names.join(kDetachmentSeparator));
}

// A null list and a list with an empty id both count as no list.
bool hasId(const ArmyListPtr &list)
{
    return list && !list->id.isEmpty();
}

std::optional<QString> presentText(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Empty rule texts become nullopt, so they serialise as null.
OverlayStratagem toOverlay(const Stratagem &stratagem)
{
    OverlayStratagem out;
    out.id = stratagem.id;
    out.name = stratagem.name;
    out.cpCost = stratagemCost(stratagem);
    out.whenRules = presentText(stratagem.whenRules);
    out.targetRules = presentText(stratagem.targetRules);
    out.effectRules = presentText(stratagem.effectRules);
    out.restrictionRules = presentText(stratagem.restrictionRules);
    out.secondaryEffect = presentText(stratagem.secondaryEffect);
    if (!stratagem.secondaryEffect.isEmpty() || stratagem.secondaryEffectAdditionalCpCost != 0)
        out.secondaryEffectAdditionalCpCost = stratagem.secondaryEffectAdditionalCpCost;
    return out;
}

template <typename Rule> OverlayRule toOverlay(const Rule &rule)
{
    return OverlayRule{rule.id, rule.name, rule.description};
}

bool isOpen(const QHash<QString, bool> &expanded, const QString &id)
{
    return expanded.value(id, false);
}

// Position of each top-level unit's primary category among the list's display categories.
QHash<QString, int> categoryPositions(const ArmyList &list, const ForceList &forces, const OverlayBuildContext &context)
{
    // Maps each category entry id to its heading index. With no displayCategories callback or no
    // headings this stays empty, every unit gets kMissingCategory, and the name becomes the only
    // order.
    QHash<QString, int> byEntryId;
    if (context.displayCategories) {
        if (const CategoryHeadings headings = context.displayCategories(list)) {
            for (int i = 0; i < int(headings->size()); ++i)
                byEntryId.insert((*headings)[i]->id, i);
        }
    }
    QHash<QString, int> positions;
    for (const ForcePtr &force : forces) {
        for (const SelectionPtr &selection : force->selections) {
            // Only the first selection with a given id is kept.
            if (positions.contains(selection->id))
                continue;
            QString primary;
            // The first category flagged primary wins. A selection without categories keeps an
            // empty primary and so gets kMissingCategory.
            if (selection->categories) {
                const auto it = std::find_if(selection->categories->begin(), selection->categories->end(),
                                             [](const Category &category) { return category.primary; });
                if (it != selection->categories->end())
                    primary = it->entryId;
            }
            positions.insert(selection->id, byEntryId.value(primary, kMissingCategory));
        }
    }
    return positions;
}

void sortUnits(std::vector<OverlayUnit> &units, const QHash<QString, int> &positions)
{
    // Expanded units come first, then merged entries (names containing " + ") before single units,
    // then single units by heading position, and finally all by name. Merged entries skip the
    // position step. For example, collapsed "Alpha" sorts after expanded "Zed", and "Squad +
    // Captain" before "Captain". stable_sort keeps input order for equal names.
    std::stable_sort(units.begin(), units.end(), [&](const OverlayUnit &a, const OverlayUnit &b) {
        if (a.expanded != b.expanded)
            return a.expanded;
        const bool aMerged = a.name.contains(u" + "_s);
        const bool bMerged = b.name.contains(u" + "_s);
        if (aMerged != bMerged)
            return aMerged;
        if (!aMerged) {
            const int aPosition = positions.value(a.id, kMissingCategory);
            const int bPosition = positions.value(b.id, kMissingCategory);
            if (aPosition != bPosition)
                return aPosition < bPosition;
        }
        return a.name < b.name;
    });
}

} // namespace

OverlayListData buildOverlayListData(const ViewerData &data, const OverlayBuildContext &context, const ArmyList &list,
                                     std::optional<QString> detachmentName, bool isPlayer)
{
    const ViewerSide &side = isPlayer ? data.player : data.opponentSide;
    OverlayListData out;
    out.name = homebrewListDisplayName(list.name, list.catalogue);
    out.detachmentName = std::move(detachmentName);
    const ForceList forces = list.forces();
    for (const ForcePtr &force : forces) {
        for (const SelectionPtr &selection : force->selections)
            processSelectionForOverlay(data, context, list, selection, side, out.units, out.killedUnits);
    }
    const QHash<QString, int> positions = categoryPositions(list, forces, context);
    sortUnits(out.units, positions);
    sortUnits(out.killedUnits, positions);

    // Only the side in the main panel gets stratagems and rules: the player when showingOpponent
    // is false, the opponent when it is true. The reference chosen next is therefore always this
    // side's own.
    if (isPlayer == data.showingOpponent)
        return out;
    const RosterReferenceData &reference = data.showingOpponent ? data.opponentSide.reference : data.player.reference;
    // Faction stratagems come before generic ones, and each is taken only if open; a missing list
    // counts as empty.
    for (const auto *stratagems : {&reference.stratagems, &reference.genericStratagems}) {
        for (const Stratagem &stratagem : stratagems->value_or(QList<Stratagem>{})) {
            if (isOpen(data.expandedStratagems, stratagem.id))
                out.stratagems.push_back(toOverlay(stratagem));
        }
    }
    for (const ArmyRule &rule : reference.armyRules.value_or(QList<ArmyRule>{})) {
        if (isOpen(data.expandedArmyRules, rule.id))
            out.armyRules.push_back(toOverlay(rule));
    }
    for (const DetachmentBundle &bundle : reference.bundles.value_or(QList<DetachmentBundle>{})) {
        OverlayDetachment detachment{bundle.name, {}};
        for (const DetachmentRule &rule : bundle.rules) {
            if (isOpen(data.expandedDetachmentRules, rule.id))
                detachment.rules.push_back(toOverlay(rule));
        }
        // Bundles with no open rules are dropped, so detachments is non-empty exactly when
        // detachmentRules is, and the JSON gating relies on that.
        if (detachment.rules.empty())
            continue;
        out.detachmentRules.insert(out.detachmentRules.end(), detachment.rules.begin(), detachment.rules.end());
        out.detachments.push_back(std::move(detachment));
    }
    return out;
}

OverlayState buildOverlayState(const ViewerData &data, const OverlayBuildContext &context)
{
    OverlayState state;
    try {
        // The player list falls back from viewedList to currentList (unless the opponent is
        // shown), then to the controller's list, then to routeList. The first with a non-empty id
        // is used.
        ArmyListPtr list = data.viewedList;
        if (!hasId(list) && !data.showingOpponent)
            list = data.currentList;
        if (!hasId(list) && context.controllerList)
            list = context.controllerList();
        if (!hasId(list))
            list = context.routeList;
        if (hasId(list)) {
            try {
                state.playerList = buildOverlayListData(
                    data, context, *list, joinedNames(DetachmentUtils::selectedDetachmentNames(*list)), true);
            } catch (const std::exception &error) {
                LoggingService::error(u"Error building player list overlay data: "_s, error);
                state.playerList.reset();
            }
        }
        const ArmyListPtr &opponent = data.opponent.list;
        if (hasId(opponent)) {
            std::optional<QString> names = joinedNames(DetachmentUtils::selectedDetachmentNames(*opponent));
            // Falls back to the detachments stored with the opponent when its selections name
            // none.
            if (!names)
                names = joinedNames(data.opponent.detachments);
            state.opponentList = buildOverlayListData(data, context, *opponent, std::move(names), false);
        }
    } catch (const std::exception &error) {
        LoggingService::error(u"Error building overlay state: "_s, error);
        return {};
    }
    return state;
}

} // namespace kestrine
