#pragma once

#include "gamedata/army_list.h"

#include <qcoro/qcorotask.h>

namespace kestrine {

// The versus-mode opponent list stored for a game, as the Auspex Array export reads it. The
// live-game subsystem registers it; without one the export has no opponent.
class OpponentRosterSource
{
public:
    virtual ~OpponentRosterSource() = default;
    // The opponent list of the game of the game-system id, or null; may throw.
    virtual QCoro::Task<ArmyListPtr> opponentListFor(QString gameSystemId) = 0;
};

} // namespace kestrine
