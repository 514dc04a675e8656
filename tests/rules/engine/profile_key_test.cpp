/*
 * Checks profileKey, the string that identifies a profile. It is the profile's name followed by
 * each non-Description characteristic as "name:value", joined with "::" in stored order, so value
 * or order changes alter the key while description text does not.
 */
#include "rules/engine/profile_key.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// Builds a profile from name/value pairs, leaving each characteristic's middle field empty.
Profile weapon(const QString &name, std::vector<std::pair<QString, QString>> values)
{
    Profile profile;
    profile.name = name;
    for (const auto &[key, value] : values)
        profile.characteristics.emplace_back(key, QString(), value);
    return profile;
}

TEST(ProfileKeyTest, JoinsNameAndCharacteristicsInOrderWithoutDescription)
{
    const Profile bolter = weapon(QStringLiteral("Bolt rifle"),
        {{QStringLiteral("S"), QStringLiteral("4")}, {QStringLiteral("Description"), QStringLiteral("x")},
            {QStringLiteral("AP"), QStringLiteral("-1")}});
    EXPECT_EQ(profileKey(bolter), QStringLiteral("Bolt rifle::S:4::AP:-1"));

    Profile described = bolter;
    described.characteristics[1].value = QStringLiteral("other text");
    // Changing only the Description value leaves the key unchanged.
    EXPECT_EQ(profileKey(described), profileKey(bolter));

    Profile stronger = bolter;
    stronger.characteristics[0].value = QStringLiteral("5");
    EXPECT_NE(profileKey(stronger), profileKey(bolter));

    const Profile reordered = weapon(QStringLiteral("Bolt rifle"),
        {{QStringLiteral("AP"), QStringLiteral("-1")}, {QStringLiteral("S"), QStringLiteral("4")}});
    // Order counts: the same two pairs swapped give a different key.
    EXPECT_NE(profileKey(reordered), profileKey(bolter));
}

TEST(ProfileKeyTest, ProfileWithoutValuesEndsWithSeparator)
{
    // With no characteristic counted, the key is the name plus a trailing "::", even when a
    // Description exists.
    EXPECT_EQ(profileKey(weapon(QStringLiteral("Fist"), {})), QStringLiteral("Fist::"));
    EXPECT_EQ(profileKey(weapon(QStringLiteral("Fist"), {{QStringLiteral("Description"), QStringLiteral("d")}})),
        QStringLiteral("Fist::"));
}

} // namespace
} // namespace kestrine
