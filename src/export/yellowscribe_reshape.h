#pragma once

#include "gamedata/army_list.h"

#include "foundation/logging_service.h"

#include <QStringList>

namespace kestrine {

// Reshapes the selection tree of a freshly parsed copy of a list for YellowScribe: container
// picks flattened, model stacks whose weapons cannot be shared out evenly split into single
// models. Changes the lists in place; never the list being edited.
class YellowScribeModelSplitter final
{
public:
    YellowScribeModelSplitter() = delete;

    static void flattenContainers(SelectionList &selections, bool isTopLevel = true, const QString &parentPath = {});
    static void splitModelStacks(SelectionList &selections);
    [[nodiscard]] static SelectionList splitStack(const Selection &stack);
    [[nodiscard]] static bool needsSplitting(const Selection &selection);
    [[nodiscard]] static bool bearsWeapons(const Selection &selection);
    [[nodiscard]] static QString groupKey(const std::optional<QString> &entryGroupPath);
    // Every descendant's number becomes ceil(number × newCount ÷ oldCount).
    static void rescaleSubtree(Selection &selection, qint64 oldCount, qint64 newCount);
};

// Profiles of other types than the four YellowScribe reads become abilities.
class YellowScribeProfileAdapter final
{
public:
    YellowScribeProfileAdapter() = delete;

    // Nothing when every characteristic is blank.
    [[nodiscard]] static ProfilePtr asAbility(const Profile &profile, const QString &selectionName);
    static void adapt(SelectionList &selections, LogSummary &summary);
};

// The stored roster's XML reshaped for YellowScribe: markers removed, Crusade units not deployed
// dropped, units ordered by the display categories, stacks split, profiles adapted and the
// game-system id replaced by BattleScribe's for the edition.
[[nodiscard]] QString reshapeRosterForYellowScribe(const QString &storedXml, const QStringList &displayCategories);

} // namespace kestrine
