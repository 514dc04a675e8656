/*
 * Unit tests for the game-data element readers: constraints, costs, category links, rules, info
 * groups, modifiers and modifier groups, profiles, selection entries and associations. Each test
 * builds a small XmlSnippet, passes its root to a parse function or fromXml factory and checks the
 * resulting fields. They focus on defaults for missing or malformed attributes, on whether
 * repeated wrapper elements are merged or only the first is read, and on whether a list is absent
 * or present but empty. Several also check copyWith and deepCopy, including which parts the copy
 * shares with the original and which it owns.
 */
#include "gamedata/common_elements.h"
#include "gamedata/modifier.h"
#include "gamedata/profile.h"
#include "gamedata/selection_entry.h"

#include "xml_fixture.h"

#include <gtest/gtest.h>

namespace kestrine {

using namespace Qt::StringLiterals;
using test::XmlSnippet;

TEST(GameDataElements, ConstraintDefaultsAndNumbers)
{
    // Both constraints wrappers are read, giving three constraints. value accepts only a plain
    // integer after trimming: 1.0 reads as 0, ' 3 ' reads as 3, and a missing value gives 0.
    const XmlSnippet xml(R"(<e><constraints>
        <constraint type="max" value="1.0" includeChildSelections="TRUE" id="a"/>
        <constraint value=" 3 " shared="true" automatic="true" childId="c" message="m"/>
      </constraints><constraints><constraint/></constraints></e>)");
    const auto constraints = parseConstraints(xml.root());
    ASSERT_EQ(constraints.size(), 3u);
    EXPECT_EQ(constraints[0]->type, u"max"_s);
    EXPECT_EQ(constraints[0]->value, 0);
    // TRUE reads as false, so only the lowercase text sets the flag; a default-constructed
    // Constraint leaves includeChildSelections unset.
    EXPECT_EQ(constraints[0]->includeChildSelections, false);
    EXPECT_EQ(constraints[1]->value, 3);
    EXPECT_TRUE(constraints[1]->shared);
    EXPECT_TRUE(constraints[1]->automatic);
    EXPECT_EQ(constraints[1]->childId, u"c"_s);
    EXPECT_EQ(constraints[2]->value, 0);
    EXPECT_EQ(constraints[2]->field, QString());
    EXPECT_EQ(Constraint().includeChildSelections, std::nullopt);
}

TEST(GameDataElements, CostsKeepTheirText)
{
    // Cost values are kept as text, so 12.5 stays the string 12.5 and an empty attribute gives an
    // empty string; both costs wrappers are merged into three costs.
    const XmlSnippet xml(R"(<e><costs><cost name="pts" typeId="t" value="12.5"/>
        <cost name="x" value=""/></costs><costs><cost name="y"/></costs></e>)");
    const auto costs = parseCosts(xml.root());
    ASSERT_EQ(costs.size(), 3u);
    EXPECT_EQ(costs[0]->value, u"12.5"_s);
    EXPECT_EQ(costs[1]->value, QString());
    // parseCost returns the element's first cost, and nullptr when there is none.
    EXPECT_EQ(parseCost(xml.root())->name, u"pts"_s);
    EXPECT_EQ(parseCost(XmlSnippet("<e/>").root()), nullptr);
    // Cost JSON orders its keys name, typeId, value and keeps value as a string.
    EXPECT_EQ(costs[0]->toJson().dump(), R"({"name":"pts","typeId":"t","value":"12.5"})");
}

TEST(GameDataElements, CategoryLinksComeFromTheFirstWrapperOnly)
{
    // Unlike costs and constraints, only the first categoryLinks wrapper is read, so b is dropped;
    // with no wrapper the result is nullopt, not an empty list.
    const XmlSnippet xml(R"(<e><categoryLinks><categoryLink targetId="a" primary="true"/>
        </categoryLinks><categoryLinks><categoryLink targetId="b"/></categoryLinks></e>)");
    const auto links = parseCategoryLinks(xml.root());
    ASSERT_TRUE(links.has_value());
    ASSERT_EQ(links->size(), 1u);
    EXPECT_EQ(links->front()->targetId, u"a"_s);
    // Missing id and name are written as empty strings rather than left out.
    EXPECT_EQ(links->front()->toJson().dump(),
              R"({"targetId":"a","id":"","primary":true,"name":""})");
    EXPECT_FALSE(parseCategoryLinks(XmlSnippet("<e/>").root()).has_value());
}

TEST(GameDataElements, RuleReadersDifferInBulletsAndModifierGroups)
{
    // The escaped ins tags become ** after parsing, and only the first description element is
    // used.
    const XmlSnippet xml(R"(<rule id="r" name="N" hidden="true">
        <description>Choose: - Alpha &lt;ins&gt;now&lt;/ins&gt;</description>
        <description>ignored</description>
        <modifiers><modifier type="set" field="name" value="X"/></modifiers>
        <modifierGroups><modifierGroup/></modifierGroups></rule>)");
    const auto rule = Rule::fromXml(xml.root());
    // fromXml restores the flattened bullet and reads modifierGroups.
    EXPECT_EQ(rule->description(), u"Choose:\n- Alpha **now**"_s);
    EXPECT_TRUE(rule->hidden);
    EXPECT_EQ(rule->modifiers.size(), 1u);
    ASSERT_TRUE(rule->modifierGroups.has_value());
    EXPECT_EQ(rule->modifierGroups->size(), 1u);

    // fromSharedXml keeps the ' - ' flat and leaves modifierGroups unset.
    const auto shared = Rule::fromSharedXml(xml.root());
    EXPECT_EQ(shared->description(), u"Choose: - Alpha **now**"_s);
    EXPECT_FALSE(shared->modifierGroups.has_value());
    // A rule with no description element gives an empty description.
    EXPECT_EQ(Rule::fromXml(XmlSnippet("<rule/>").root())->description(), QString());

    // copyWith runs the lambda on a copy; setDescription also normalises glyphs, and fields the
    // lambda leaves alone, such as name, carry over.
    const auto renamed = copyWith(*rule, [](Rule &r) { r.setDescription(u"◼"_s); });
    EXPECT_EQ(renamed->description(), u"■"_s);
    EXPECT_EQ(renamed->name, u"N"_s);
}

TEST(GameDataElements, InfoGroupsNestAndDropTheirLinks)
{
    // The quote inside the characteristic is kept as text, and inner infoGroups are read
    // recursively, so the inner group holds Deep.
    const XmlSnippet xml(R"(<infoGroup id="g" name="G">
        <profiles><profile name="P"><characteristics>
          <characteristic name="M" typeId="m">6"</characteristic></characteristics></profile></profiles>
        <infoGroups><infoGroup name="Inner"><infoGroups><infoGroup name="Deep"/></infoGroups></infoGroup></infoGroups>
        <infoLinks><infoLink targetId="x"/></infoLinks>
        <modifiers><modifier/></modifiers></infoGroup>)");
    const auto group = InfoGroup::fromXml(xml.root());
    ASSERT_EQ(group->profiles.size(), 1u);
    EXPECT_EQ(group->profiles[0]->characteristics.at(0).value, u"6\""_s);
    ASSERT_EQ(group->infoGroups.size(), 1u);
    EXPECT_EQ(group->infoGroups[0]->infoGroups.at(0)->name, u"Deep"_s);
    EXPECT_EQ(group->modifiers.size(), 1u);
}

TEST(GameDataElements, ModifierOptionalFieldsAndRepeats)
{
    // position accepts ' -2 ' after trimming but not 1.5, and an empty arg gives an empty string.
    const XmlSnippet xml(R"(<e><modifiers>
        <modifier type="increment" value="1" field="f" affects="a" scope="s" join=", " arg=""
            position=" -2 " skipIfPresent="k">
          <repeats><repeat value="2" includeChildSelections="false"/></repeats>
          <repeats><repeat/></repeats>
          <conditions><condition value="1.0" queryFromSelf="true"/></conditions>
          <conditions><condition/></conditions>
          <conditionGroups><conditionGroup type="or">
            <conditionGroups><conditionGroup type="and">
              <conditionGroups><conditionGroup type="deep"/></conditionGroups>
            </conditionGroup></conditionGroups>
            <localConditionGroups><localConditionGroup repeats="x"/>
              <localConditionGroup repeats="3"><conditions><condition/></conditions></localConditionGroup>
            </localConditionGroups>
          </conditionGroup></conditionGroups>
        </modifier>
        <modifier position="1.5"><repeats/></modifier>
        <modifier><repeats><repeat/></repeats></modifier>
      </modifiers></e>)");
    const auto modifiers = parseModifiers(xml.root());
    ASSERT_EQ(modifiers.size(), 3u);
    const Modifier &full = *modifiers[0];
    EXPECT_EQ(full.affects, u"a"_s);
    EXPECT_EQ(full.arg, QString());
    EXPECT_EQ(full.position, -2);
    ASSERT_TRUE(full.repeats.has_value());
    // Of the two repeats wrappers only the first is read, giving one repeat, while both conditions
    // wrappers are merged, giving two conditions.
    ASSERT_EQ(full.repeats->size(), 1u);
    EXPECT_FALSE(full.repeats->front()->includeChildSelections);
    ASSERT_EQ(full.conditions->size(), 2u);
    // value 1.0 is not an integer and reads as 0, as it does for constraints.
    EXPECT_EQ(full.conditions->front()->value, 0);
    EXPECT_TRUE(full.conditions->front()->queryFromSelf);
    const ConditionGroup &group = *full.conditionGroups->front();
    EXPECT_EQ(group.conditionGroups.at(0)->conditionGroups.at(0)->type, u"deep"_s);
    ASSERT_EQ(group.localConditionGroups.size(), 2u);
    // A non-numeric repeats on a local condition group falls back to 1.
    EXPECT_EQ(group.localConditionGroups[0]->repeats, 1);
    EXPECT_EQ(group.localConditionGroups[1]->repeats, 3);
    EXPECT_EQ(group.localConditionGroups[1]->conditions.size(), 1u);

    const Modifier &bare = *modifiers[1];
    // With no optional string attributes these stay nullopt. An empty repeats wrapper gives a
    // present but empty list, and conditions is present even with no conditions element.
    EXPECT_FALSE(bare.position.has_value());
    EXPECT_FALSE(bare.affects.has_value());
    EXPECT_FALSE(bare.scope.has_value());
    EXPECT_FALSE(bare.join.has_value());
    EXPECT_FALSE(bare.skipIfPresent.has_value());
    ASSERT_TRUE(bare.repeats.has_value());
    EXPECT_TRUE(bare.repeats->empty());
    EXPECT_TRUE(bare.conditions.has_value());
    // A repeat without includeChildSelections defaults to true.
    EXPECT_TRUE(modifiers[2]->repeats->front()->includeChildSelections);

    // A modifier with no repeats element leaves repeats unset.
    EXPECT_FALSE(Modifier::fromXml(XmlSnippet("<modifier/>").root())->repeats.has_value());
}

TEST(GameDataElements, ModifierGroupsDoNotReadNestedGroups)
{
    const XmlSnippet xml(R"(<e><modifierGroups><modifierGroup type="and">
        <modifiers><modifier field="a"/></modifiers>
        <modifierGroups><modifierGroup><modifiers><modifier field="nested"/></modifiers>
        </modifierGroup></modifierGroups>
      </modifierGroup></modifierGroups><modifierGroups><modifierGroup/></modifierGroups></e>)");
    // Both wrappers are merged into two groups, but a group reads only its own modifiers, so the
    // nested group's modifier does not appear among the outer group's.
    const auto groups = parseModifierGroups(xml.root());
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->type, u"and"_s);
    ASSERT_EQ(groups[0]->modifiers.size(), 1u);
    EXPECT_EQ(groups[0]->modifiers[0]->field, u"a"_s);
    // A group with no attributes leaves type and repeats unset.
    EXPECT_FALSE(groups[1]->type.has_value());
    EXPECT_FALSE(groups[1]->repeats.has_value());
}

TEST(GameDataElements, ProfileReadsCharacteristicsAndDeepCopies)
{
    // The first characteristic has a flattened bullet and a ▪ glyph, and both are normalised. The
    // second comes through CDATA from a second wrapper, so characteristics wrappers are merged.
    const XmlSnippet xml(R"(<profile name="Bolter" typeId="t" typeName="Ranged Weapons" id="p"
        hidden="true" isModified="true"><characteristics>
        <characteristic name="Keywords" typeId="k" isModified="true">Rapid: - Heavy ▪</characteristic>
      </characteristics><characteristics><characteristic name="S"><![CDATA[4]]></characteristic>
      </characteristics><modifiers><modifier/></modifiers></profile>)");
    const auto profile = Profile::fromXml(xml.root());
    EXPECT_TRUE(profile->hidden);
    EXPECT_TRUE(profile->isModified);
    ASSERT_EQ(profile->characteristics.size(), 2u);
    EXPECT_EQ(profile->characteristics[0].value, u"Rapid:\n- Heavy ■"_s);
    EXPECT_TRUE(profile->characteristics[0].isModified);
    EXPECT_EQ(profile->characteristics[1].value, u"4"_s);

    // markTokenModified trims its token and ignores blank ones, so the set ends up holding only
    // Heavy.
    profile->characteristics[0].markTokenModified(u"  Heavy "_s);
    profile->characteristics[0].markTokenModified(u"   "_s);
    profile->characteristics[0].suppressedDuplicateAppends.insert(u"x"_s, 2);
    // deepCopy gives a new profile whose characteristics, including modifiedTokens and
    // suppressedDuplicateAppends, are independent copies, while the modifiers are the same shared
    // pointers.
    const auto copy = profile->deepCopy();
    EXPECT_NE(copy.get(), profile.get());
    EXPECT_EQ(copy->characteristics[0].modifiedTokens, QSet<QString>{u"Heavy"_s});
    EXPECT_EQ(copy->characteristics[0].suppressedDuplicateAppends.value(u"x"_s), 2);
    EXPECT_EQ(copy->modifiers[0], profile->modifiers[0]);
    copy->characteristics[0].value = u"changed"_s;
    EXPECT_EQ(profile->characteristics[0].value, u"Rapid:\n- Heavy ■"_s);

    // copyWith changes only what the lambda sets, and typeName is kept.
    const auto renamed = profile->copyWith([](Profile &p) { p.name = u"Other"_s; });
    EXPECT_EQ(renamed->name, u"Other"_s);
    EXPECT_EQ(renamed->typeName, u"Ranged Weapons"_s);
}

TEST(GameDataElements, SelectionEntryAbsentAndEmptyLists)
{
    // An empty associations element, or a missing associationLinks or categoryLinks, leaves that
    // list unset. costs is present and empty even though the entry has no costs element of its
    // own.
    const XmlSnippet xml(R"(<selectionEntry id="e" name="Unit" type="unit" page="12">
        <associations/>
        <entryLinks><entryLink id="l" number="two" import="true" collective="true">
          <costs><cost name="a"/><cost name="b"/></costs>
          <associationLinks><associationLink targetId="t"/></associationLinks>
        </entryLink></entryLinks>
        <selectionEntryGroups><selectionEntryGroup id="g" defaultSelectionEntryId="d">
          <selectionEntries><selectionEntry id="child"/></selectionEntries>
          <costs><cost/></costs>
        </selectionEntryGroup></selectionEntryGroups></selectionEntry>)");
    const auto entry = SelectionEntry::fromXml(xml.root());
    EXPECT_EQ(entry->type, u"unit"_s);
    EXPECT_FALSE(entry->categoryLinks.has_value());
    EXPECT_FALSE(entry->associations.has_value());
    EXPECT_FALSE(entry->associationLinks.has_value());
    EXPECT_FALSE(entry->publicationId.has_value());
    EXPECT_EQ(entry->page, u"12"_s);
    ASSERT_TRUE(entry->costs.has_value());
    EXPECT_TRUE(entry->costs->empty());
    // entryLinkid stays empty for an entry read directly from XML.
    EXPECT_EQ(entry->entryLinkid, QString());

    const EntryLink &link = *entry->entryLinks->at(0);
    // number set to two is not numeric, so it reads as 0.
    EXPECT_EQ(link.number, 0);
    EXPECT_TRUE(link.import);
    EXPECT_TRUE(link.collective);
    EXPECT_TRUE(link.categoryLinks.empty());
    // cost holds the first of the link's costs, while costs holds both.
    EXPECT_EQ(link.cost->name, u"a"_s);
    EXPECT_EQ(link.costs.size(), 2u);
    EXPECT_EQ(link.associationLinks->size(), 1u);
    EXPECT_FALSE(link.associations.has_value());
    // The copy from copyWith does not carry associationLinks over, even though the original has
    // one.
    const auto linkCopy = link.copyWith([](EntryLink &l) { l.hidden = true; });
    EXPECT_TRUE(linkCopy->hidden);
    EXPECT_FALSE(linkCopy->associationLinks.has_value());

    const SelectionEntryGroup &group = *entry->selectionEntryGroups->at(0);
    EXPECT_EQ(group.defaultSelectionEntryId, u"d"_s);
    EXPECT_EQ(group.selectionEntries.at(0)->id, u"child"_s);
    EXPECT_FALSE(group.categoryLinks.has_value());
    // Replacing categoryLinks on the copy leaves its selectionEntries pointing at the same entries
    // as the original's.
    const auto groupCopy = copyWith(group, [](SelectionEntryGroup &g) {
        g.categoryLinks = SharedList<CategoryLink>{std::make_shared<CategoryLink>()};
    });
    EXPECT_EQ(groupCopy->categoryLinks->size(), 1u);
    EXPECT_EQ(groupCopy->selectionEntries, group.selectionEntries);
}

TEST(GameDataElements, AssociationDefaultsAndModelTarget)
{
    // min falls back to 1 when it is missing or not numeric. targetsAnyModel matches childId model
    // exactly, so Model with a capital does not count.
    const XmlSnippet xml(R"(<e><associations>
        <association id="a" min="x" childId="model" max="3"/>
        <association min="2" childId="Model"><conditions><condition/></conditions></association>
      </associations></e>)");
    const auto associations = Association::parseAll(xml.root());
    ASSERT_EQ(associations->size(), 2u);
    EXPECT_EQ(associations->at(0)->min, 1);
    EXPECT_TRUE(associations->at(0)->targetsAnyModel());
    EXPECT_EQ(associations->at(1)->min, 2);
    EXPECT_FALSE(associations->at(1)->targetsAnyModel());
    EXPECT_EQ(associations->at(1)->conditions.size(), 1u);
    EXPECT_EQ(Association::fromXml(XmlSnippet("<association/>").root())->min, 1);
}

} // namespace kestrine
