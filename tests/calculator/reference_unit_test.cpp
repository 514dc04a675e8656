/*
 * Tests MathhammerReferenceUnit, which turns a reference datasheet in JSON into unit sizes and the
 * selection tree the calculator uses. sizesOf reads the unit compositions into model counts,
 * points and per-miniature counts. build takes the datasheet and one of those sizes and makes a
 * unit with categories, costs, ability profiles, model selections and weapon selections. The
 * datasheet mixes numbers with numeric strings, "null" text, empty names and unknown ids, to pin
 * down how each is read.
 */
#include "calculator/mathhammer_reference_unit.h"

#include "rules/validation/cost_service.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

QString valueOf(const Profile &profile, const QString &name)
{
    for (const Characteristic &c : profile.characteristics) {
        if (c.name == name)
            return c.value;
    }
    return u"<none>"_s;
}

// A small datasheet in the form the reference providers serve.
Json datasheet()
{
    // The compositions are: 1 + 9 = 10 models for 180 points; the same 5 models for 90 points
    // written once as strings and once with an unreadable max; an entry of no models; and an entry
    // that is not an object.
    return Json::parse(R"({
      "unitComposition": [
        {"miniatures": [{"id": "sgt", "name": "Sergeant", "min": 1, "max": 1}, {"id": "m", "name": "Marine", "min": 4, "max": 9}], "points": 180},
        {"miniatures": [{"id": "sgt", "name": "Sergeant", "min": "1", "max": "1"}, {"id": "m", "name": "Marine", "min": "4", "max": "4"}], "points": "90"},
        {"miniatures": [{"id": "sgt", "name": "Sergeant", "min": 1, "max": 1}, {"id": "m", "name": "Marine", "min": 4, "max": "x"}], "points": 90},
        {"miniatures": [{"id": "none", "name": "Nobody", "min": 0, "max": 0}], "points": 5},
        "skipped"
      ],
      "miniatures": [
        {"id": "sgt", "name": "Sergeant", "movement": "6\"", "T": "4", "save": "3+", "wounds": "2"},
        {"id": "m", "name": "Marine", "toughness": "null", "Toughness": " 4 ", "save": "3+", "wounds": "2"},
        {"id": "ghost", "name": "Ghost", "toughness": "-", "wounds": "-"}
      ],
      "weapons": [
        {"id": "w1", "name": "Bolt rifle", "profiles": [{"range": "24\"", "attacks": "2", "ballisticSkill": "3+", "strength": "4", "armourPenetration": "-1", "damage": "1", "abilities": [{"name": "Heavy"}, {"name": ""}]}]},
        {"id": "w2", "name": "Plasma", "profiles": [{"name": "Plasma", "range": "24\""}, {"name": "supercharge", "id": "p2", "range": "24\"", "damage": "2", "armourPenetration": "null"}]},
        {"id": "w3", "name": "Blade", "profiles": [{"type": "Melee", "range": "Melee", "attacks": null}]}
      ],
      "defaultLoadouts": [
        {"miniatureId": "sgt", "items": [{"wargearItemId": "w2", "count": 1}, {"wargearItemId": "w3", "count": "x"}]},
        {"miniatureName": "marine", "items": [{"wargearItemId": "w1", "count": 2}, {"wargearItemId": "missing", "count": 1}]}
      ],
      "keywords": ["Infantry", "", "Imperium"],
      "abilities": [{"name": " Oath "}, {"name": "", "rules": "x"}, {"name": "Shield", "description": 7}],
      "invulnerableSaves": [{"save": "4+", "rules": "*Against ranged attacks"}]
    })");
}

TEST(MathhammerReferenceUnit, SizesFromTheCompositions)
{
    const std::vector<ReferenceUnitSize> sizes = MathhammerReferenceUnit::sizesOf(datasheet());
    // The sizes come back smallest first, even though the 10-model composition is listed first in
    // the data.
    ASSERT_EQ(sizes.size(), 2u) << "two compositions of 5 models and 90 points are one size; an empty one none";
    EXPECT_EQ(sizes[0].models, 5);
    EXPECT_EQ(sizes[0].points, 90);
    EXPECT_EQ(sizes[1].models, 10);
    EXPECT_EQ(sizes[1].points, 180);
    // In the 10-model size the Marines are counted at their max of 9.
    EXPECT_EQ(sizes[1].miniatures[1], (Json{{"id", "m"}, {"name", "Marine"}, {"count", 9}}));

    // A datasheet without compositions falls back to a single size of one model. The numeric id 7
    // comes back as the text "7", and the first listed miniature is Solo, not the ghost.
    const Json bare = Json{{"miniatures", Json::array({Json{{"id", "ghost"}, {"T", "-"}, {"W", "-"}}, Json{{"id", 7}, {"name", "Solo"}, {"T", "5"}}})}};
    const std::vector<ReferenceUnitSize> fallback = MathhammerReferenceUnit::sizesOf(bare);
    ASSERT_EQ(fallback.size(), 1u);
    EXPECT_EQ(fallback[0].models, 1);
    EXPECT_EQ(fallback[0].points, 0);
    EXPECT_EQ(fallback[0].miniatures[0], (Json{{"id", "7"}, {"name", "Solo"}, {"count", 1}}));
    // Even a JSON value that is not an object gives one size.
    EXPECT_EQ(MathhammerReferenceUnit::sizesOf(Json("not a map")).size(), 1u);

    const Json huge = Json::parse(R"({"unitComposition": [{"miniatures": [{"name": "Swarm", "min": 1, "max": 999999999}]}]})");
    // A max of 999999999 is clamped to 10000 models.
    EXPECT_EQ(MathhammerReferenceUnit::sizesOf(huge)[0].models, 10000) << "clamped to the dice engine's bound";
}

TEST(MathhammerReferenceUnit, BuildsTheUnitTree)
{
    const std::vector<ReferenceUnitSize> sizes = MathhammerReferenceUnit::sizesOf(datasheet());
    const SelectionPtr unit = MathhammerReferenceUnit::build(datasheet(), u"Tactical Squad"_s, sizes[0], u"u1"_s);
    // The id joins the unit id and the model count, and the entry id uses an empty middle part.
    EXPECT_EQ(unit->id, u"ref:u1:5");
    EXPECT_EQ(unit->entryId, u"ref::u1");
    EXPECT_EQ(unit->type, u"unit");
    ASSERT_TRUE(unit->categories);
    ASSERT_EQ(unit->categories->size(), 2u);
    // The empty keyword is skipped, which leaves Infantry and Imperium as the two categories.
    EXPECT_EQ(unit->categories->at(1).id, u"ref::Imperium");
    ASSERT_TRUE(unit->costs);
    EXPECT_EQ(unit->costs->at(0)->value, u"90");
    // The size's 90 points become the unit's cost, and CostService reads it back as 90.
    EXPECT_EQ(CostService::instance().calculateSelectionPoints(*unit), 90);

    ASSERT_TRUE(unit->profiles);
    // There are three profiles: the trimmed " Oath ", the Shield with a non-text description, and
    // the invulnerable save. The ability with an empty name is dropped.
    ASSERT_EQ(unit->profiles->size(), 3u);
    EXPECT_EQ(unit->profiles->at(0)->name, u"Oath");
    EXPECT_EQ(valueOf(*unit->profiles->at(1), u"Description"_s), QString()) << "a description that is not text";
    // A leading "*" in the rules is moved into the name after the save and removed from the
    // description.
    EXPECT_EQ(unit->profiles->at(2)->name, u"Invulnerable Save (4+*)");
    EXPECT_EQ(valueOf(*unit->profiles->at(2), u"Description"_s), u"Against ranged attacks");

    ASSERT_TRUE(unit->selections);
    ASSERT_EQ(unit->selections->size(), 2u);
    const Selection &sergeant = *unit->selections->at(0);
    EXPECT_EQ(sergeant.id, u"ref:u1:sgt");
    EXPECT_EQ(sergeant.type, u"model");
    // The model profile carries the invulnerable save, and M is read from "movement".
    EXPECT_EQ(valueOf(*sergeant.profiles->at(0), u"InSv"_s), u"4+*");
    EXPECT_EQ(valueOf(*sergeant.profiles->at(0), u"M"_s), u"6\"");
    ASSERT_EQ(sergeant.selections->size(), 2u);
    const ProfileList plasma = *sergeant.selections->at(0)->profiles;
    ASSERT_EQ(plasma.size(), 2u);
    EXPECT_EQ(plasma[0]->name, u"Plasma");
    // The first profile's id joins the weapon name and the profile name. A second profile is named
    // with the marker, the weapon name and its own name.
    EXPECT_EQ(plasma[0]->id, u"Plasma/Plasma");
    EXPECT_EQ(plasma[1]->name, u"➤ Plasma - supercharge");
    // "null" text for AP reads as 0, and a missing BS becomes "N/A".
    EXPECT_EQ(valueOf(*plasma[1], u"AP"_s), u"0");
    EXPECT_EQ(valueOf(*plasma[1], u"BS"_s), u"N/A");
    const Profile &blade = *sergeant.selections->at(1)->profiles->at(0);
    // A profile of type "Melee" becomes Melee Weapons. A missing WS gives "N/A", and null attacks
    // give 1.
    EXPECT_EQ(blade.typeName, u"Melee Weapons");
    EXPECT_EQ(valueOf(blade, u"WS"_s), u"N/A");
    EXPECT_EQ(valueOf(blade, u"A"_s), u"1");
    EXPECT_EQ(sergeant.selections->at(1)->number, 1) << "an item count that is no integer counts 1";

    const Selection &marines = *unit->selections->at(1);
    // The 5-model size holds 1 Sergeant, so the Marines stack is 4. T comes from " 4 " trimmed,
    // even though a "toughness" key with "null" text comes first.
    EXPECT_EQ(marines.number, 4);
    EXPECT_EQ(valueOf(*marines.profiles->at(0), u"T"_s), u"4") << "found through the case-insensitive pass";
    ASSERT_EQ(marines.selections->size(), 1u) << "an item naming no weapon is skipped";
    // The loadout lists 2 rifles per model, so 2 × 4 = 8. The id joins the unit, the miniature and
    // the weapon id, and the ability with an empty name leaves Keywords as just "Heavy".
    EXPECT_EQ(marines.selections->at(0)->number, 8);
    EXPECT_EQ(marines.selections->at(0)->id, u"ref:u1:m:w1");
    EXPECT_EQ(valueOf(*marines.selections->at(0)->profiles->at(0), u"Keywords"_s), u"Heavy");
}

TEST(MathhammerReferenceUnit, WithoutLoadoutsEveryWeaponHangsUnderTheUnit)
{
    Json sheet = datasheet();
    sheet.erase("defaultLoadouts");
    // Here the invulnerable save gives a value and a separate ranged save instead of text.
    sheet["invulnerableSaves"] = Json::parse(R"([{"value": 4, "rangedSave": 5}])");
    // A miniature with a null id and an empty name.
    ReferenceUnitSize size{1, 0, {Json{{"id", nullptr}, {"name", ""}, {"count", 1}}}};
    const SelectionPtr unit = MathhammerReferenceUnit::build(sheet, u"Lone"_s, size, u"u2"_s);
    // 0 points gives no costs at all.
    EXPECT_FALSE(unit->costs);
    // That is the model and the three weapons, which without loadouts hang under the unit itself.
    ASSERT_EQ(unit->selections->size(), 4u);
    // The nameless miniature takes the unit's name.
    EXPECT_EQ(unit->selections->at(0)->name, u"Lone");
    EXPECT_EQ(valueOf(*unit->selections->at(0)->profiles->at(0), u"InSv"_s), u"4+ / 5+ (Ranged)");
    EXPECT_EQ(unit->selections->at(1)->id, u"ref:u2:w1");
    // The Blade has no count of its own and so counts 1.
    EXPECT_EQ(unit->selections->at(3)->number, 1);
}

} // namespace
} // namespace kestrine
