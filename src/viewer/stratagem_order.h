#pragma once

#include "rules/reference/reference_records.h"

#include <QList>
#include <QString>

namespace kestrine {

// The turn a stratagem is used in, from its record's "key" in any letter case.
enum class StratagemTurn { eitherPlayer, yourTurn, opponentsTurn, other };

[[nodiscard]] StratagemTurn stratagemTurn(const Stratagem &stratagem);
// "eitherplayer" 0, "yourturn" 1, "opponentsturn" 2, anything else 3.
[[nodiscard]] int stratagemKeyPriority(const Stratagem &stratagem);
// By turn priority, then by lower-cased name; stable.
[[nodiscard]] QList<Stratagem> sortStratagems(QList<Stratagem> stratagems);
// The record's "cpCost", 0 when absent or not a number.
[[nodiscard]] int stratagemCost(const Stratagem &stratagem);

} // namespace kestrine
