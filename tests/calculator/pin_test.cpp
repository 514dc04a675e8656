/*
 * Tests MathhammerPin, a snapshot of a firing loadout together with its configuration, points and
 * unit names. sameAs compares current weapons, points and the first constructor value against the
 * pin through a loadout fingerprint. It also compares a modifiers fingerprint, but only when a
 * configuration is passed. The texts describe the pinned units, and the pin keeps copies of its
 * profiles rather than the caller's objects.
 */
#include "calculator/mathhammer_pin.h"

#include "grouping_fixture.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

std::vector<PinnedWeapon> firing()
{
    // Two weapons with their counts: 5 bolt rifles and 1 plasma.
    return {{test::weapon(u"Bolt rifle"_s, u"24\""_s), 5}, {test::weapon(u"Plasma"_s, u"24\""_s), 1}};
}

TEST(MathhammerPin, FingerprintsFollowEveryChangeOfTheSituation)
{
    const MathhammerConfig config = MathhammerConfig::defaults(true);
    const MathhammerPin pin(0, config, 100, {u"Squad"_s}, firing());
    EXPECT_TRUE(pin.frozen());
    // The twin differs only in its targets, so both fingerprints match.
    const MathhammerPin twin(0, config.withTargets({Json{{"name", "T"}}}), 100, {u"Squad"_s}, firing());
    EXPECT_EQ(pin.loadoutFingerprint(), twin.loadoutFingerprint());
    EXPECT_EQ(pin.modifiersFingerprint(), twin.modifiersFingerprint()) << "targets play no part";
    EXPECT_TRUE(pin.sameAs(firing(), 100, 0, config));

    auto edited = firing();
    edited[0].first = edited[0].first->copyWith([](Profile &p) { p.characteristics[1].value = u"3"_s; });
    auto renamed = firing();
    renamed[1].first = renamed[1].first->copyWith([](Profile &p) { p.name = u"Plasma gun"_s; });
    auto recounted = firing();
    recounted[0].second = 4;
    auto reordered = firing();
    std::swap(reordered[0], reordered[1]);
    // A changed characteristic, a new name, a new count or a swapped order each count as a
    // different loadout, so the fingerprint depends on weapon order.
    for (const auto &weapons : {edited, renamed, recounted, reordered})
        EXPECT_FALSE(pin.sameAs(weapons, 100, 0));
    // The points are part of the comparison: 90 against the pinned 100 differs.
    EXPECT_FALSE(pin.sameAs(firing(), 90, 0));

    MathhammerConfig changed = config;
    changed.hitModifier = 1;
    EXPECT_TRUE(pin.sameAs(firing(), 100, 0)) << "modifiers count only while a configuration is passed";
    EXPECT_FALSE(pin.sameAs(firing(), 100, 0, changed));
    // A third argument of 5 against the pin's 0 also differs.
    EXPECT_FALSE(pin.sameAs(firing(), 100, 5, config));
    // With no weapons, the loadout fingerprint holds only the points.
    EXPECT_EQ(MathhammerPin::loadoutFingerprintOf({}, 7), u"[7]");
}

TEST(MathhammerPin, Texts)
{
    const MathhammerConfig ranged = MathhammerConfig::defaults(true);
    EXPECT_EQ(MathhammerPin(0, ranged, 0, {u"Squad"_s}, {}).description(), u"Squad, ranged");
    const MathhammerPin three(0, MathhammerConfig::defaults(false), 250, {u"A"_s, u"B"_s, u"C"_s}, {});
    // More than one name gives the first name plus "N more", and the points appear in brackets
    // when they are not zero.
    EXPECT_EQ(three.description(), u"A + 2 more (250 pts), melee");
    EXPECT_EQ(three.comparedVs(2), u"Compared vs A, B + 1 more, melee");
    // comparedVs(n) lists up to n names and folds the rest into "+ N more". A limit of 0 acts as
    // 1, and a limit past the count lists every name.
    EXPECT_EQ(three.comparedVs(0), three.comparedVs(1));
    EXPECT_EQ(three.comparedVs(9), u"Compared vs A, B, C, melee");
    // With no names, the description still starts with the separator.
    EXPECT_EQ(MathhammerPin(0, ranged, 0, {}, {}).description(), u", ranged");
}

TEST(MathhammerPin, HoldsCopiesOfItsProfiles)
{
    auto weapons = firing();
    const MathhammerPin pin(0, MathhammerConfig::defaults(true), 1, {u"S"_s}, weapons);
    // The caller's profile is renamed after pinning, and the pin's copy keeps the old name.
    weapons[0].first->name = u"Changed on screen"_s;
    EXPECT_EQ(pin.weapons()[0].first->name, u"Bolt rifle");
}

} // namespace
} // namespace kestrine
