#pragma once

#include <cstdint>
#include <random>

namespace kestrine {

// The dice engine's source of randomness. Tests seed it for repeatable runs; the calculator
// takes an unseeded one, whose seed comes from the system generator.
class DiceRandom final
{
public:
    explicit DiceRandom(std::uint64_t seed);
    [[nodiscard]] static DiceRandom unseeded();

    // Uniform in [0, 1).
    double uniform();
    // Uniform from 1 to 6.
    int d6();
    // How many of n dice show less than `below`: one die each for a few, one binomial draw for many.
    int countBelow(int n, int below);
    // Uniform from 1 to sides; sides must be at least 1.
    int roll(int sides);

private:
    std::mt19937_64 _engine;
};

} // namespace kestrine
