#pragma once

#include "dice/dice_random.h"
#include "foundation/json.h"
#include "gamedata/profile.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrine {

// "nDs+m": an optional count (1 when empty), the sides and an optional signed addend.
struct DiceExpression final
{
    int count = 1;
    int sides = 6;
    int add = 0;

    // Exact form only; upper-case D unless anyCase. Count and sides are bounded by the dice limits.
    [[nodiscard]] static std::optional<DiceExpression> parse(const QString &text,
                                                             bool anyCase = false);
    [[nodiscard]] double average() const { return count * (sides + 1) / 2.0 + add; }
    // Throws FormatError for a die without sides, before anything is drawn.
    [[nodiscard]] int roll(DiceRandom &random) const;
};

// Modifier-map values with the simulation's defaults.
namespace sim_mod {
[[nodiscard]] int intOf(const Json &map, const char *key, int fallback = 0);
[[nodiscard]] bool flagOf(const Json &map, const char *key, bool fallback = false);
[[nodiscard]] QString textOf(const Json &map, const char *key, const QString &fallback);
} // namespace sim_mod

// How the simulation reads weapon characteristics, keywords and dice texts. Stateless.
class SimulationReaders final
{
public:
    SimulationReaders() = delete;

    [[nodiscard]] static QString getCharacteristicValue(const Profile &profile,
                                                        const QString &name);
    [[nodiscard]] static QStringList getWeaponKeywords(const Profile &profile);
    [[nodiscard]] static QStringList targetKeywords(const Json &target);
    [[nodiscard]] static QStringList getResolvedWeaponKeywords(const Profile &profile,
                                                               const Json &target);
    [[nodiscard]] static bool hasKeyword(const QStringList &keywords, const QString &wanted);
    [[nodiscard]] static int getWeaponSkill(const Profile &profile, bool isRanged,
                                            const Json &modifiers);
    [[nodiscard]] static int parseWeaponSkill(const QString &text);
    [[nodiscard]] static int getWeaponStrength(const Profile &profile, const Json &modifiers);
    [[nodiscard]] static int parseAPValue(const QString &text);
    [[nodiscard]] static int weaponRange(const Profile &profile);
    [[nodiscard]] static bool isWithinHalfRange(const Profile &profile, const Json &modifiers);
    // Rolls a dice expression; any other text is read as a number (1 when it is none).
    [[nodiscard]] static double parseDiceNotation(const QString &text, DiceRandom &random);
    [[nodiscard]] static double avgDiceNotation(const QString &text);
};

} // namespace kestrine
