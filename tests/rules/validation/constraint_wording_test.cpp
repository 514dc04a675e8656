/*
 * Checks how constraint-violation messages are worded: the "requires" form with path, scope and
 * count, and the plain count-rule form. It also covers the choice between the two by game profile
 * or counted noun, placeholder filling in custom messages, and how association nouns are resolved.
 * Most tests are tables of inputs with their expected text, checked with one EXPECT_EQ per row.
 * The last test shows that outside a run the service takes the form from the game system id of the
 * host's current army list.
 */
#include "rules/validation/constraint_wording.h"
#include "rules/validation/roster_constraints_service.h"

#include "gamedata/selection_entry.h"

#include "test_host.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// Builds a bare constraint from its type ("min", "max" or "exactly"), value and scope; every other
// field keeps its default, so each test sets only what it checks.
Constraint constraint(const char16_t *type, int value, const char16_t *scope)
{
    Constraint made;
    made.type = QString::fromUtf16(type);
    made.value = value;
    made.scope = QString::fromUtf16(scope);
    return made;
}

TEST(ConstraintWordingTest, RequiresForm)
{
    SelectionEntryGroup group;
    group.name = u"Wargear"_qs;
    const QStringList captain{u"Captain"_qs, u"Enhancement"_qs};
    // The rows show the requires form's rules: a group's name is appended to the path (Squad >
    // Wargear). A "force" scope adds " (in force)" after the path, but before the group when there
    // is one. "roster" and "parent" add nothing, and a non-empty noun follows the value (exactly
    // of 1 Infantry).
    const struct
    {
        Constraint constraint;
        QStringList path;
        qint64 count;
        const char16_t *noun;
        const SelectionEntryGroup *group;
        const char16_t *message;
    } cases[] = {
        {constraint(u"max", 1, u"parent"), {u"Squad"_qs, u"Sergeant"_qs}, 2, u"", nullptr,
         u"Squad > Sergeant: requires max of 1, but has 2"},
        {constraint(u"max", 1, u"force"), captain, 2, u"", nullptr, u"Captain > Enhancement (in force): requires max of 1, but has 2"},
        {constraint(u"max", 1, u"roster"), captain, 2, u"", nullptr, u"Captain > Enhancement: requires max of 1, but has 2"},
        {constraint(u"min", 2, u"parent"), {u"Squad"_qs}, 1, u"", &group, u"Squad > Wargear: requires min of 2, but has 1"},
        {constraint(u"min", 1, u"force"), {u"Squad"_qs}, 0, u"", &group, u"Squad (in force) > Wargear: requires min of 1, but has 0"},
        {constraint(u"exactly", 1, u"self"), {u"Lieutenant"_qs}, 0, u"Infantry", nullptr,
         u"Lieutenant: requires exactly of 1 Infantry, but has 0"},
    };
    // An empty noun is passed as an empty QString.
    for (const auto &c : cases)
        EXPECT_EQ(ConstraintWording::requiresMessage(c.constraint, c.path, c.count, QString::fromUtf16(c.noun), c.group),
                  QString::fromUtf16(c.message));
}

TEST(ConstraintWordingTest, PlainForm)
{
    const QStringList path{u"Captain"_qs, u"Enhancement"_qs};
    const std::optional<QString> group = u"Weapons"_qs;
    const std::optional<QString> none;
    // With a group, max 1 reads "only one", a larger max "at most N", and min 1 with nothing
    // chosen "needs a choice". Without a group, "force" and "roster" both read "per force" and
    // keep only the path's last step, while "parent" and "self" keep the full path.
    const struct
    {
        qint64 count;
        std::optional<QString> group;
        int value;
        const char16_t *scope;
        const char16_t *type;
        const char16_t *message;
    } cases[] = {
        {2, group, 1, u"parent", u"max", u"Captain > Enhancement: only one Weapons allowed, but 2 chosen."},
        {3, group, 2, u"parent", u"max", u"Captain > Enhancement: at most 2 Weapons allowed, but 3 chosen."},
        {0, group, 1, u"parent", u"min", u"Captain > Enhancement: Weapons needs a choice."},
        {1, group, 2, u"parent", u"min", u"Captain > Enhancement: Weapons needs at least 2 choices, but has 1."},
        {2, group, 1, u"parent", u"min", u"Captain > Enhancement: Weapons needs at least 1 choices, but has 2."},
        {1, group, 2, u"parent", u"exactly", u"Captain > Enhancement: Weapons needs exactly 2 choices, but has 1."},
        {2, none, 1, u"force", u"max", u"Enhancement: one per force, but 2 taken."},
        {2, none, 1, u"roster", u"max", u"Enhancement: one per force, but 2 taken."},
        {3, none, 2, u"force", u"max", u"Enhancement: at most 2 per force, but 3 taken."},
        {2, none, 1, u"parent", u"max", u"Captain > Enhancement: at most 1, but 2 taken."},
        {0, none, 1, u"force", u"min", u"Enhancement: at least 1 per force needed, but 0 taken."},
        {0, none, 3, u"parent", u"min", u"Captain > Enhancement: at least 3 needed, but 0 taken."},
        {1, none, 2, u"roster", u"exactly", u"Enhancement: exactly 2 per force needed, but 1 taken."},
        {1, none, 2, u"self", u"exactly", u"Captain > Enhancement: exactly 2 needed, but 1 taken."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConstraintWording::plainCountRuleMessage(c.count, c.group, c.value, path, QString::fromUtf16(c.scope),
                                                           QString::fromUtf16(c.type)),
                  QString::fromUtf16(c.message));
    // With an empty path there is no last step to name, so the message starts at the colon.
    EXPECT_EQ(ConstraintWording::plainCountRuleMessage(2, none, 1, {}, u"force"_qs, u"max"_qs), u": one per force, but 2 taken.");
}

TEST(ConstraintWordingTest, TheProfileOrACountedNounChoosesTheForm)
{
    const QStringList path{u"Captain"_qs, u"Enhancement"_qs};
    // Under quorvane this max-1 force constraint gets the plain form, but passing a counted noun
    // ("Leaders") switches it to the requires form with the noun after the value.
    const Constraint force = constraint(u"max", 1, u"force");
    EXPECT_EQ(ConstraintWording::violationMessage(GameProfiles::wh40k11e(), force, path, 2),
              u"Captain > Enhancement (in force): requires max of 1, but has 2");
    EXPECT_EQ(ConstraintWording::violationMessage(GameProfiles::quorvane(), force, path, 2),
              u"Enhancement: one per force, but 2 taken.");
    EXPECT_EQ(ConstraintWording::violationMessage(GameProfiles::quorvane(), force, path, 2, u"Leaders"_qs),
              u"Captain > Enhancement (in force): requires max of 1 Leaders, but has 2");
}

TEST(ConstraintWordingTest, CustomMessagesFillInTheNameAndValue)
{
    // With value 3 and the name "Squad", each {this} becomes Squad and {value} becomes 3, and the
    // path "Squad > Gun: " is still put in front.
    Constraint custom = constraint(u"max", 3, u"parent");
    custom.message = u"{this} may take {value} of these; {this} has too many"_qs;
    EXPECT_EQ(ConstraintWording::customMessage(custom, {u"Squad"_qs, u"Gun"_qs}, u"Squad"_qs),
              u"Squad > Gun: Squad may take 3 of these; Squad has too many");
}

TEST(ConstraintWordingTest, AssociationNouns)
{
    test::TestRulesHost host;
    auto category = std::make_shared<CategoryEntry>();
    category->id = u"cat-inf"_qs;
    category->name = u"Infantry"_qs;
    host.sharedCategoryEntries.push_back(category);
    Constraint association = constraint(u"max", 1, u"self");
    association.field = u"associations"_qs;
    // Traced below: no childId or "any" gives an empty noun, the registered "cat-inf" gives its
    // name, an unknown id gives empty, and a childName, once set, is returned even while childId
    // is unknown.
    EXPECT_EQ(RosterConstraintsService::associationNoun(association), u"");
    association.childId = u"any"_qs;
    EXPECT_EQ(RosterConstraintsService::associationNoun(association), u"");
    association.childId = u"cat-inf"_qs;
    EXPECT_EQ(RosterConstraintsService::associationNoun(association), u"Infantry");
    association.childId = u"cat-unknown"_qs;
    EXPECT_EQ(RosterConstraintsService::associationNoun(association), u"");
    association.childName = u"Bodyguard"_qs;
    EXPECT_EQ(RosterConstraintsService::associationNoun(association), u"Bodyguard");
}

TEST(ConstraintWordingTest, OutsideARunTheHostsListChoosesTheForm)
{
    test::TestRulesHost host;
    // Outside a run the form follows the gameSystemId of whatever list the host's armyList cell
    // holds: "generic-game" gives the plain form, "wh40k-10e" the requires form. Swapping the list
    // changes the answer with the same service.
    RosterConstraintsService service;
    const Constraint force = constraint(u"max", 1, u"force");
    host.armyList().setValue(std::make_shared<ArmyList>(ArmyList::Fields{.gameSystemId = u"generic-game"_qs}));
    EXPECT_EQ(service.generateViolationMessage(force, {u"Enhancement"_qs}, 2), u"Enhancement: one per force, but 2 taken.");
    host.armyList().setValue(std::make_shared<ArmyList>(ArmyList::Fields{.gameSystemId = u"wh40k-10e"_qs}));
    EXPECT_EQ(service.generateViolationMessage(force, {u"Enhancement"_qs}, 2),
              u"Enhancement (in force): requires max of 1, but has 2");
}

} // namespace
} // namespace kestrine
