/*
 * Puts stratagems into display order: the record's key, lower-cased, picks a turn, and the turn's
 * position in the enum gives its priority. A stable sort orders by that priority, then by
 * lower-cased name.
 */
#include "viewer/stratagem_order.h"

#include <algorithm>

namespace kestrine {

StratagemTurn stratagemTurn(const Stratagem &stratagem)
{
    const QString key = stratagem.key.toLower();
    if (key == u"eitherplayer")
        return StratagemTurn::eitherPlayer;
    if (key == u"yourturn")
        return StratagemTurn::yourTurn;
    if (key == u"opponentsturn")
        return StratagemTurn::opponentsTurn;
    return StratagemTurn::other;
}

int stratagemKeyPriority(const Stratagem &stratagem)
{
    // The priority is the enumerator's position, so reordering StratagemTurn changes the sort
    // order.
    return static_cast<int>(stratagemTurn(stratagem));
}

QList<Stratagem> sortStratagems(QList<Stratagem> stratagems)
{
    std::stable_sort(stratagems.begin(), stratagems.end(), [](const Stratagem &a, const Stratagem &b) {
        const int pa = stratagemKeyPriority(a);
        const int pb = stratagemKeyPriority(b);
        if (pa != pb)
            return pa < pb;
        // Names that are equal ignoring case keep their input order because the sort is stable.
        return a.name.toLower() < b.name.toLower();
    });
    return stratagems;
}

int stratagemCost(const Stratagem &stratagem)
{
    return stratagem.cpCost;
}

} // namespace kestrine
