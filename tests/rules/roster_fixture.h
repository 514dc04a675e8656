#pragma once

#include "test_host.h"

namespace kestrine::test {

// A two-force list over the conditions catalogue:
//   force 1: u1 "link-u::unit-a" (unit, Infantry, 100 pts)
//              m1  ::model-a x5 (model, group grp-models, 0.5 pts each)
//                w1  ::wpn-x x5 (upgrade)
//                  g1  ::wpn-mod (upgrade)
//              s1  ::sgt (model)
//                w2  ::wpn-x (upgrade)
//            u2 "link-v::unit-b" (unit, Vehicle)
//              w3  ::wpn-x x2
//   force 2: u3 "::unit-a"
struct RosterFixture
{
    TestRulesHost host;
    SelectionPtr u1, m1, w1, g1, s1, w2, u2, w3, u3;

    explicit RosterFixture(const char *catalogue = "conditions.cat")
    {
        host.gameSystem().setValue(loadGameSystemFixture("index.gst"));
        host.catalogue().setValue(loadCatalogueFixture(catalogue));
        host.populateSharedSelectionEntries(true);

        u1 = makeSelection(u"u1"_qs, u"link-u::unit-a"_qs, 1, u"unit"_qs);
        u1->categories = std::vector<Category>{category(u"cat-infantry"_qs)};
        u1->costs = SharedList<Cost>{points(u"100"_qs)};
        m1 = makeSelection(u"m1"_qs, u"link-u::unit-a::model-a"_qs, 5, u"model"_qs, u"grp-models"_qs);
        m1->costs = SharedList<Cost>{points(u"0.5"_qs)};
        w1 = makeSelection(u"w1"_qs, u"link-u::unit-a::model-a::wpn-x"_qs, 5, u"upgrade"_qs);
        g1 = makeSelection(u"g1"_qs, u"link-u::unit-a::model-a::wpn-x::wpn-mod"_qs, 1, u"upgrade"_qs);
        s1 = makeSelection(u"s1"_qs, u"link-u::unit-a::sgt"_qs, 1, u"model"_qs);
        w2 = makeSelection(u"w2"_qs, u"link-u::unit-a::sgt::wpn-x"_qs, 1, u"upgrade"_qs);
        addChild(*u1, m1);
        addChild(*m1, w1);
        addChild(*w1, g1);
        addChild(*u1, s1);
        addChild(*s1, w2);
        u2 = makeSelection(u"u2"_qs, u"link-v::unit-b"_qs, 1, u"unit"_qs);
        u2->categories = std::vector<Category>{category(u"cat-vehicle"_qs)};
        w3 = makeSelection(u"w3"_qs, u"link-v::unit-b::wpn-x"_qs, 2, u"upgrade"_qs);
        addChild(*u2, w3);
        u3 = makeSelection(u"u3"_qs, u"::unit-a"_qs, 1, u"unit"_qs);
        host.armyList().setValue(makeList({{u1, u2}, {u3}}));
    }

    static Category category(const QString &entryId)
    {
        Category result;
        result.entryId = entryId;
        result.id = entryId;
        result.name = entryId;
        return result;
    }

    static Shared<Cost> points(const QString &value)
    {
        auto cost = std::make_shared<Cost>();
        cost->name = u"pts"_qs;
        cost->typeId = u"pts-id"_qs;
        cost->value = value;
        return cost;
    }

    // The first modifier of the shared entry with the id in the loaded catalogue.
    [[nodiscard]] Shared<Modifier> modifierOf(const QString &entryId)
    {
        for (const auto &entry : host.catalogue().value()->sharedSelectionEntries) {
            if (entry->id == entryId)
                return entry->modifiers->front();
        }
        return nullptr;
    }
};

} // namespace kestrine::test
