/*
 * Checks the YellowScribe reshaping helpers on small hand-built rosters. The model splitter turns
 * a stack of identical models into one selection per model when its weapons cannot be shared
 * evenly. The rescaling and container flattening used along the way are checked, as is the adapter
 * that turns other profile types into abilities. The whole-roster reshape is run over generated
 * roster XML. The helpers at the top build model stacks whose children are weapons, and read back
 * how many of each named child every split model holds.
 */
#include "export_fixture.h"

#include "export/yellowscribe_reshape.h"

#include "gamedata/roster_xml.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

ProfilePtr weaponProfile()
{
    auto profile = std::make_shared<Profile>();
    profile->name = QStringLiteral("Gun");
    profile->typeName = QStringLiteral("Ranged Weapons");
    return profile;
}

// Weapons meant to share an entry group get the same id here, and an empty QString leaves a pick
// without a group.
Pick weapon(const QString &name, qint64 number, const QString &group)
{
    Pick pick{name, QStringLiteral("upgrade"), number};
    pick.entryGroupId = group;
    return pick;
}

SelectionPtr stackOf(qint64 models, const std::vector<Pick> &children)
{
    // The stack is one model selection whose number is the model count, with the picks as its
    // children. Every child then gets the same Ranged Weapons profile.
    SelectionPtr stack = Pick{QStringLiteral("Marine"), QStringLiteral("model"), models, {}, {}, children}.make();
    for (const SelectionPtr &child : *stack->selections)
        child->profiles = ProfileList{weaponProfile()};
    return stack;
}

// Gives one row per model and one column per name, in the order of names. Each cell sums the
// numbers of the model's children with that name, so a missing name gives 0.
QList<QList<qint64>> numbersPerModel(const SelectionList &models, const QStringList &names)
{
    QList<QList<qint64>> out;
    for (const SelectionPtr &model : models) {
        QList<qint64> row;
        for (const QString &name : names) {
            qint64 n = 0;
            for (const SelectionPtr &child : *model->selections)
                n += child->name == name ? child->number : 0;
            row << n;
        }
        out << row;
    }
    return out;
}

TEST(YellowScribeSplitter, StacksSplitOnlyWhenWeaponsCannotBeSharedEvenly)
{
    // Five models cannot share 3 Bolters and 2 Plasmas of one group evenly. The stack therefore
    // splits into five models: the first three hold a Bolter and the last two a Plasma, in the
    // order the weapons were listed.
    const SelectionPtr mixed = stackOf(5, {weapon(QStringLiteral("Bolter"), 3, QStringLiteral("g::w")),
                                           weapon(QStringLiteral("Plasma"), 2, QStringLiteral("g::w"))});
    EXPECT_TRUE(YellowScribeModelSplitter::needsSplitting(*mixed));
    EXPECT_EQ(numbersPerModel(YellowScribeModelSplitter::splitStack(*mixed), {QStringLiteral("Bolter"), QStringLiteral("Plasma")}),
              (QList<QList<qint64>>{{1, 0}, {1, 0}, {1, 0}, {0, 1}, {0, 1}}));
    // Five Bolters over five models is one each, so the stack is left alone.
    EXPECT_FALSE(YellowScribeModelSplitter::needsSplitting(*stackOf(5, {weapon(QStringLiteral("Bolter"), 5, QStringLiteral("w"))})));

    // Counts spread as whole shares with the rest on the first model. 4 Bolters over 3 models is 1
    // each plus 1, giving 2,1,1. 7 Grenades gives 3,2,2, and the single Banner goes to the first
    // model only.
    const SelectionPtr uneven = stackOf(3, {weapon(QStringLiteral("Bolter"), 4, QStringLiteral("w")),
                                            weapon(QStringLiteral("Grenade"), 7, QString()),
                                            weapon(QStringLiteral("Banner"), 1, QString())});
    EXPECT_EQ(numbersPerModel(YellowScribeModelSplitter::splitStack(*uneven),
                              {QStringLiteral("Bolter"), QStringLiteral("Grenade"), QStringLiteral("Banner")}),
              (QList<QList<qint64>>{{2, 3, 1}, {1, 2, 0}, {1, 2, 0}}));

    SelectionList top{Pick{QStringLiteral("Squad"), QStringLiteral("unit")}.make()};
    top.front()->selections = SelectionList{mixed};
    // The one mixed stack under the unit is replaced by its five split models.
    YellowScribeModelSplitter::splitModelStacks(top);
    EXPECT_EQ(top.front()->selections->size(), 5u);
}

TEST(YellowScribeSplitter, RescalingRoundsUpAndContainersFlattenBelowTheTopOnly)
{
    SelectionPtr holder = Pick{QStringLiteral("Holder"), QStringLiteral("upgrade"), 2, {}, {},
                               {Pick{QStringLiteral("Child"), QStringLiteral("upgrade"), 3}}}.make();
    // The holder counts 2 and its child 3. With the arguments 2 and 1 the child is scaled by a
    // half to 1.5, which rounds up to 2.
    YellowScribeModelSplitter::rescaleSubtree(*holder, 2, 1);
    EXPECT_EQ(holder->selections->front()->number, 2);

    Pick model{QStringLiteral("Model"), QStringLiteral("model"), 2};
    model.entryGroupId = QStringLiteral("grp::inner");
    Pick container{QStringLiteral("Wrap"), QStringLiteral("upgrade"), 1, {}, {}, {model, model}};
    container.entryGroupId = QStringLiteral("grp");
    // The same container sits inside a unit and at the top level. Flattening lifts its two models
    // into the unit, while the top-level Wrap stays as it is.
    SelectionList top{Pick{QStringLiteral("Unit"), QStringLiteral("unit"), 1, {}, {}, {container}}.make(), container.make()};
    YellowScribeModelSplitter::flattenContainers(top);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top.front()->selections->size(), 2u);
    EXPECT_EQ(top.front()->selections->front()->name, QStringLiteral("Model"));
    EXPECT_EQ(top.back()->name, QStringLiteral("Wrap"));
}

TEST(YellowScribeAdapter, OtherProfilesBecomeAbilitiesOrDisappear)
{
    Profile custom;
    custom.name = QStringLiteral("Squad");
    custom.typeName = QStringLiteral("Transport");
    custom.characteristics = {Characteristic(QStringLiteral("Capacity"), QStringLiteral("t1"), QStringLiteral(" 10 models ")),
                              Characteristic(QStringLiteral("Note"), QStringLiteral("t2"), QStringLiteral("  "))};
    // The profile's name equals the unit name passed in, so the ability takes just the type name.
    // The blank Note is dropped, and the one remaining value becomes the Description with its
    // spaces untouched.
    const ProfilePtr ability = YellowScribeProfileAdapter::asAbility(custom, QStringLiteral("Squad"));
    ASSERT_TRUE(ability);
    EXPECT_EQ(ability->name, QStringLiteral("Transport"));
    EXPECT_EQ(ability->typeName, QStringLiteral("Abilities"));
    ASSERT_EQ(ability->characteristics.size(), 1u);
    EXPECT_EQ(ability->characteristics.front().name, QStringLiteral("Description"));
    EXPECT_EQ(ability->characteristics.front().value, QStringLiteral(" 10 models "));
    custom.characteristics.pop_back();
    custom.characteristics.front().value = QStringLiteral(" ");
    // With its only characteristic blank, the adapter returns null and the profile disappears.
    EXPECT_FALSE(YellowScribeProfileAdapter::asAbility(custom, QStringLiteral("Squad")));
    custom.name = QStringLiteral("Hold");
    custom.characteristics = {Characteristic(QStringLiteral("A"), {}, QStringLiteral("1")),
                              Characteristic(QStringLiteral("B"), {}, QStringLiteral("2"))};
    // A name unlike the unit's follows the type after a colon. Two characteristics are listed as
    // "name: value" lines.
    const ProfilePtr named = YellowScribeProfileAdapter::asAbility(custom, QStringLiteral("Squad"));
    EXPECT_EQ(named->name, QStringLiteral("Transport: Hold"));
    EXPECT_EQ(named->characteristics.front().value, QStringLiteral("A: 1\nB: 2"));
}

TEST(YellowScribeReshape, CrusadeUnitsNotDeployedGoAndTheGameSystemIdIsBattleScribes)
{
    ArmyList::Fields fields;
    fields.name = QStringLiteral("Crusade **Bold**");
    fields.gameSystemId = QStringLiteral("wh40k-10e_main");
    const ArmyListPtr list = listOf(std::move(fields), QStringLiteral("cac3-71d1-ea4b-795d"),
                                    {Pick{QStringLiteral("Kept"), QStringLiteral("unit"), 1, {}, {}, {}, {}, {}, true},
                                     Pick{QStringLiteral("Dropped"), QStringLiteral("unit"), 1, {}, {}, {}, {}, {}, false}});
    // After reshaping, only the pick whose last field is true remains. The asterisks are stripped
    // from the list name, and this game system id is swapped for the expected one.
    const QString xml = reshapeRosterForYellowScribe(ArmyListParser::generateXml(*list), {});
    EXPECT_TRUE(xml.contains(QStringLiteral("gameSystemId=\"sys-352e-adc2-7639-d6a9\"")));
    EXPECT_TRUE(xml.contains(QStringLiteral("Crusade Bold")));
    EXPECT_TRUE(xml.contains(QStringLiteral("Kept")));
    EXPECT_FALSE(xml.contains(QStringLiteral("Dropped")));

    ArmyList::Fields other;
    other.gameSystemId = QStringLiteral("horus-heresy_main");
    // A roster of another game system keeps its own id.
    const QString kept = reshapeRosterForYellowScribe(ArmyListParser::generateXml(ArmyList(std::move(other))), {});
    EXPECT_TRUE(kept.contains(QStringLiteral("gameSystemId=\"horus-heresy_main\"")));
}

} // namespace
} // namespace kestrine::test
