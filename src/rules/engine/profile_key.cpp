/*
 * Builds a profile's key from its name and its non-Description characteristics.
 */
#include "rules/engine/profile_key.h"

#include <QStringList>

namespace kestrine {

QString profileKey(const Profile &profile)
{
    QStringList parts;
    for (const Characteristic &characteristic : profile.characteristics) {
        if (characteristic.name == QLatin1String("Description"))
            continue;
        parts.append(characteristic.name + QLatin1Char(':') + characteristic.value);
    }
    // A profile "Rifle" with only Range 24 gets the key "Rifle::Range:24".
    return profile.name + QLatin1String("::") + parts.join(QLatin1String("::"));
}

} // namespace kestrine
