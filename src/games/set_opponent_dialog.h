#pragma once

#include "gamedata/army_list.h"

#include <qcoro/qcorotask.h>

class QWidget;

namespace kestrine {

class OpponentListStore;

// The dialogs that choose the versus-mode opponent and store it in a slot; registered by the
// game-start subsystem. Both refuse while a live game is linked.
class SetOpponentDialog
{
public:
    virtual ~SetOpponentDialog() = default;
    // Lets the user pick the opponent; true when one was stored in the slot.
    virtual QCoro::Task<bool> show(QWidget *context, OpponentListStore &store, ArmyListPtr playerList) = 0;
    // Before a new game: use the current opponent, set a new one or start a live game; true to go on.
    virtual QCoro::Task<bool> confirm(QWidget *context, OpponentListStore &store, ArmyListPtr playerList) = 0;
};

} // namespace kestrine
