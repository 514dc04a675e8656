/*
 * Checks the AttachedBuffService predicates that decide whether a modifier on a leader or its
 * picks also applies to the unit the leader is attached to. They also check whether a partner
 * already has an equivalent buff. The helpers build selections with an Abilities description,
 * "atLeast 1" conditions and "increment attacks" modifiers. The tests cover finding unit scope in
 * description text, forces- and root-entry-scoped upgrade buffs, and detachment-gated leader
 * buffs. They also cover recursive ranged weapon paths and matching buffs on a partner's entry.
 */
#include "test_host.h"

#include "rules/attachments/attached_buff_service.h"

#include "gamedata/selection_entry.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// Replaces all profiles with one Abilities profile whose Description characteristic holds the
// text. declaresUnitScope reads this text.
SelectionPtr withDescription(SelectionPtr selection, const QString &text)
{
    auto profile = std::make_shared<Profile>();
    profile->typeName = u"Abilities"_qs;
    profile->characteristics.emplace_back(u"Description"_qs, u"d"_qs, text);
    selection->profiles = ProfileList{profile};
    return selection;
}

// The condition holds when at least one child with childId is found within the scope.
Shared<Condition> condition(const QString &scope, const QString &childId)
{
    auto result = std::make_shared<Condition>();
    result->type = u"atLeast"_qs;
    result->scope = scope;
    result->childId = childId;
    result->value = 1;
    return result;
}

// Condition groups are set to an empty list rather than left unset.
Shared<Modifier> buff(const QString &affects, SharedList<Condition> conditions = {},
                      const QString &value = u"1"_qs)
{
    auto result = std::make_shared<Modifier>();
    result->type = u"increment"_qs;
    result->field = u"attacks"_qs;
    result->value = value;
    result->affects = affects;
    result->conditions = std::move(conditions);
    result->conditionGroups = SharedList<ConditionGroup>{};
    return result;
}

TEST(AttachedBuffsTest, UnitScopeDescriptions)
{
    struct Case
    {
        const char *text;
        bool declares;
    };
    const Case cases[] = {
        {"Add 1 to the Attacks of melee weapons equipped by models in this unit.", true},
        {"While this unit\xE2\x80\x99s bearer leads, it may re-roll.", true},
        {"THE BEARER'S UNIT gains Stealth.", true},
        {"Each model of this unit has 6 wounds.", true},
        {"Once per battle, this unit has the ability to hide.", true},
        {"The bearer has a Wounds characteristic of 6.", false},
        {"Models in this unitary force.", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        auto pick = withDescription(test::makeSelection(u"p"_qs, u"::p"_qs, 1, u"upgrade"_qs),
                                    QString::fromUtf8(c.text));
        EXPECT_EQ(AttachedBuffService::declaresUnitScope(*pick), c.declares);
    }
    // A selection with no profiles does not declare unit scope.
    EXPECT_FALSE(AttachedBuffService::declaresUnitScope(*test::makeSelection(u"p"_qs, u"::p"_qs)));
}

TEST(AttachedBuffsTest, UpgradeBuffsThatPartnersShare)
{
    auto leader = test::makeSelection(u"leader"_qs, u"::captain"_qs, 1, u"unit"_qs);
    auto squad = test::makeSelection(u"squad"_qs, u"::squad"_qs, 1, u"unit"_qs);
    auto lone = test::makeSelection(u"lone"_qs, u"::lone"_qs, 1, u"unit"_qs);
    // leader is attached to squad, and lone has no partner.
    leader->attached = u"squad"_qs;
    auto list = test::makeList({{leader, squad, lone}});
    auto relic =
        withDescription(test::makeSelection(u"relic"_qs, u"::captain::relic"_qs, 1, u"upgrade"_qs),
                        u"Models in this unit have +1 Attack."_qs);
    auto plain =
        withDescription(test::makeSelection(u"plain"_qs, u"::captain::plain"_qs, 1, u"upgrade"_qs),
                        u"The bearer has +1 Attack."_qs);

    auto forcesBuff =
        std::const_pointer_cast<Modifier>(buff(u"self.forces.entries.profiles.Melee Weapons"_qs));
    forcesBuff->scope = u"parent"_qs;
    // This case is true only when all of these hold: scope is "parent", affects starts with
    // "self.forces", the pick's text declares unit scope, and the owner has a partner. Each later
    // check breaks exactly one of these.
    EXPECT_TRUE(
        AttachedBuffService::isExtendableLocalForcesUnitBuff(*forcesBuff, *relic, *leader, *list));
    EXPECT_FALSE(
        AttachedBuffService::isExtendableLocalForcesUnitBuff(*forcesBuff, *relic, *lone, *list));
    EXPECT_FALSE(
        AttachedBuffService::isExtendableLocalForcesUnitBuff(*forcesBuff, *plain, *leader, *list));
    forcesBuff->scope = u"force"_qs;
    EXPECT_FALSE(
        AttachedBuffService::isExtendableLocalForcesUnitBuff(*forcesBuff, *relic, *leader, *list));
    forcesBuff->scope = u"parent"_qs;
    forcesBuff->affects = u"self.entries.profiles.Melee Weapons"_qs;
    EXPECT_FALSE(
        AttachedBuffService::isExtendableLocalForcesUnitBuff(*forcesBuff, *relic, *leader, *list));

    auto rootBuff = std::const_pointer_cast<Modifier>(
        buff(u"self.entries.recursive.profiles.Ranged Weapons"_qs));
    rootBuff->scope = u"root-entry"_qs;
    // The root-entry scope, the recursive affects and the relic's unit-scope text all hold. The
    // leader itself fails even with "in this unit" text, and the "parent" scope fails.
    EXPECT_TRUE(AttachedBuffService::isUnitScopeUpgradeBuff(*rootBuff, *relic));
    EXPECT_FALSE(AttachedBuffService::isUnitScopeUpgradeBuff(*rootBuff, *plain));
    EXPECT_FALSE(AttachedBuffService::isUnitScopeUpgradeBuff(
        *rootBuff, *withDescription(leader, u"in this unit"_qs)));
    rootBuff->scope = u"parent"_qs;
    EXPECT_FALSE(AttachedBuffService::isUnitScopeUpgradeBuff(*rootBuff, *relic));
}

TEST(AttachedBuffsTest, DetachmentGatedLeaderBuffs)
{
    auto leader = test::makeSelection(u"leader"_qs, u"::captain"_qs, 1, u"unit"_qs);
    auto detachment = test::makeSelection(u"det"_qs, u"::config"_qs, 1, u"upgrade"_qs);
    detachment->name = u"Detachment Choice"_qs;
    // The detachment is found by its name. Its child's last entry segment, "gladius-id", is the
    // selected id.
    test::addChild(*detachment, test::makeSelection(u"gladius"_qs, u"::config::gladius-id"_qs));
    auto list = test::makeList({{detachment, leader}});
    EXPECT_EQ(AttachedBuffService::selectedDetachmentEntryIds(*list),
              QSet<QString>{u"gladius-id"_qs});

    const auto gated = buff(u"self.entries.recursive.profiles.Ranged Weapons"_qs,
                            {condition(u"force"_qs, u"gladius-id"_qs)});
    // This is a force-scoped condition on the selected detachment, on the leader's own selection.
    EXPECT_TRUE(AttachedBuffService::isDetachmentGatedLeaderBuff(*gated, *leader, *leader, *list));
    // On a pick rather than the unit's own entry.
    auto pick = test::makeSelection(u"pick"_qs, u"::captain::x"_qs, 1, u"upgrade"_qs);
    EXPECT_FALSE(AttachedBuffService::isDetachmentGatedLeaderBuff(*gated, *pick, *leader, *list));
    const auto otherDetachment = buff(u"self.entries.recursive.profiles.Ranged Weapons"_qs,
                                      {condition(u"roster"_qs, u"other-id"_qs)});
    // A roster-scoped condition on an id that no selected detachment has is not detachment-gated.
    EXPECT_FALSE(AttachedBuffService::isDetachmentGatedLeaderBuff(*otherDetachment, *leader,
                                                                  *leader, *list));
    const auto selfScoped = buff(u"self.entries.recursive.profiles.Ranged Weapons"_qs,
                                 {condition(u"self"_qs, u"gladius-id"_qs)});
    // A self-scoped condition does not count, even with the selected id.
    EXPECT_FALSE(
        AttachedBuffService::isDetachmentGatedLeaderBuff(*selfScoped, *leader, *leader, *list));
    // A detachment condition inside a condition group is not looked at.
    auto inGroup = std::const_pointer_cast<Modifier>(
        buff(u"self.entries.recursive.profiles.Ranged Weapons"_qs));
    auto group = std::make_shared<ConditionGroup>();
    group->conditions = {condition(u"force"_qs, u"gladius-id"_qs)};
    inGroup->conditionGroups = SharedList<ConditionGroup>{group};
    EXPECT_FALSE(
        AttachedBuffService::isDetachmentGatedLeaderBuff(*inGroup, *leader, *leader, *list));
}

TEST(AttachedBuffsTest, RecursiveRangedWeaponPaths)
{
    EXPECT_TRUE(AttachedBuffService::isRecursiveRangedWeaponAffects(
        u"self.entries.recursive.profiles.Ranged Weapons"_qs));
    EXPECT_TRUE(AttachedBuffService::isRecursiveRangedWeaponAffects(
        u"self.entries.recursive.4546-4a0c.profiles.Ranged Weapons"_qs));
    EXPECT_FALSE(AttachedBuffService::isRecursiveRangedWeaponAffects(
        u"self.entries.recursive.profiles.Melee Weapons"_qs));
    EXPECT_FALSE(AttachedBuffService::isRecursiveRangedWeaponAffects(
        u"self.entries.profiles.Ranged Weapons"_qs));
    EXPECT_FALSE(AttachedBuffService::isRecursiveRangedWeaponAffects(std::nullopt));
}

TEST(AttachedBuffsTest, EquivalentBuffOnTheReceiver)
{
    const QString path = u"self.entries.recursive.profiles.Ranged Weapons"_qs;
    // The leader's buff targets recursive ranged weapons and requires det-a at force scope.
    const auto given = buff(path, {condition(u"force"_qs, u"det-a"_qs)});

    SelectionEntry sameDetachment;
    sameDetachment.modifiers = SharedList<Modifier>{
        buff(u"self.entries.profiles.Ranged Weapons"_qs, {condition(u"roster"_qs, u"det-a"_qs)})};
    // A partner modifier with a non-recursive path and a roster-scoped det-a condition still
    // counts as equivalent.
    EXPECT_TRUE(AttachedBuffService::partnerSourcesEquivalentBuff(sameDetachment, *given));

    SelectionEntry otherDetachment;
    otherDetachment.modifiers =
        SharedList<Modifier>{buff(path, {condition(u"force"_qs, u"det-b"_qs)})};
    // A different detachment id is not equivalent, and neither is a value of 2 in place of 1.
    EXPECT_FALSE(AttachedBuffService::partnerSourcesEquivalentBuff(otherDetachment, *given));

    SelectionEntry otherValue;
    otherValue.modifiers =
        SharedList<Modifier>{buff(path, {condition(u"force"_qs, u"det-a"_qs)}, u"2"_qs)};
    EXPECT_FALSE(AttachedBuffService::partnerSourcesEquivalentBuff(otherValue, *given));

    // A modifier group's conditions count with its modifiers' own.
    SelectionEntry grouped;
    auto group = std::make_shared<ModifierGroup>();
    group->modifiers = {buff(path)};
    group->conditions = {condition(u"force"_qs, u"det-a"_qs)};
    grouped.modifierGroups = {group};
    EXPECT_TRUE(AttachedBuffService::partnerSourcesEquivalentBuff(grouped, *given));

    // Without army-scoped conditions or a profile target the buff has no equivalent.
    EXPECT_FALSE(AttachedBuffService::partnerSourcesEquivalentBuff(sameDetachment, *buff(path)));
    EXPECT_FALSE(AttachedBuffService::partnerSourcesEquivalentBuff(
        sameDetachment, *buff(u"self.entries"_qs, {condition(u"force"_qs, u"det-a"_qs)})));
}

} // namespace
} // namespace kestrine
