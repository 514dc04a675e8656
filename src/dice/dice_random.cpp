/*
 * Wraps one 64-bit Mersenne Twister with the dice draws the engines need. Every draw uses that one
 * engine, so the same seed repeats a whole run.
 */
#include "dice/dice_random.h"

#include <QRandomGenerator>

#include <algorithm>

namespace kestrine {

DiceRandom::DiceRandom(std::uint64_t seed)
    : _engine(seed)
{
}

DiceRandom DiceRandom::unseeded()
{
    // The seed comes from Qt's global generator, so each unseeded instance differs.
    return DiceRandom(QRandomGenerator::global()->generate64());
}

double DiceRandom::uniform()
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(_engine);
}

int DiceRandom::d6()
{
    return std::uniform_int_distribution<int>(1, 6)(_engine);
}

int DiceRandom::countBelow(int n, int below)
{
    if (n <= 0)
        return 0;
    // Example: below = 4 gives 3 faces and p = 0.5. Values under 1 clamp to 0 faces and values
    // above 7 clamp to 6.
    const int faces = std::clamp(below - 1, 0, 6);
    // Up to 12 dice are rolled one by one. Larger counts take one binomial draw with the same
    // per-die chance, so cost does not grow with n.
    if (n <= 12) {
        int count = 0;
        for (int i = 0; i < n; ++i) {
            if (d6() < below)
                ++count;
        }
        return count;
    }
    return std::binomial_distribution<int>(n, faces / 6.0)(_engine);
}

int DiceRandom::roll(int sides)
{
    return std::uniform_int_distribution<int>(1, sides)(_engine);
}

} // namespace kestrine
