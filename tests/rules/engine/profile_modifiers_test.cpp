/*
 * Exercises ProfileModifierService and the rules engine's cost modifiers. The text tests apply one
 * Modifier at a time to a single-characteristic profile and read back the value and the isModified
 * marks. The later tests use PassesFixture's squad of troopers. They check how an upgrade carried
 * by part of a model stack splits that stack, and how profile-local modifiers are filtered by
 * their conditions. They also check how handlePointsModifier rewrites a selection's cost whose
 * type id is the modifier's field.
 */
#include "passes_fixture.h"

#include "rules/engine/profile_modifier_service.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// The profile is always named "Gun" and its one characteristic has the type id "c", the field that
// modifier() targets.
Profile profileWith(const QString &name, const QString &value)
{
    Profile profile;
    profile.name = u"Gun"_qs;
    profile.characteristics.emplace_back(name, u"c"_qs, value);
    return profile;
}

// Builds a Modifier on field "c"; arg and position stay unset unless given.
Modifier modifier(const QString &type, const QString &value, std::optional<QString> arg = std::nullopt,
                  std::optional<int> position = std::nullopt)
{
    Modifier result;
    result.type = type;
    result.field = u"c"_qs;
    result.value = value;
    result.arg = std::move(arg);
    result.position = position;
    return result;
}

TEST(ProfileModifiersTest, CharacteristicArithmetic)
{
    struct Case
    {
        const char16_t *name, *value, *type, *amount, *expected;
    };
    // Values keep their form: the inch mark stays, a dice value gets a summed bonus (D6+1 plus 2
    // gives D6+3), and BS 3+ minus 1 gives 2+ but 2+ does not go lower. Append skips tokens
    // already present, and an empty replacement keeps 4.
    const Case cases[] = {
        {u"A", u"4", u"increment", u"1", u"5"},
        {u"Range", u"6\"", u"increment", u"1", u"7\""},
        {u"D", u"D6", u"increment", u"1", u"D6+1"},
        {u"D", u"D6+1", u"increment", u"2", u"D6+3"},
        {u"AP", u"3+", u"increment", u"1", u"4"},
        {u"A", u"", u"increment", u"1", u"1"},
        {u"A", u"2D6", u"increment", u"1", u"1"},
        {u"A", u"4", u"increment", u"x", u"4"},
        {u"BS", u"3+", u"decrement", u"1", u"2+"},
        {u"BS", u"2+", u"decrement", u"1", u"2+"},
        {u"WS", u"5+", u"increment", u"2", u"6+"},
        {u"WS", u"N/A", u"decrement", u"1", u"5+"},
        {u"Range", u"12\"", u"decrement", u"2", u"10\""},
        {u"A", u"D6", u"decrement", u"1", u"-1"},
        {u"A", u"4", u"set", u"D3", u"D3"},
        {u"D", u"D6", u"append", u"+0", u"D6+0"},
        {u"Abilities", u"Assault", u"append", u"Heavy, Assault", u"Assault, Heavy"},
        {u"Abilities", u"", u"append", u"Heavy", u"Heavy"},
        {u"A", u"4", u"replace", u"5", u"5"},
        {u"A", u"4", u"replace", u"", u"4"},
    };
    // Every row, including those whose value ends unchanged, must mark both the profile and the
    // characteristic as modified.
    for (const Case &c : cases) {
        Profile profile = profileWith(QString::fromUtf16(c.name), QString::fromUtf16(c.value));
        ProfileModifierService::applyToProfile(profile, modifier(QString::fromUtf16(c.type), QString::fromUtf16(c.amount)));
        EXPECT_EQ(profile.characteristics.front().value, QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.type).toStdString() << " " << QString::fromUtf16(c.amount).toStdString() << " on "
            << QString::fromUtf16(c.value).toStdString();
        EXPECT_TRUE(profile.isModified);
        EXPECT_TRUE(profile.characteristics.front().isModified);
    }
    // A replace whose arg differs changes nothing but marks the characteristic.
    Profile other = profileWith(u"A"_qs, u"4"_qs);
    ProfileModifierService::applyToProfile(other, modifier(u"replace"_qs, u"5"_qs, u"3"_qs));
    EXPECT_EQ(other.characteristics.front().value, u"4");
    EXPECT_TRUE(other.characteristics.front().isModified);
    // A skipIfPresent text found stops before any mark.
    Modifier skip = modifier(u"append"_qs, u"Heavy"_qs);
    // "Ass" appears only as part of "Assault", yet that is enough to skip the modifier.
    skip.skipIfPresent = u"Ass"_qs;
    Profile skipped = profileWith(u"Abilities"_qs, u"Assault"_qs);
    ProfileModifierService::applyToProfile(skipped, skip);
    EXPECT_FALSE(skipped.isModified);
}

TEST(ProfileModifiersTest, KeywordEdits)
{
    Profile profile = profileWith(u"Keywords"_qs, u"Infantry, Grenades, Imperium"_qs);
    auto &keywords = profile.characteristics.front();
    // Appending a keyword already present leaves the list as is. It counts one suppressed append
    // under that keyword and marks no token.
    ProfileModifierService::applyToProfile(profile, modifier(u"append"_qs, u"Grenades"_qs));
    EXPECT_EQ(keywords.value, u"Infantry, Grenades, Imperium");
    EXPECT_EQ(keywords.suppressedDuplicateAppends.value(u"Grenades"_qs), 1);
    EXPECT_TRUE(keywords.modifiedTokens.isEmpty());
    // Deleting at -1 consumes the suppressed append and keeps the keyword.
    ProfileModifierService::applyToProfile(profile, modifier(u"replace"_qs, QString(), u"Grenades"_qs, -1));
    EXPECT_EQ(keywords.value, u"Infantry, Grenades, Imperium");
    EXPECT_FALSE(keywords.suppressedDuplicateAppends.contains(u"Grenades"_qs));
    // A replace with an empty value and arg "Grenades" removes the keyword and its separator.
    ProfileModifierService::applyToProfile(profile, modifier(u"replace"_qs, QString(), u"Grenades"_qs));
    EXPECT_EQ(keywords.value, u"Infantry, Imperium");
    // Imperium sits at zero-based token index 1, so position 2 changes nothing and position 1
    // replaces it with Fly.
    ProfileModifierService::applyToProfile(profile, modifier(u"replace"_qs, u"Fly"_qs, u"Imperium"_qs, 2));
    EXPECT_EQ(keywords.value, u"Infantry, Imperium");
    ProfileModifierService::applyToProfile(profile, modifier(u"replace"_qs, u"Fly"_qs, u"Imperium"_qs, 1));
    EXPECT_EQ(keywords.value, u"Infantry, Fly");
    EXPECT_TRUE(keywords.isTokenModified(u"Fly"_qs));
    // Appending a list adds only the new tokens: Fly is not doubled and Jump Pack is marked as
    // modified.
    ProfileModifierService::applyToProfile(profile, modifier(u"append"_qs, u"Jump Pack, Fly"_qs));
    EXPECT_EQ(keywords.value, u"Infantry, Fly, Jump Pack");
    EXPECT_TRUE(keywords.isTokenModified(u"Jump Pack"_qs));
    // Set marks the tokens of its new value as modified.
    ProfileModifierService::applyToProfile(profile, modifier(u"set"_qs, u"Vehicle, Titanic"_qs));
    EXPECT_TRUE(keywords.isTokenModified(u"Titanic"_qs));
}

TEST(ProfileModifiersTest, AnnotationsAndScopes)
{
    Profile profile = profileWith(u"A"_qs, u"1"_qs);
    Modifier note = modifier(u"set"_qs, u"Heavy"_qs);
    note.field = u"annotation"_qs;
    // An annotation adds its value in parentheses after the name, joins later ones with a comma
    // and skips a value already shown.
    ProfileModifierService::applyToProfile(profile, note);
    EXPECT_EQ(profile.name, u"Gun (Heavy)");
    note.value = u"Blast"_qs;
    ProfileModifierService::applyToProfile(profile, note);
    EXPECT_EQ(profile.name, u"Gun (Heavy, Blast)");
    ProfileModifierService::applyToProfile(profile, note);
    EXPECT_EQ(profile.name, u"Gun (Heavy, Blast)");

    // A force scope with a roster-prefixed affects path is roster-scoped, unit scope on the same
    // path is not, and roster scope counts even with a plain affects path.
    Modifier roster = modifier(u"increment"_qs, u"1"_qs);
    roster.affects = u"roster.forces.profiles.Unit"_qs;
    roster.scope = u"force"_qs;
    EXPECT_TRUE(ProfileModifierService::isRosterScoped(roster));
    roster.scope = u"unit"_qs;
    EXPECT_FALSE(ProfileModifierService::isRosterScoped(roster));
    roster.scope = u"roster"_qs;
    roster.affects = u"profiles.Unit"_qs;
    EXPECT_TRUE(ProfileModifierService::isRosterScoped(roster));
    // The profile type is the text after the profiles part of the affects path.
    EXPECT_EQ(ProfileModifierService::profileTypeOf(u"self.entries.recursive.abc-1.profiles.Ranged Weapons"_qs),
              u"Ranged Weapons");
}

TEST(ProfileModifiersTest, UpgradeSplitsThePartOfAModelStackItEquips)
{
    test::PassesFixture f;
    auto &rules = f.host.rules();
    // The update passes run first so the fixture's selections are in their updated state before
    // the modifier applies.
    rules.runUpdatePasses(f.list, true);
    // Two of five troopers carry an upgrade whose modifier names the parent's Unit profile.
    auto upgrade = test::makeSelection(u"up"_qs, u"::squad::trooper::opt-x"_qs, 2, u"upgrade"_qs);
    test::addChild(*f.trooper, upgrade);
    Modifier toughness = modifier(u"increment"_qs, u"1"_qs);
    toughness.field = u"c-t"_qs;
    toughness.scope = u"upgrade"_qs;
    toughness.affects = u"profiles.Unit"_qs;
    // The applied-modifier record is class-level state reached through static calls, so it is
    // cleared to keep earlier calls from affecting this one.
    ProfileModifierService::clearAppliedModifiers();
    ProfileModifierService::handleProfileModifier(
        *upgrade, toughness, f.list->forces(),
        [&rules](const Selection &s, const std::vector<const Selection *> &force, const Selection &top) {
            return rules.getParentSelection(&s, force, top);
        },
        *f.squad);
    // The five-model stack splits into two that carry the upgrade, with T raised from 4 to 5 and
    // the upgrade as a second child, and three unchanged.
    ASSERT_EQ(f.squad->selections->size(), 2u);
    const Selection &modified = *(*f.squad->selections)[0];
    const Selection &rest = *(*f.squad->selections)[1];
    EXPECT_EQ(modified.number, 2);
    EXPECT_EQ(rest.number, 3);
    EXPECT_EQ(f.characteristic(modified, u"T"), u"5");
    EXPECT_EQ(f.characteristic(rest, u"T"), u"4");
    EXPECT_EQ(modified.selections->size(), 2u);
    EXPECT_EQ(rest.selections->size(), 1u);
}

TEST(ProfileModifiersTest, LocalModifiersForDisplayChangeTheGivenCopy)
{
    test::PassesFixture f;
    Profile profile = profileWith(u"A"_qs, u"2"_qs);
    // Only the unconditional +1 applies. The +10 needs at least one roster selection of the
    // "nothing" entry, which the fixture lacks, so 2 becomes 3 on the passed copy.
    auto local = std::make_shared<Modifier>(modifier(u"increment"_qs, u"1"_qs));
    auto never = std::make_shared<Modifier>(modifier(u"increment"_qs, u"10"_qs));
    auto condition = std::make_shared<Condition>();
    condition->type = u"atLeast"_qs;
    condition->value = 1;
    condition->field = u"selections"_qs;
    condition->scope = u"roster"_qs;
    condition->childId = u"nothing"_qs;
    never->conditions = SharedList<Condition>{condition};
    profile.modifiers = SharedList<Modifier>{local, never};
    SelectionEntry entry;
    entry.id = u"gun"_qs;
    ProfileModifierService::applyProfileLocalModifiersForDisplay(entry, *f.trooper, profile, *f.squad);
    EXPECT_EQ(profile.characteristics.front().value, u"3");
}

TEST(CostModifiersTest, CostArithmetic)
{
    test::PassesFixture f;
    auto &rules = f.host.rules();
    struct Case
    {
        const char16_t *current, *type, *value, *entryCost, *expected;
    };
    // Fractions round half up (10.5+5 gives 16, 15*1.5 gives 23). Divide works from the entry's
    // cost, not the current one, so 15/2 gives 7.5. It keeps ".0" when exact and is ignored for
    // zero. Set takes any text, and append leaves points alone.
    const Case cases[] = {
        {u"10", u"increment", u"5", u"10", u"15"},
        {u"10.5", u"increment", u"5", u"10", u"16"},
        {u"10", u"decrement", u"3", u"10", u"7"},
        {u"15", u"multiply", u"1.5", u"15", u"23"},
        {u"99", u"divide", u"2", u"15", u"7.5"},
        {u"10", u"divide", u"1", u"10", u"10.0"},
        {u"10", u"divide", u"0", u"10", u"10"},
        {u"10", u"set", u"abc", u"10", u"abc"},
        {u"10", u"append", u"5", u"10", u"10"},
    };
    for (const Case &c : cases) {
        Selection selection(u"s"_qs, u"S"_qs, u"::x"_qs, 1);
        auto cost = std::make_shared<Cost>();
        cost->name = u"pts"_qs;
        cost->typeId = u"pts-id"_qs;
        cost->value = QString::fromUtf16(c.current);
        selection.costs = SharedList<Cost>{cost};
        SelectionEntry entry;
        entry.id = u"x"_qs;
        auto entryCost = std::make_shared<Cost>(*cost);
        entryCost->value = QString::fromUtf16(c.entryCost);
        entry.costs = SharedList<Cost>{entryCost};
        Modifier m;
        m.type = QString::fromUtf16(c.type);
        m.field = u"pts-id"_qs;
        m.value = QString::fromUtf16(c.value);
        // The modifier's field picks the cost whose typeId matches it.
        rules.handlePointsModifier(selection, m, entry);
        EXPECT_EQ(selection.costs->front()->value, QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.type).toStdString() << " " << QString::fromUtf16(c.value).toStdString();
    }
    // A missing cost type is appended as "pts" and modified.
    Selection bare(u"b"_qs, u"B"_qs, u"::x"_qs, 1);
    Modifier cp;
    cp.type = u"increment"_qs;
    cp.field = u"cp-id"_qs;
    cp.value = u"2"_qs;
    // With no cost of the field's type, one named "pts" is created and the increment applies from
    // zero, 0 + 2 giving 2.
    rules.handlePointsModifier(bare, cp, SelectionEntry());
    ASSERT_EQ(bare.costs->size(), 1u);
    EXPECT_EQ(bare.costs->front()->name, u"pts");
    EXPECT_EQ(bare.costs->front()->value, u"2");
}

} // namespace
} // namespace kestrine
