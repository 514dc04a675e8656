/*
 * Orders the firing modes of one weapon by average attacks. The base key groups profiles whose
 * names differ only by a " - mode" suffix and a leading arrow. The attack average comes from the
 * "A" characteristic, read as a plain integer or as a dice expression.
 */
#include "rules/engine/weapon_mode_order.h"

#include "foundation/pattern.h"

#include <limits>

namespace kestrine {

std::optional<double> weaponAverageAttacks(const Profile &profile)
{
    static const QRegularExpression dice =
        compilePattern(u"^(\\d*)D(\\d+)([+\\-]\\d+)?$", QRegularExpression::CaseInsensitiveOption);
    // Only the first "A" characteristic is read, with asterisks and spaces stripped before
    // parsing.
    for (const Characteristic &characteristic : profile.characteristics) {
        if (characteristic.name != QStringLiteral("A"))
            continue;
        QString value = characteristic.value;
        value.remove(u'*');
        value.remove(u' ');
        bool ok = false;
        const qlonglong plain = value.toLongLong(&ok);
        if (ok)
            return static_cast<double>(plain);
        const auto match = dice.match(value);
        // A value that is neither an integer nor a dice expression yields no average; later
        // characteristics are not tried.
        if (!match.hasMatch())
            return std::nullopt;
        const double count = match.captured(1).isEmpty() ? 1.0 : match.captured(1).toDouble();
        const double sides = match.captured(2).toDouble();
        const double modifier = match.captured(3).isEmpty() ? 0.0 : match.captured(3).toDouble();
        // The average of nDm+k is n·(m+1)/2+k: "2D3+1" gives 2·4/2+1 = 5, and "D6" gives 3.5.
        return count * (sides + 1) / 2 + modifier;
    }
    return std::nullopt;
}

double weaponModeAttacksKey(const Profile &profile)
{
    // Profiles without an average sort after every numeric one.
    return weaponAverageAttacks(profile).value_or(std::numeric_limits<double>::infinity());
}

QString weaponBaseKey(const Profile &profile)
{
    QString name = profile.name;
    if (name.startsWith(u'\u27A4'))
        name = name.mid(1).trimmed();
    // Only the last " - " splits the name, and only when it is not at the start: "Plasma gun -
    // supercharge" gives "plasma gun".
    const qsizetype dash = name.lastIndexOf(QStringLiteral(" - "));
    if (dash > 0)
        name = name.left(dash);
    return name.trimmed().toLower();
}

int compareWeaponModes(const Profile &a, const Profile &b)
{
    const auto isWeapon = [](const Profile &profile) {
        return profile.typeName.toLower().contains(QStringLiteral("weapon"));
    };
    // Profiles that are not both weapons of the same base compare as equal.
    if (!isWeapon(a) || !isWeapon(b) || weaponBaseKey(a) != weaponBaseKey(b))
        return 0;
    const double keyA = weaponModeAttacksKey(a);
    const double keyB = weaponModeAttacksKey(b);
    if (keyA < keyB)
        return -1;
    return keyA > keyB ? 1 : 0;
}

} // namespace kestrine
