#pragma once

#include <algorithm>

namespace kestrine::dice {

// The lower of two "N+" values of 1 or more; 0 when neither is set.
inline int betterThreshold(int a, int b)
{
    if (a < 1)
        return b < 1 ? 0 : b;
    if (b < 1)
        return a;
    return std::min(a, b);
}

// The chance that a feel-no-pain roll of "N+" ignores a wound; 0 unless N is 1 to 6.
inline double fnpChance(int value)
{
    return value >= 1 && value <= 6 ? (7.0 - value) / 6.0 : 0.0;
}

} // namespace kestrine::dice
