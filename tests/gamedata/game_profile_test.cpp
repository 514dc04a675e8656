/*
 * Pins how game profiles are chosen from system ids and game keys, which flags each fixed profile
 * sets, and how edition data is derived from an id. As the cases show, forSystemId lowercases the
 * id, cuts it at the first underscore and matches edition tokens or specific system ids. Otherwise
 * it builds a generic profile named from the id's words. An absent or empty id gives the
 * 10th-edition default.
 */
#include "gamedata/game_profile.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace kestrine {

using namespace Qt::StringLiterals;

TEST(GameProfiles, ForSystemIdCases)
{
    struct Case
    {
        std::optional<QString> id;
        QString expectedId;
        QString expectedName;
    };
    // "my-wh40k-11e-fork" matches because the edition token sits inside the base id. "x_wh40k-11e"
    // does not, because its base id is just "x", which becomes a generic profile named "X".
    // Generic names split on hyphens and spaces, drop empty pieces and capitalise each word, so
    // "age--of  sigmar" is named "Age Of Sigmar" while its id keeps the original text. "---" has
    // no words and keeps itself as the name.
    const Case cases[] = {
        {std::nullopt, u"wh40k-10e"_s, u"Warhammer 40,000 10th Edition"_s},
        {u""_s, u"wh40k-10e"_s, u"Warhammer 40,000 10th Edition"_s},
        {u"WH40K-11E_main"_s, u"wh40k-11e"_s, u"Warhammer 40,000 11th Edition"_s},
        {u"my-wh40k-11e-fork"_s, u"wh40k-11e"_s, u"Warhammer 40,000 11th Edition"_s},
        {u"wh40k-10e"_s, u"wh40k-10e"_s, u"Warhammer 40,000 10th Edition"_s},
        {u"x_wh40k-11e"_s, u"x"_s, u"X"_s},
        {u"sys-352e-adc2-7639-d610_beta"_s, u"wh40k-11e"_s, u"Warhammer 40,000 11th Edition"_s},
        {u"SYS-352E-ADC2-7639-D610"_s, u"wh40k-11e"_s, u"Warhammer 40,000 11th Edition"_s},
        {u"sys-352e-adc2-7639-d6a9"_s, u"wh40k-10e"_s, u"Warhammer 40,000 10th Edition"_s},
        {u"quorvane_main"_s, u"quorvane"_s, u"Quorvane"_s},
        {u"quorvane-legends"_s, u"quorvane-legends"_s, u"Quorvane Legends"_s},
        {u"age--of  sigmar"_s, u"age--of  sigmar"_s, u"Age Of Sigmar"_s},
        {u"---"_s, u"---"_s, u"---"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id.value_or(u"(absent)"_s).toStdString());
        const GameProfile profile = GameProfiles::forSystemId(c.id);
        EXPECT_EQ(profile.id, c.expectedId);
        EXPECT_EQ(profile.name, c.expectedName);
    }
}

TEST(GameProfiles, ConstantTable)
{
    // These checks pin the flags that differ between the 10th edition, 11th edition, quorvane and
    // generic profiles.
    const GameProfile &tenth = GameProfiles::wh40k10e();
    EXPECT_TRUE(tenth.isWh40k());
    EXPECT_TRUE(tenth.edition.is10th);
    EXPECT_EQ(tenth.edition.shortCode, u"10e"_s);
    EXPECT_EQ(tenth.referenceKind, ReferenceKind::ostrel);
    EXPECT_FALSE(tenth.supportsHomebrew);
    EXPECT_FALSE(tenth.requiresDisposition);
    EXPECT_TRUE(tenth.supportsFreeze);

    const GameProfile &eleventh = GameProfiles::wh40k11e();
    EXPECT_EQ(eleventh.gameKey, u"wh40k"_s);
    EXPECT_EQ(eleventh.playKind, PlayKind::tracker11e);
    EXPECT_TRUE(eleventh.supportsHomebrew);
    EXPECT_TRUE(eleventh.requiresDisposition);
    // Enum toString gives the type-qualified form "ReferenceKind.dump40k".
    EXPECT_EQ(toString(eleventh.referenceKind), u"ReferenceKind.dump40k"_s);

    const GameProfile &quorvane = GameProfiles::quorvane();
    EXPECT_TRUE(quorvane.isQuorvane());
    EXPECT_TRUE(quorvane.edition.isUnknown);
    EXPECT_EQ(quorvane.subfactionHostName, u"Force Options"_s);
    EXPECT_EQ(quorvane.pointsLimitSource, PointsLimitSource::gameData);
    EXPECT_FALSE(quorvane.supportsFreeze);
    EXPECT_TRUE(quorvane.tracksDataVersion);
    EXPECT_EQ(toString(quorvane.playKind), u"PlayKind.qvMatchHistory"_s);

    // An unknown id yields a generic profile whose gameKey is the id itself, with no points limit
    // source and share links off.
    const GameProfile generic = GameProfiles::forSystemId(u"kill-team"_s);
    EXPECT_EQ(generic.gameKey, u"kill-team"_s);
    EXPECT_EQ(generic.pointsLimitSource, PointsLimitSource::none);
    EXPECT_EQ(generic.catalogueTerm, u"Catalogue"_s);
    EXPECT_TRUE(generic.supportsFreeze);
    EXPECT_FALSE(generic.supportsShareLinks);
    EXPECT_EQ(generic.toString(), u"GameProfile(kill-team)"_s);
}

TEST(GameProfiles, KeysEqualityAndWh40kTest)
{
    // forGameKey maps both "wh40k" and an absent key to the 10th-edition profile.
    EXPECT_EQ(GameProfiles::forGameKey(u"wh40k"_s).id, u"wh40k-10e"_s);
    EXPECT_EQ(GameProfiles::forGameKey(std::nullopt).id, u"wh40k-10e"_s);
    EXPECT_EQ(GameProfiles::forGameKey(u"quorvane"_s).id, u"quorvane"_s);
    EXPECT_EQ(GameProfiles::defaultProfile().id, u"wh40k-10e"_s);

    // generic("x-y") and forSystemId("X-Y") compare equal and hash alike because the id is
    // lowercased, so the set keeps only one of them.
    const GameProfile a = GameProfiles::generic(u"x-y"_s);
    const GameProfile b = GameProfiles::forSystemId(u"X-Y"_s);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<GameProfile>()(a), std::hash<GameProfile>()(b));
    EXPECT_EQ((std::unordered_set<GameProfile>{a, b}).size(), 1u);

    // An upper-case id is still recognised. A name containing the full title with its comma
    // qualifies, while the same words without the comma do not.
    EXPECT_TRUE(GameProfiles::isWh40kGameSystem(u"SYS-352E-ADC2-7639-D6A9"_s, QString()));
    EXPECT_TRUE(GameProfiles::isWh40kGameSystem(u"other"_s, u"Warhammer 40,000 Test"_s));
    EXPECT_FALSE(GameProfiles::isWh40kGameSystem(u"other"_s, u"Warhammer 40000"_s));
}

TEST(EditionUtils, BaseIdAndEdition)
{
    // baseIdOf lowercases the id and drops everything from the first underscore onward.
    EXPECT_EQ(EditionUtils::baseIdOf(u"WH40K-10E_Branch_x"_s), u"wh40k-10e"_s);
    EXPECT_EQ(EditionUtils::baseIdOf(u"Plain"_s), u"plain"_s);
    EXPECT_TRUE(EditionUtils::editionFor(QString()).isUnknown);
    EXPECT_EQ(EditionUtils::editionFor(u"wh40k-10e"_s), Edition::tenth());
    EXPECT_EQ(EditionUtils::editionFor(u"a-wh40k-11e-b_main"_s).shortCode, u"11e"_s);
    // The base id of "x_wh40k-10e" is "x", so no edition is found and both id and label stay
    // empty.
    const Edition other = EditionUtils::editionFor(u"x_wh40k-10e"_s);
    EXPECT_TRUE(other.isUnknown);
    EXPECT_TRUE(other.id.isEmpty());
    EXPECT_TRUE(other.label.isEmpty());
}

} // namespace kestrine
