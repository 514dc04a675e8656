#pragma once

#include "rules/reference/reference_records.h"

#include <QList>
#include <QSet>
#include <QString>

#include <utility>

namespace kestrine {

// Sorts stratagems into the five game phases for the phase filters.
class StratagemPhase final
{
public:
    StratagemPhase() = delete;

    // The phase keys and their labels, in game order.
    static const QList<std::pair<QString, QString>> &labels();
    // The bucket of a stratagem usable in any phase; never a key of labels().
    static QString anyPhase() { return QStringLiteral("anyPhase"); }

    // The phases of the stratagem's phase rows, else those its "when" text names; the any-phase
    // bucket when that finds none or all five.
    [[nodiscard]] static QSet<QString> bucketsFor(const Stratagem &stratagem);
    // The stratagems of a selected phase or of any phase; an empty selection keeps them all.
    [[nodiscard]] static QList<Stratagem> filter(const QList<Stratagem> &stratagems, const QSet<QString> &selected);
    // The phase keys that occur in any stratagem's buckets, in game order.
    [[nodiscard]] static QStringList bucketsPresent(const QList<Stratagem> &stratagems);
};

} // namespace kestrine
