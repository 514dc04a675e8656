#pragma once

#include <QHashFunctions>
#include <QString>

namespace kestrine {

// The edition of a game system: "wh40k-10e", "wh40k-11e", or unknown (empty texts). Equal when
// the ids and the unknown flags are equal.
struct Edition final
{
    QString label;
    QString shortCode;
    QString id;
    bool is10th = false;
    bool isUnknown = false;

    static Edition tenth();
    static Edition eleventh();
    static Edition unknown();

    friend bool operator==(const Edition &a, const Edition &b)
    {
        return a.id == b.id && a.isUnknown == b.isUnknown;
    }
};

inline size_t qHash(const Edition &edition, size_t seed = 0)
{
    return qHashMulti(seed, edition.id, edition.isUnknown);
}

namespace EditionUtils {

// The part of the id before the first "_", lower-cased.
[[nodiscard]] QString baseIdOf(const QString &gameSystemId);
// The edition whose id the base id contains ("wh40k-11e" before "wh40k-10e").
[[nodiscard]] Edition editionFor(const QString &gameSystemId);
// The 10th edition.
[[nodiscard]] Edition defaultEdition();

} // namespace EditionUtils

} // namespace kestrine
