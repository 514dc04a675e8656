/*
 * Checks the stratagem order: turn key first, matched in any case, then name, compared without
 * case. Stratagems for either player come first, then your turn, then the opponent's turn, then
 * unknown or missing keys. stratagemTurn and stratagemCost are also checked on their edge cases.
 */
#include "viewer/stratagem_order.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// A null key leaves s.key unset, while "" sets it to an empty string; both test the "other" turn.
Stratagem stratagem(const QString &name, const char *key, int cost = 1)
{
    Stratagem s;
    s.id = name;
    s.name = name;
    if (key)
        s.key = QString::fromLatin1(key);
    s.cpCost = cost;
    return s;
}

TEST(StratagemOrder, TurnPriorityThenNameInAnyCase)
{
    const QList<Stratagem> sorted = sortStratagems({
        stratagem(u"Zeal"_qs, "YourTurn"),
        stratagem(u"untouched"_qs, nullptr),
        stratagem(u"Fire Overwatch"_qs, "opponentsTurn"),
        stratagem(u"armour of contempt"_qs, "eitherplayer"),
        stratagem(u"Grenade"_qs, "yourturn"),
        stratagem(u"Odd"_qs, "sometimes"),
        stratagem(u"Counter-offensive"_qs, "EitherPlayer"),
    });
    QStringList names;
    for (const Stratagem &s : sorted)
        names.append(s.name);
    // "Odd" (unknown key) and "untouched" (no key) share the last group and sort by name, o before
    // u.
    EXPECT_EQ(names, (QStringList{u"armour of contempt"_qs, u"Counter-offensive"_qs, u"Grenade"_qs, u"Zeal"_qs,
                                  u"Fire Overwatch"_qs, u"Odd"_qs, u"untouched"_qs}));
    EXPECT_EQ(stratagemTurn(stratagem(u"a"_qs, "YourTurn")), StratagemTurn::yourTurn);
    EXPECT_EQ(stratagemTurn(stratagem(u"a"_qs, "")), StratagemTurn::other);
    EXPECT_EQ(stratagemCost(stratagem(u"a"_qs, "", 2)), 2);
    Stratagem bare;
    // A default Stratagem costs 0.
    EXPECT_EQ(stratagemCost(bare), 0);
}

} // namespace
} // namespace kestrine
