#pragma once

namespace kestrine::dice {

// Bounds for numbers read from profiles, targets and callers before they size any loop or table.
inline constexpr int kMaxDiceCount = 20;
inline constexpr int kMaxDiceSides = 50;
inline constexpr int kMaxFlatValue = 10000;
inline constexpr int kMaxWoundsPerModel = 1000;
inline constexpr int kMaxDamagePerRoll = 1000;
inline constexpr double kMaxExpectedDice = 10000.0;
inline constexpr double kMaxSimulatedRolls = 1000000.0;

} // namespace kestrine::dice
