#pragma once

namespace kestrine::dice {

// Bounds for numbers read from profiles, targets and callers before they size any loop or table.
inline constexpr int kMaxDiceCount = 100;
inline constexpr int kMaxDiceSides = 100;
inline constexpr int kMaxFlatValue = 10000;
inline constexpr int kMaxWoundsPerModel = 1000;
inline constexpr int kMaxDamagePerRoll = 1000;
inline constexpr double kMaxExpectedDice = 100000.0;

} // namespace kestrine::dice
