/*
 * Runs the roster constraint service over lists built by ValidationFixture, which starts from a
 * list with no violations. The fixture exposes its force, squad, trooper, hero and other
 * selections for tests to change. The main test applies one change per case to a fresh fixture and
 * compares the sorted messages. Later tests check the order and fields of made-up constraints,
 * wording for another game system, the one-enhancement rule for attached groups, the disposition
 * requirement, repeatable side-effect-free runs, single-unit checks, reloaded catalogue data, and
 * release of the held profile after an error.
 */
#include "validation_fixture.h"

#include "foundation/errors.h"
#include "gamedata/roster_xml.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace kestrine {
namespace {

using test::addChild;
using test::ValidationFixture;

// The untouched fixture is the baseline that every other case changes.
TEST(ListValidationTest, ALegalListHasNoViolations)
{
    ValidationFixture f;
    EXPECT_EQ(f.messages(), QStringList());
}

TEST(ListValidationTest, EachBrokenRuleGivesItsMessage)
{
    const struct
    {
        const char *name;
        std::function<void(ValidationFixture &)> change;
        QStringList expected;
    } cases[] = {
        {"too few models", [](ValidationFixture &f) { f.trooper->number = 2; f.grenade->number = 2; },
         {u"Squad > Trooper: requires min of 3, but has 2"_qs}},
        {"option above its scaled maximum",
         [](ValidationFixture &f) { addChild(*f.trooper, ValidationFixture::named(u"Gun", u"::squad::trooper::gun", 4)); },
         {u"Squad > Trooper > Gun: requires max of 3, but has 4"_qs}},
        {"two picks in a group of one",
         [](ValidationFixture &f) {
             // The Axe joins the squad's existing weapon in group grp-wpn, giving two picks where
             // the group allows one.
             addChild(*f.squad, ValidationFixture::named(u"Axe", u"::squad::axe", 1, u"upgrade", u"grp-wpn"));
         },
         {u"Squad > Weapons: requires max of 1, but has 2"_qs}},
        {"one pick of two in a group of one", [](ValidationFixture &f) { f.sword->number = 2; },
         {u"Squad > Weapons: requires max of 1, but has 2"_qs}},
        {"missing required option", [](ValidationFixture &f) { f.squad->selections->erase(f.squad->selections->begin() + 1); },
         {u"Squad > Badge: requires min of 1, but has 0"_qs}},
        {"missing option under a model stack", [](ValidationFixture &f) { f.trooper->selections->clear(); },
         {u"Squad > Trooper > Grenade: requires min of 3, but has 0"_qs}},
        {"conditional add error", [](ValidationFixture &f) { f.trooper->number = 10; f.grenade->number = 10; },
         {u"Squad > Squad is too big"_qs}},
        {"second copy of a unique unit", [](ValidationFixture &f) { f.addHero(false); },
         {u"Hero: Only 1 Hero allowed"_qs}},
        {"two Warlords", [](ValidationFixture &f) { f.addHero(true); },
         {u"Force must have exactly one Warlord, but has 2"_qs, u"Hero: Only 1 Hero allowed"_qs}},
        {"a Warlord pick of two", [](ValidationFixture &f) { f.warlord->number = 2; },
         {u"Force must have exactly one Warlord, but has 2"_qs, u"Hero > Warlord: requires max of 1, but has 2"_qs}},
        {"no Warlord", [](ValidationFixture &f) { f.hero->selections->clear(); },
         {u"Force must have exactly one Warlord, but has none"_qs}},
        {"enhancement taken twice",
         [](ValidationFixture &f) {
             // The same relic entry on the hero and on a second hero breaks the relic's max of 1
             // as well as the one-hero limit.
             addChild(*f.hero, ValidationFixture::named(u"Relic", u"::hero::link-relic::relic", 1, u"upgrade", u"grp-enh"));
             addChild(*f.addHero(false),
                      ValidationFixture::named(u"Relic", u"::hero::link-relic::relic", 1, u"upgrade", u"grp-enh"));
         },
         {u"Hero: Only 1 Hero allowed"_qs, u"Hero > Relic: requires max of 1, but has 2"_qs}},
        {"force-wide limits reported once per force",
         [](ValidationFixture &f) {
             // Two clones make three squads. This breaks the squad limit of 2 and the Elite limit
             // of 1 per force, and each is reported once rather than once per squad.
             for (int i = 0; i < 2; ++i) {
                 auto copy = f.squad->clone();
                 f.force->selections.push_back(copy);
             }
         },
         {u"Squad: requires max of 2, but has 3"_qs, u"Squad > Elite (in force): requires max of 1, but has 3"_qs}},
        {"force entry error", [](ValidationFixture &f) { f.force->selections.pop_back(); }, {u"Take a Boss"_qs}},
        {"force entry cost limit at 3.4", [](ValidationFixture &f) { f.force->selections.push_back(f.boss->clone()); },
         {}},
        {"force entry cost limit at 3.5",
         [](ValidationFixture &f) {
             // In the case before, two boss copies total 3.4 Detachment Points, which passes the
             // limit of 3. Raising this copy to 1.8 makes 3.5, reported as 4, so the total is
             // rounded before it is compared.
             auto second = f.boss->clone();
             second->costs = SharedList<Cost>{ValidationFixture::cost(u"Detachment Points"_qs, u"dp-id"_qs, u"1.8"_qs)};
             f.force->selections.push_back(second);
         },
         {u"Detachment Points total (4) exceeds the limit of 3 for Army Roster"_qs}},
        {"category added by a modifier",
         [](ValidationFixture &f) {
             // A category added to the squad after loading is still checked against its max of 0.
             Category extra;
             extra.entryId = u"cat-extra"_qs;
             extra.name = u"Extra"_qs;
             f.squad->categories->push_back(extra);
         },
         {u"Squad > Extra: requires max of 0, but has 1"_qs}},
        {"unit that must join another",
         [](ValidationFixture &f) { f.force->selections.push_back(ValidationFixture::named(u"Lieutenant", u"::lieutenant", 1, u"unit")); },
         {u"Lieutenant must be attached to a unit (Leader)."_qs}},
        {"attached unit",
         [](ValidationFixture &f) {
             // Setting attached to the squad's id meets the rule that a Lieutenant must join a
             // unit.
             auto lieutenant = ValidationFixture::named(u"Lieutenant", u"::lieutenant", 1, u"unit");
             lieutenant->attached = f.squad->id;
             f.force->selections.push_back(lieutenant);
         },
         {}},
        {"picks of an entry hidden by a modifier", [](ValidationFixture &f) { addChild(*f.squad, ValidationFixture::named(u"Banner", u"::squad::banner", 2)); },
         {}},
        {"picks of a visible entry", [](ValidationFixture &f) { addChild(*f.squad, ValidationFixture::named(u"Pennant", u"::squad::pennant", 2)); },
         {u"Squad > Pennant: requires max of 1, but has 2"_qs}},
        {"unit without an entry", [](ValidationFixture &f) { f.force->selections.push_back(ValidationFixture::named(u"Ghost", u"::ghost")); },
         {}},
    };
    // Each case gets a fresh fixture so that no change leaks into the next. Both lists are sorted
    // because the order of messages is not part of the check.
    for (const auto &c : cases) {
        ValidationFixture f;
        c.change(f);
        QStringList messages = f.messages();
        QStringList expected = c.expected;
        messages.sort();
        expected.sort();
        EXPECT_EQ(messages, expected) << c.name;
    }
}

TEST(ListValidationTest, MadeUpConstraintsTellTheirKind)
{
    ValidationFixture f;
    // Removing the badge, the hero's picks and the last force selection gives exactly three
    // violations, all from made-up constraints.
    f.squad->selections->erase(f.squad->selections->begin() + 1);
    f.hero->selections->clear();
    f.force->selections.pop_back();
    const auto violations = f.validate();
    ASSERT_EQ(violations.size(), 3u);
    // Force entry error first, then the Warlord check, then the unit.
    EXPECT_EQ(violations[0].constraint.id, u"add-error-Take a Boss");
    EXPECT_EQ(violations[0].constraint.type, u"add");
    EXPECT_EQ(violations[0].constraint.scope, u"force");
    EXPECT_EQ(violations[1].constraint.type, u"min");
    // The Warlord check's constraint has an empty id.
    EXPECT_EQ(violations[1].constraint.id, u"");
    // Made-up ids are "missing-required-" plus the entry id plus "-min". The violation's own
    // constraintId and selectionId point at that constraint and at the squad.
    EXPECT_EQ(violations[2].constraint.id, u"missing-required-badge-min");
    EXPECT_EQ(violations[2].constraint.field, u"selections");
    EXPECT_EQ(violations[2].constraintId, u"missing-required-badge-min");
    EXPECT_EQ(violations[2].selectionId, f.squad->id);
}

// Each too-big squad gives its own message, so two identical messages come back.
TEST(ListValidationTest, AddErrorsAreNeverMerged)
{
    ValidationFixture f;
    f.trooper->number = 10;
    f.grenade->number = 10;
    f.force->selections.push_back(f.squad->clone());
    int errors = 0;
    for (const auto &violation : f.validate())
        errors += violation.message == u"Squad > Squad is too big" ? 1 : 0;
    EXPECT_EQ(errors, 2);
}

TEST(ListValidationTest, OtherGameSystemsUsePlainWordingAndNoWarlordCheck)
{
    // Under the game system id "vgs", messages use plain wording and the Warlord check is skipped,
    // although the hero has no picks left.
    ValidationFixture f(u"vgs"_qs);
    f.trooper->number = 2;
    f.grenade->number = 2;
    f.hero->selections->clear();
    // The clones are made after the trooper count drops to 2, so all three squads report it. The
    // force-wide limits still appear once each.
    f.force->selections.push_back(f.squad->clone());
    f.force->selections.push_back(f.squad->clone());
    QStringList messages = f.messages();
    messages.sort();
    EXPECT_EQ(messages, (QStringList{u"Elite: one per force, but 3 taken."_qs, u"Squad > Trooper: at least 3 needed, but 2 taken."_qs,
                                     u"Squad > Trooper: at least 3 needed, but 2 taken."_qs,
                                     u"Squad > Trooper: at least 3 needed, but 2 taken."_qs,
                                     u"Squad: at most 2 per force, but 3 taken."_qs}));
}

TEST(ListValidationTest, AttachedGroupsTakeOneEnhancement)
{
    ValidationFixture f;
    // Each relic carries an Enhancements cost of 1 and sits in the group named by groupId.
    const auto relic = [](const char16_t *entryId, const char16_t *groupId) {
        auto made = ValidationFixture::named(u"Relic", entryId, 1, u"upgrade", groupId);
        made->costs = SharedList<Cost>{ValidationFixture::cost(u"Enhancements"_qs, u"enh-id"_qs, u"1"_qs)};
        return made;
    };
    auto lieutenant = ValidationFixture::named(u"Lieutenant", u"::lieutenant", 1, u"unit");
    lieutenant->attached = f.squad->id;
    addChild(*lieutenant, relic(u"::lieutenant::link-relic-2::relic", u"grp-lt-enh"));
    f.hero->attached = f.squad->id;
    addChild(*f.hero, relic(u"::hero::link-relic::relic", u"grp-enh"));
    f.force->selections.push_back(lieutenant);
    // The fake attachment lookup reports the hero and the lieutenant as the squad's partners, so
    // the group holds two enhancements.
    f.host.fakeAttachments.partners[f.squad->id] = {f.hero.get(), lieutenant.get()};

    const auto violations = f.validate();
    // The violation is found by its id prefix rather than by its position.
    const auto found = std::find_if(violations.begin(), violations.end(), [](const ConstraintViolation &v) {
        return v.constraint.id.startsWith(u"attached-group-enhancements-");
    });
    ASSERT_NE(found, violations.end());
    EXPECT_EQ(found->message, u"Squad: An Attached Unit can only take 1 Enhancement (this attached unit has 2).");
    EXPECT_EQ(found->constraint.field, u"Enhancements");
    EXPECT_EQ(found->constraint.type, u"max");

    // Without an Enhancements cost type, or with a member limited by its own constraint, no check.
    EXPECT_TRUE(RosterConstraintsService::attachedGroupEnhancementViolations(*f.list, [](const Selection &) { return false; }, false)
                    .empty());
    EXPECT_TRUE(RosterConstraintsService::attachedGroupEnhancementViolations(
                    *f.list, [&](const Selection &s) { return s.id == lieutenant->id; }, true)
                    .empty());
}

TEST(ListValidationTest, DispositionIsRequiredOnceADetachmentIsPicked)
{
    // Builds a fixture for the given system, optionally puts a detachment choice first in the
    // force, sets the disposition and returns the messages.
    const auto detachmentMessages = [](const QString &system, std::optional<QString> disposition, bool withDetachment) {
        ValidationFixture f(system);
        if (withDetachment) {
            auto pick = ValidationFixture::named(u"Detachment", u"::detachment-choice");
            addChild(*pick, ValidationFixture::named(u"Gladius", u"::detachment-choice::gladius"));
            f.force->selections.insert(f.force->selections.begin(), pick);
        }
        f.list->disposition = disposition;
        return f.messages();
    };
    const QString message = u"A disposition must be selected (exactly one per army)."_qs;
    // For "wh40k-11e", a picked detachment needs a non-empty disposition, and an empty string
    // counts as none. Without a detachment, or under the other game system id, no disposition is
    // required.
    EXPECT_EQ(detachmentMessages(u"wh40k-11e"_qs, std::nullopt, true), QStringList{message});
    EXPECT_EQ(detachmentMessages(u"wh40k-11e"_qs, u""_qs, true), QStringList{message});
    EXPECT_EQ(detachmentMessages(u"wh40k-11e"_qs, u"Vanguard"_qs, true), QStringList());
    EXPECT_EQ(detachmentMessages(u"wh40k-11e"_qs, std::nullopt, false), QStringList());
    EXPECT_EQ(detachmentMessages(u"sys-352e-adc2-7639-d6a9"_qs, std::nullopt, true), QStringList());
}

TEST(ListValidationTest, AListWithoutForcesHasNoViolations)
{
    ValidationFixture f(u"wh40k-11e"_qs);
    // A list with no forces yields no violations, even for this game system.
    const ArmyList empty(ArmyList::Fields{.gameSystemId = u"wh40k-11e"_qs});
    EXPECT_TRUE(f.service.validateArmyList(empty).empty());
}

TEST(ListValidationTest, ValidationIsDeterministicAndChangesNothing)
{
    ValidationFixture f;
    f.trooper->number = 2;
    f.addHero(true);
    f.force->selections.push_back(f.squad->clone());
    // The list is serialised before and after, so any change made by validation would show up as
    // different XML.
    const QString before = ArmyListParser::generateXml(*f.list);
    const auto first = f.validate();
    const auto second = f.validate();
    EXPECT_FALSE(first.empty());
    // Two runs on the same list give equal results, and no profile is held afterwards.
    EXPECT_EQ(first, second);
    EXPECT_EQ(ArmyListParser::generateXml(*f.list), before);
    EXPECT_FALSE(f.service.heldProfile().has_value());
}

TEST(ListValidationTest, ValidateUnitChecksOneUnitAlone)
{
    ValidationFixture f;
    f.force->selections.push_back(f.squad->clone());
    f.force->selections.push_back(f.squad->clone());
    f.hero->selections->clear();
    QStringList messages;
    for (const auto &violation : f.service.validateUnit(*f.squad, *f.force, *f.list))
        messages.append(violation.message);
    // No Warlord or force-entry checks; the force-wide limits the unit breaks are its own.
    EXPECT_EQ(messages, (QStringList{u"Squad: requires max of 2, but has 3"_qs,
                                     u"Squad > Elite (in force): requires max of 1, but has 3"_qs}));
}

TEST(ListValidationTest, MissingRequiredChildrenCarryTheScaledConstraint)
{
    ValidationFixture f;
    f.trooper->selections->clear();
    // Only the trooper's grenades are cleared, so exactly one missing child is found.
    const auto missing = f.service.missingRequiredChildren(*f.squad);
    ASSERT_EQ(missing.size(), 1u);
    // The parent is the trooper, the selection the missing child belongs under, not the squad that
    // was passed in.
    EXPECT_EQ(missing[0].parent, f.trooper.get());
    EXPECT_EQ(missing[0].entry->id, u"grenade");
    // The minimum carried is 3, the scaled value, matching the grenade message in the main test.
    EXPECT_EQ(missing[0].constraint.value, 3);
    EXPECT_EQ(missing[0].constraint.id, u"missing-required-grenade-min");
    EXPECT_EQ(missing[0].path, (QStringList{u"Squad"_qs, u"Trooper"_qs, u"Grenade"_qs}));
}

TEST(ListValidationTest, ValidationFollowsReloadedData)
{
    ValidationFixture f;
    addChild(*f.hero, ValidationFixture::named(u"Relic", u"::hero::link-relic::relic", 1, u"upgrade", u"grp-enh"));
    EXPECT_EQ(f.messages(), QStringList());

    QByteArray changed = test::readFile(test::rulesFixture("validation.cat"));
    // The catalogue text is edited so the enhancement maximum becomes 0, then parsed and
    // installed, and the shared entries are rebuilt. The same fixture then reports the relic with
    // no other change.
    changed.replace(R"(<constraint id="enh-max" type="max" value="1")", R"(<constraint id="enh-max" type="max" value="0")");
    f.host.catalogue().setValue(CatalogueParser::parseCatalogue(QByteArrayView(changed)));
    f.host.populateSharedSelectionEntries(true);
    EXPECT_EQ(f.messages(), QStringList{u"Hero > Enhancements: requires max of 0, but has 1"_qs});
}

TEST(ListValidationTest, AnErrorReleasesTheHeldProfile)
{
    // The service is made directly, outside any fixture, and is used from a thread with no rules
    // host installed.
    RosterConstraintsService service;
    auto force = std::make_shared<Force>();
    force->selections.push_back(test::makeSelection(u"u"_qs, u"::u"_qs));
    const ArmyList list(ArmyList::Fields{.gameSystemId = u"wh40k-11e"_qs, .forces = {force}});
    bool threw = false;
    // A thread without a rules host.
    std::thread([&] {
        try {
            (void)service.validateArmyList(list);
        } catch (const StateError &error) {
            // Only a StateError carrying exactly this message sets threw.
            threw = QString::fromUtf8(error.what()) == u"rulesHost read before a host was installed";
        }
    }).join();
    // join has returned before this check, so the thread's write to threw is visible here.
    EXPECT_TRUE(threw);
    // The held profile is released even though validation ended with an exception.
    EXPECT_FALSE(service.heldProfile().has_value());
}

} // namespace
} // namespace kestrine
