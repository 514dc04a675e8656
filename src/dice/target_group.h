#pragma once

#include "foundation/json.h"

#include <QString>

namespace kestrine {

// One model group of a dice target: a statline and how many models carry it.
struct TargetGroup final
{
    QString name;
    int models = 1;
    int toughness = 1;
    int wounds = 1;
    int save = 6;
    int invul = 0;
    int invulRanged = 0;
    int invulMelee = 0;
    int feelNoPain = 0;
    int fnpMortal = 0;
    int fnpPsychic = 0;
    bool character = false;
    int points = 0;

    // Reads a group map; unreadable values take their defaults.
    static TargetGroup fromMap(const Json &map);
    // Reads the flat statline keys of a target ("number" for the models; never a character).
    static TargetGroup fromFlat(const Json &map);
    // Whole number of a map value: numbers truncate, texts parse, anything else is the fallback.
    static int readInt(const Json *value, int fallback);

    template <typename Edit>
    [[nodiscard]] TargetGroup copyWith(Edit &&edit) const
    {
        TargetGroup copy = *this;
        edit(copy);
        return copy;
    }

    // The eleven flat statline keys.
    [[nodiscard]] Json flat() const;
    // The full group map of thirteen keys.
    [[nodiscard]] Json toMap() const;
    // One-line description, e.g. "3x Terminators W3 2+/4++ FNP 5+".
    [[nodiscard]] QString label() const;

    bool operator==(const TargetGroup &) const = default;
};

} // namespace kestrine
