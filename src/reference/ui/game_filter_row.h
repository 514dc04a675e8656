#pragma once

#include "gamedata/game_profile.h"

#include <QList>
#include <QPushButton>
#include <QScrollArea>
#include <QString>

#include <functional>

namespace kestrine {

// Narrows a list to one game: "All games", then one pill per game; the selected pill is drawn
// highlighted and takes no taps, every other pill reports its game key ("" for all games).
class GameFilterRow final : public QScrollArea
{
    Q_OBJECT

public:
    GameFilterRow(const QList<GameProfile> &games, const QString &selected,
                  std::function<void(const QString &gameKey)> onChange, QWidget *parent = nullptr);

    // The pills in order, each with its game key in the "gameKey" property.
    [[nodiscard]] const QList<QPushButton *> &pills() const { return _pills; }

private:
    QList<QPushButton *> _pills;
};

} // namespace kestrine
