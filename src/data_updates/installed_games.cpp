/*
 * Builds the list of games from installed system ids and decides the home screen's game filter.
 * games collapses ids to one profile per game key, effectiveFilter checks a selected key against
 * that list, and passes tests a single system id against the resulting filter.
 */
#include "data_updates/installed_games.h"

#include <QSet>

#include <algorithm>

namespace kestrine {

QList<GameProfile> InstalledGames::games(const QStringList &systemIds)
{
    QList<GameProfile> games;
    QSet<QString> keys;
    // Example: ids mapping to keys [x, wh40k, x] give profiles [x, wh40k] after de-duplication,
    // then [wh40k, x] after the partition.
    for (const QString &id : systemIds) {
        GameProfile profile = GameProfiles::forSystemId(id);
        if (keys.contains(profile.gameKey))
            continue;
        keys.insert(profile.gameKey);
        games.append(std::move(profile));
    }
    // stable_partition moves the wh40k profiles to the front while keeping the first-seen order
    // within both groups.
    std::stable_partition(games.begin(), games.end(), [](const GameProfile &profile) { return profile.isWh40k(); });
    return games;
}

QString InstalledGames::effectiveFilter(const QString &selectedKey, const QList<GameProfile> &games)
{
    // With zero or one game there is nothing to choose between, so no filter applies.
    if (games.size() < 2)
        return QString();
    const bool listed = std::any_of(games.begin(), games.end(),
                                    [&selectedKey](const GameProfile &profile) { return profile.gameKey == selectedKey; });
    return listed ? selectedKey : QString();
}

bool InstalledGames::passes(const QString &systemId, const QString &filter)
{
    // An empty filter lets every system through.
    return filter.isEmpty() || GameProfiles::forSystemId(systemId).gameKey == filter;
}

} // namespace kestrine
