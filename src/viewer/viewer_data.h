#pragma once

#include "viewer/roster_grouping.h"

#include "games/in_game_usage_store.h"
#include "games/opponent_list_store.h"
#include "gamedata/army_list.h"
#include "rules/reference/detachment_reference.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrine {

// The rules and stratagems of one side; every field stays absent until loaded.
struct RosterReferenceData final
{
    std::optional<QString> detachmentName;
    std::optional<QList<Stratagem>> stratagems;
    std::optional<QList<Stratagem>> genericStratagems;
    std::optional<QList<DetachmentRule>> detachmentRules;
    std::optional<QList<ArmyRule>> armyRules;
    std::optional<QList<DetachmentBundle>> bundles;

    void apply(const DetachmentReferenceData &data, const QStringList &detachmentNames);
};

// What the roster viewer shows of one side of a game.
struct ViewerSide final
{
    QSet<QString> killedIds;
    InGameUsageStore usage;
    RosterReferenceData reference;
};

// The in-game state of an open roster viewer, shared by its two panels and read by the overlay.
struct ViewerData final
{
    ArmyListPtr viewedList;
    ArmyListPtr currentList;
    OpponentListStore opponent;
    ViewerSide player;
    ViewerSide opponentSide;
    RosterGrouping grouping;
    QHash<QString, bool> expandedUnits;
    QHash<QString, bool> expandedStratagems;
    QHash<QString, bool> expandedArmyRules;
    QHash<QString, bool> expandedDetachmentRules;
    int collapseGeneration = 0;
    bool locked = false;
    bool showingOpponent = false;
    bool isProfileView = false;

    [[nodiscard]] ViewerSide &side(bool opponentSide) { return opponentSide ? this->opponentSide : player; }
    [[nodiscard]] bool anyUnitExpanded() const;
};

} // namespace kestrine
