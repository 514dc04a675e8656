/*
 * Tests free helpers used to lay out a roster: attachment-marker names, enhancement detection,
 * model counts, character units and invulnerable saves, the order of bullets and sub-bullets,
 * weapon-mode attack keys and ordering, weapon bearer labels, and option ordering. Most of them
 * need no host. Enhancement detection reads the installed host's game system and shared entry
 * groups when there is one, and it changes behaviour as those change. The helpers setCost, named
 * and weapon build minimal selections and profiles for these checks.
 */
#include "rules/engine/option_order_utils.h"
#include "rules/engine/profile_key.h"
#include "rules/engine/roster_utils.h"
#include "rules/engine/weapon_bearers.h"
#include "rules/engine/weapon_mode_order.h"

#include "test_host.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

using test::addChild;
using test::makeSelection;

// Replaces every cost on the selection with a single cost of type "t".
void setCost(Selection &selection, const QString &name, const QString &value)
{
    selection.costs = SharedList<Cost>{std::make_shared<Cost>(Cost{name, QStringLiteral("t"), value})};
}

TEST(RosterUtils, AttachmentMarkerNames)
{
    // An absent name is never a marker.
    EXPECT_FALSE(RosterUtils::isAttachmentMarkerName(std::nullopt));
    // Matching ignores case and surrounding spaces and accepts trailing parenthesised parts, but
    // the word must stand alone. A plural, a longer phrase or an empty string fails.
    for (const char *marker : {"Leader (Captain)", " Attached Unit (1)", "Support (2) (x)", "LEADER"})
        EXPECT_TRUE(RosterUtils::isAttachmentMarkerName(QString::fromUtf8(marker))) << marker;
    for (const char *other : {"Leaders", "Leader of men", ""})
        EXPECT_FALSE(RosterUtils::isAttachmentMarkerName(QString::fromUtf8(other))) << other;
}

TEST(RosterUtils, EnhancementsByCostAndByTheDataGroups)
{
    auto pick = makeSelection(QStringLiteral("p"), QStringLiteral("unit::enh-1"));
    setCost(*pick, QStringLiteral("Enhancements"), QStringLiteral("0"));
    // An Enhancements cost of 0 does not count, even with the heuristic on.
    EXPECT_FALSE(RosterUtils::isEnhancementSelection(*pick, true));
    setCost(*pick, QStringLiteral("Enhancements"), QStringLiteral("1.5"));
    // Any positive Enhancements cost counts, even with the heuristic off.
    EXPECT_TRUE(RosterUtils::isEnhancementSelection(*pick, false));

    setCost(*pick, QStringLiteral("pts"), QStringLiteral("20"));
    // With the heuristic off, a points cost alone never counts.
    EXPECT_FALSE(RosterUtils::isEnhancementSelection(*pick, false));
    // No host installed: a positive points cost under the heuristic counts.
    EXPECT_TRUE(RosterUtils::isEnhancementSelection(*pick, true));

    // A game system with no Enhancements cost type still leaves the points fallback in place.
    test::TestRulesHost host;
    auto system = std::make_shared<GameSystem>();
    host.gameSystem().setValue(system);
    EXPECT_TRUE(RosterUtils::isEnhancementSelection(*pick, true));

    auto costType = std::make_shared<CostType>();
    costType->name = QStringLiteral("Enhancements");
    // Once the game system defines an Enhancements cost type, detection looks the leaf id up in
    // the shared group named "Detachment Enhancements" instead of using points. This is why the
    // bolter below fails despite its 20 points.
    system->costTypes.push_back(costType);
    auto nested = std::make_shared<SelectionEntryGroup>();
    nested->id = QStringLiteral("nested");
    auto deep = std::make_shared<SelectionEntry>();
    deep->id = QStringLiteral("enh-2");
    nested->selectionEntries.push_back(deep);
    auto linked = std::make_shared<SelectionEntryGroup>();
    linked->id = QStringLiteral("linked");
    linked->name = QStringLiteral("Other");
    auto linkedEntry = std::make_shared<SelectionEntry>();
    linkedEntry->id = QStringLiteral("enh-3");
    linked->selectionEntries.push_back(linkedEntry);
    auto enhancements = std::make_shared<SelectionEntryGroup>();
    enhancements->id = QStringLiteral("g");
    enhancements->name = QStringLiteral("Detachment Enhancements");
    auto direct = std::make_shared<SelectionEntry>();
    direct->id = QStringLiteral("enh-1");
    enhancements->selectionEntries.push_back(direct);
    enhancements->selectionEntryGroups = SharedList<SelectionEntryGroup>{nested};
    auto link = std::make_shared<EntryLink>();
    link->targetId = QStringLiteral("linked");
    auto plainLink = std::make_shared<EntryLink>();
    plainLink->targetId = QStringLiteral("enh-4");
    enhancements->entryLinks = SharedList<EntryLink>{link, plainLink};
    // Group "linked" is named "Other", so its entry is reached only through the link from the
    // enhancements group.
    host.sharedSelectionEntryGroups =
        std::make_shared<SharedList<SelectionEntryGroup>>(SharedList<SelectionEntryGroup>{enhancements, linked});

    // The last segment of the entry id is looked up. It is found as a direct entry, an entry of a
    // nested group, an entry of a linked group or a plain link's target.
    for (const char *leaf : {"enh-1", "enh-2", "enh-3", "enh-4"}) {
        pick->entryId = QStringLiteral("unit::") + QString::fromUtf8(leaf);
        EXPECT_TRUE(RosterUtils::isEnhancementSelection(*pick, true)) << leaf;
    }
    pick->entryId = QStringLiteral("unit::bolter");
    EXPECT_FALSE(RosterUtils::isEnhancementSelection(*pick, true));
}

TEST(RosterUtils, ModelsCharactersAndInvulnerableSaves)
{
    auto unit = makeSelection(QStringLiteral("u"), QStringLiteral("u"), 1, QStringLiteral("unit"));
    addChild(*unit, makeSelection(QStringLiteral("m"), QStringLiteral("u::m"), 4, QStringLiteral("model")));
    auto &sergeant = addChild(*unit, makeSelection(QStringLiteral("s"), QStringLiteral("u::s"), 1, QStringLiteral("model")));
    addChild(sergeant, makeSelection(QStringLiteral("w"), QStringLiteral("u::s::w"), 1, QStringLiteral("upgrade")));
    // Model stacks 4 + 1 = 5. The upgrade under the sergeant is not counted.
    EXPECT_EQ(RosterUtils::getTotalModelCount(*unit), 5);
    EXPECT_FALSE(RosterUtils::isCharacterUnit(*unit));
    // Adding a child named "Character" is enough to make it a character unit.
    addChild(*unit, std::make_shared<Selection>(QStringLiteral("c"), QStringLiteral("Character"), QString(), 1));
    EXPECT_TRUE(RosterUtils::isCharacterUnit(*unit));

    const auto profileWith = [](const char *value) {
        auto profile = std::make_shared<Profile>();
        profile->characteristics.emplace_back(QStringLiteral("InSv"), QString(), QString::fromUtf8(value));
        return ProfileList{profile};
    };
    // Spaces are trimmed. A value marked with "*", like the conditional form
    // formatInvulnerableSaves writes, or a blank value does not count as an unconditional
    // invulnerable save.
    EXPECT_TRUE(RosterUtils::unitProfilesCarryUnconditionalInvuln(profileWith(" 4+ ")));
    EXPECT_FALSE(RosterUtils::unitProfilesCarryUnconditionalInvuln(profileWith("4+*")));
    EXPECT_FALSE(RosterUtils::unitProfilesCarryUnconditionalInvuln(profileWith("  ")));
}

// The id defaults to the name, and the entry id is "e::" plus the name.
SelectionPtr named(const QString &name, qint64 number, const char *type, const QString &id = {})
{
    auto s = std::make_shared<Selection>(id.isEmpty() ? name : id, name, QStringLiteral("e::") + name, number);
    s->type = QString::fromUtf8(type);
    return s;
}

TEST(RosterUtils, BulletOrder)
{
    // A one-item list comes back unchanged.
    SelectionList one{named(QStringLiteral("z"), 1, "upgrade")};
    EXPECT_EQ(RosterUtils::sortForBullets(one, false).front()->name, QStringLiteral("z"));

    auto enhancement = named(QStringLiteral("Artefact"), 1, "upgrade");
    setCost(*enhancement, QStringLiteral("Enhancements"), QStringLiteral("1"));
    SelectionList list{enhancement, named(QStringLiteral("bolter"), 1, "upgrade"),
                       named(QStringLiteral("Marine"), 1, "model", QStringLiteral("b")),
                       named(QStringLiteral("marine"), 1, "model", QStringLiteral("a")),
                       named(QStringLiteral("Axe"), 1, "upgrade")};
    // Sorting is done in place on the list.
    RosterUtils::sortForBullets(list, false);
    QStringList order;
    for (const auto &each : list)
        order.append(each->id);
    // Models come first; the two whose names differ only in case end up as a then b. Upgrades
    // follow in case-insensitive name order (Axe before bolter), and the enhancement comes last.
    EXPECT_EQ(order, (QStringList{u"a"_s, u"b"_s, u"Axe"_s, u"bolter"_s, u"Artefact"_s}));
}

TEST(RosterUtils, SubBulletsShowAssignedPicksUnderTheirModels)
{
    auto unit = named(QStringLiteral("Squad"), 1, "unit");
    auto sergeant = named(QStringLiteral("Sergeant with bolt pistol"), 1, "model");
    auto pistol = named(QStringLiteral("Bolt pistol"), 1, "upgrade");
    pistol->children().push_back(named(QStringLiteral("Round"), 2, "upgrade"));
    sergeant->children().push_back(pistol);
    auto marine = named(QStringLiteral("Marine"), 4, "model");
    auto grenades = named(QStringLiteral("Grenades"), 3, "upgrade");
    grenades->setAssociatedToIds({sergeant->id});
    unit->children() = {grenades, marine, sergeant};

    // The predicate accepting everything means every selection may produce a line.
    auto bullets = RosterUtils::buildSubBullets(*unit, [](const Selection &) { return true; });
    QStringList lines;
    for (const SubBullet &bullet : bullets)
        lines.append(bullet.selection->name + u':' + QString::number(bullet.count) + (bullet.nested ? u'n' : u'-'));
    // Models come first, Marine then the sergeant. "Bolt pistol" has no line of its own, while its
    // child Round appears nested under the sergeant. One grenade is associated with the sergeant,
    // so it nests there and the remaining 2 get their own line.
    EXPECT_EQ(lines, (QStringList{u"Marine:4-"_s, u"Sergeant with bolt pistol:1-"_s, u"Round:2n"_s, u"Grenades:1n"_s,
                                  u"Grenades:2-"_s}));
    // The unit's children are also reordered in place, with the model Marine first.
    EXPECT_EQ(unit->selections->front(), marine);

    // Three associations claim all three grenades for the sergeant, so no remainder line is left.
    grenades->setAssociatedToIds({sergeant->id, sergeant->id, sergeant->id});
    bullets = RosterUtils::buildSubBullets(*unit, [](const Selection &selection) { return selection.number > 1; });
    lines.clear();
    for (const SubBullet &bullet : bullets)
        lines.append(bullet.selection->name + u':' + QString::number(bullet.count));
    // Under this predicate the model lines still appear while Round is gone, and the grenades show
    // their full count of 3.
    EXPECT_EQ(lines, (QStringList{u"Marine:4"_s, u"Sergeant with bolt pistol:1"_s, u"Grenades:3"_s}));
}

// A null attacks string leaves out the A characteristic. The type defaults to "Ranged Weapons".
Profile weapon(const QString &name, const QString &attacks, const QString &type = QStringLiteral("Ranged Weapons"))
{
    Profile profile;
    profile.name = name;
    profile.typeName = type;
    if (!attacks.isNull())
        profile.characteristics.emplace_back(QStringLiteral("A"), QString(), attacks);
    return profile;
}

TEST(WeaponModes, AttacksAndBaseKeys)
{
    // Dice count at their average: D6 = 3.5 and 2D3+1 = 2 * 2 + 1 = 5. Case, a trailing "*" and
    // spaces are tolerated: 2D6 - 1 = 7 - 1 = 6. Non-numeric text gives no value.
    const std::pair<const char *, std::optional<double>> cases[] = {
        {"3", 3.0}, {"D6", 3.5}, {"2D3+1", 5.0}, {"d6", 3.5}, {"D6*", 3.5}, {"2 D6 - 1", 6.0}, {"many", std::nullopt}};
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(weaponAverageAttacks(weapon(QStringLiteral("w"), QString::fromUtf8(text))), expected) << text;
    // A profile without an A characteristic gives no average.
    EXPECT_FALSE(weaponAverageAttacks(weapon(QStringLiteral("w"), QString())));
    // Unparsable attacks map to an infinite key, which places that mode after any numeric one.
    EXPECT_TRUE(std::isinf(weaponModeAttacksKey(weapon(QStringLiteral("w"), QStringLiteral("x")))));

    // The leading arrow marker and the last " - mode" suffix are stripped, and the rest is
    // lowercased.
    EXPECT_EQ(weaponBaseKey(weapon(QStringLiteral("\u27A4 Plasma Gun - supercharge"), {})), QStringLiteral("plasma gun"));
    // Only the last " - " part is cut, so earlier ones stay.
    EXPECT_EQ(weaponBaseKey(weapon(QStringLiteral("Gun - a - b"), {})), QStringLiteral("gun - a"));
    // Once the leading space is trimmed, no " - " separator remains, and nothing is cut.
    EXPECT_EQ(weaponBaseKey(weapon(QStringLiteral(" - x"), {})), QStringLiteral("- x"));

    const Profile standard = weapon(QStringLiteral("Plasma - standard"), QStringLiteral("2"));
    const Profile unknown = weapon(QStringLiteral("Plasma - odd"), QStringLiteral("?"));
    const Profile heavy = weapon(QStringLiteral("Plasma - heavy"), QStringLiteral("D6"));
    // Modes of one weapon order by average attacks: 2 comes before 3.5.
    EXPECT_LT(compareWeaponModes(standard, heavy), 0);
    // The unknown "?" sorts after D6 because of its infinite key.
    EXPECT_GT(compareWeaponModes(unknown, heavy), 0);
    // Different base names, or a profile that is not a weapon type, compare as equal (0), so their
    // order is left alone.
    EXPECT_EQ(compareWeaponModes(standard, weapon(QStringLiteral("Bolter"), QStringLiteral("9"))), 0);
    EXPECT_EQ(compareWeaponModes(standard, weapon(QStringLiteral("Plasma - x"), QStringLiteral("9"), QStringLiteral("Abilities"))), 0);
}

TEST(WeaponBearers, LabelsNameTheModelsThatCarryAWeapon)
{
    const auto withWeapon = [](SelectionPtr selection, const QString &weaponName) {
        auto profile = std::make_shared<Profile>(weapon(weaponName, QStringLiteral("1")));
        selection->profiles = ProfileList{profile};
        return selection;
    };
    auto marines = named(QStringLiteral("Marine"), 4, "model");
    marines->children().push_back(withWeapon(named(QStringLiteral("Bolter"), 4, "upgrade"), QStringLiteral("Bolter")));
    auto sergeant = named(QStringLiteral("Sergeant"), 1, "model");
    sergeant->children().push_back(withWeapon(named(QStringLiteral("Bolter"), 1, "upgrade", QStringLiteral("b2")), QStringLiteral("Bolter")));
    sergeant->children().push_back(withWeapon(named(QStringLiteral("Sword"), 1, "upgrade"), QStringLiteral("Sword")));

    // A single model stack needs no bearer labels.
    EXPECT_TRUE(weaponBearerLabels({marines}).isEmpty());
    // Labels are keyed by profileKey, so an equal profile built afresh finds them. A stack of more
    // than one model is shown with "xN"; a single model shows just its name.
    const auto labels = weaponBearerLabels({marines, sergeant});
    EXPECT_EQ(labels.value(profileKey(weapon(QStringLiteral("Bolter"), QStringLiteral("1")))),
              QStringLiteral("Marine x4, Sergeant"));
    EXPECT_EQ(labels.value(profileKey(weapon(QStringLiteral("Sword"), QStringLiteral("1")))), QStringLiteral("Sergeant"));
}

TEST(OptionOrder, DigitNamesLastAndDetachmentsByValue)
{
    const std::vector<QString> names{QStringLiteral("  2 Units"), QStringLiteral("Alpha"), QString(),
                                     QStringLiteral("10 Ways"), QStringLiteral("Beta")};
    // Names whose first non-space character is a digit move to the end. The other names, the null
    // string included, keep their input order.
    const auto sorted = digitLeadingNamesLast<QString>(names, [](const QString &name) { return name; });
    EXPECT_EQ(sorted, (std::vector<QString>{QStringLiteral("Alpha"), QString(), QStringLiteral("Beta"),
                                            QStringLiteral("  2 Units"), QStringLiteral("10 Ways")}));
    // A higher value sorts first whatever the names.
    EXPECT_LT(compareDetachmentOptions(QStringLiteral("Zeta"), 2, QStringLiteral("Alpha"), 1), 0);
    // With equal values, names compare case-insensitively, so alpha comes before Beta.
    EXPECT_LT(compareDetachmentOptions(QStringLiteral("alpha"), 1, QStringLiteral("Beta"), 1), 0);
    // Names equal apart from case put lowercase after uppercase. Identical names give 0.
    EXPECT_GT(compareDetachmentOptions(QStringLiteral("b"), 1, QStringLiteral("B"), 1), 0);
    EXPECT_EQ(compareDetachmentOptions(QStringLiteral("b"), 1, QStringLiteral("b"), 1), 0);
}

} // namespace
} // namespace kestrine
