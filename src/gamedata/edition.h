#pragma once

#include <QString>

namespace kestrine {

// The edition of a game system: "wh40k-10e", "wh40k-11e", or unrecognised (empty texts).
struct Edition final
{
    QString label;
    QString shortCode;
    QString id;
    bool isTenth = false;
    bool isUnrecognised = false;

    static Edition tenth();
    static Edition eleventh();
    static Edition unrecognised();

    friend bool operator==(const Edition &, const Edition &) = default;
};

namespace EditionUtils {

// The part of the id before the first "_", lower-cased.
[[nodiscard]] QString baseIdOf(const QString &gameSystemId);
// The edition whose id the base id contains ("wh40k-11e" before "wh40k-10e").
[[nodiscard]] Edition editionFor(const QString &gameSystemId);

} // namespace EditionUtils

} // namespace kestrine
