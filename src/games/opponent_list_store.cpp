#include "games/opponent_list_store.h"

#include "gamedata/game_profile.h"

namespace kestrine {

QString OpponentListStore::gameOf(const QString &gameSystemId)
{
    return GameProfiles::forSystemId(gameSystemId).id;
}

} // namespace kestrine
