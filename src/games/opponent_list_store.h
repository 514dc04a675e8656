#pragma once

#include "gamedata/army_list.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

// The saved versus-mode opponent of each game: its list and its faction pick. The live-games
// subsystem registers the store; while none is registered, no opponent is saved. Never throws:
// read errors are logged by the store and answer nothing.
class OpponentListStore
{
public:
    virtual ~OpponentListStore() = default;

    // The game key of a game-system id: the id of the system's game profile.
    [[nodiscard]] static QString gameOf(const QString &gameSystemId);

    // The saved opponent list of the game, or null.
    virtual QCoro::Task<ArmyListPtr> load(QString gameKey) = 0;
    // The opponent faction saved for the game of the game-system id, or none.
    virtual QCoro::Task<std::optional<QString>> factionPickFor(QString gameSystemId) = 0;
};

} // namespace kestrine
