#pragma once

#include "gamedata/game_profile.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrine {

// The games (grouped by game key) of a list of installed system ids and the home screen's filter.
class InstalledGames final
{
public:
    InstalledGames() = delete;

    // One profile per game key, the first seen; the "wh40k" game first. An empty id stands for
    // the default profile.
    [[nodiscard]] static QList<GameProfile> games(const QStringList &systemIds);
    // The selected key when at least two games are listed and one has it; otherwise "".
    [[nodiscard]] static QString effectiveFilter(const QString &selectedKey, const QList<GameProfile> &games);
    [[nodiscard]] static bool passes(const QString &systemId, const QString &filter);
};

} // namespace kestrine
