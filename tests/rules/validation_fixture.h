/*
 * Builds a small legal list in code over the validation catalogue, so each test can change one
 * selection and read the validator's messages. The constructor loads the game system and catalogue
 * and populates the shared entries. It then builds the selection tree, wraps it in one force and
 * one list, and sets that list on the host. addHero adds more heroes to the force, and validate
 * and messages run the service over the current list. The game system id is a parameter, so the
 * same list can be checked under another system.
 */
#pragma once

#include "rules/validation/roster_constraints_service.h"

#include "test_host.h"

namespace kestrine::test {

// A legal list over the validation catalogue, one force "Army Roster" (force entry fe-army):
//   squad  ::squad (Squad, Elite)
//     trooper ::squad::trooper x3   grenade ::squad::trooper::grenade x3
//     badge   ::squad::badge
//     sword   ::squad::sword (group grp-wpn)
//   hero   ::hero (Hero)
//     warlord ::hero::warlord
//   boss   ::boss (1.7 Detachment Points)
struct ValidationFixture
{
    TestRulesHost host;
    RosterConstraintsService service;
    // The pointers stay in the live tree, so a test can edit a selection through them and then
    // validate again.
    SelectionPtr squad, trooper, grenade, badge, sword, hero, warlord, boss;
    std::shared_ptr<Force> force;
    std::shared_ptr<ArmyList> list;

    // The default id is the same string that points_limit_test names `tenth`.
    explicit ValidationFixture(const QString &gameSystemId = QStringLiteral("sys-352e-adc2-7639-d6a9"))
    {
        host.gameSystem().setValue(loadGameSystemFixture("validation.gst"));
        host.catalogue().setValue(loadCatalogueFixture("validation.cat"));
        host.populateSharedSelectionEntries(true);

        squad = named(u"Squad", u"::squad", 1, u"unit");
        trooper = named(u"Trooper", u"::squad::trooper", 3, u"model");
        grenade = named(u"Grenade", u"::squad::trooper::grenade", 3);
        badge = named(u"Badge", u"::squad::badge");
        sword = named(u"Sword", u"::squad::sword", 1, u"upgrade", u"grp-wpn");
        addChild(*squad, trooper);
        addChild(*trooper, grenade);
        addChild(*squad, badge);
        addChild(*squad, sword);
        // The squad's only category is Elite, marked primary.
        Category elite;
        elite.entryId = u"cat-elite"_qs;
        elite.id = u"cl-elite"_qs;
        elite.name = u"Elite"_qs;
        elite.primary = true;
        squad->categories = std::vector<Category>{elite};

        hero = named(u"Hero", u"::hero", 1, u"unit");
        warlord = named(u"Warlord", u"::hero::warlord");
        addChild(*hero, warlord);
        boss = named(u"Boss", u"::boss", 1, u"unit");
        // The boss carries a fractional cost of a type other than points.
        boss->costs = SharedList<Cost>{cost(u"Detachment Points"_qs, u"dp-id"_qs, u"1.7"_qs)};

        force = std::make_shared<Force>();
        force->id = u"fe-army"_qs;
        force->name = u"Army Roster"_qs;
        force->selections = {squad, hero, boss};
        ArmyList::Fields fields;
        fields.id = u"list"_qs;
        fields.name = u"List"_qs;
        fields.gameSystemId = gameSystemId;
        fields.forces = {force};
        list = std::make_shared<ArmyList>(std::move(fields));
        host.armyList().setValue(list);
    }

    // The id is the name with a running number, so every selection gets its own id, such as
    // "Hero1" then "Hero2". The counter is static and keeps counting across fixtures in one run.
    // The name field holds the plain name. Without a group id, entryGroupId is not set.
    static SelectionPtr named(const char16_t *name, const char16_t *entryId, qint64 number = 1,
                              const char16_t *type = u"upgrade", const char16_t *groupId = nullptr)
    {
        static int next = 0;
        auto selection = makeSelection(QString::fromUtf16(name) + QString::number(++next), QString::fromUtf16(entryId),
                                       number, QString::fromUtf16(type));
        selection->name = QString::fromUtf16(name);
        if (groupId)
            selection->entryGroupId = QString::fromUtf16(groupId);
        return selection;
    }

    static Shared<Cost> cost(const QString &name, const QString &typeId, const QString &value)
    {
        auto made = std::make_shared<Cost>();
        made->name = name;
        made->typeId = typeId;
        made->value = value;
        return made;
    }

    // Passing false leaves the new hero without a Warlord child. The hero is appended to the
    // force, and the pointer is returned so tests can reach it.
    SelectionPtr addHero(bool withWarlord)
    {
        auto another = named(u"Hero", u"::hero", 1, u"unit");
        if (withWarlord)
            addChild(*another, named(u"Warlord", u"::hero::warlord"));
        force->selections.push_back(another);
        return another;
    }

    [[nodiscard]] std::vector<ConstraintViolation> validate() { return service.validateArmyList(*list); }

    // Only the message texts are kept, in the order the service returned the violations.
    [[nodiscard]] QStringList messages()
    {
        QStringList texts;
        for (const auto &violation : validate())
            texts.append(violation.message);
        return texts;
    }
};

} // namespace kestrine::test
