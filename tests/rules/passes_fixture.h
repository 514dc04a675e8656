/*
 * Builds a host over the index.gst game system and the passes.cat catalogue, with costs computed
 * by CostService. It publishes an army list holding one squad, whose trooper x5 stack carries gun
 * x5. Tests add grp-opts upgrades under the squad with addOption and let the rules run. They then
 * read the results back through characteristic, cost and categoryIds, which only inspect a
 * selection and change nothing.
 */
#pragma once

#include "test_host.h"

#include "rules/validation/cost_service.h"

namespace kestrine::test {

// One squad over the passes catalogue:
//   sq "::squad" (unit)
//     tr  ::trooper x5 (model, Unit profile)
//       gn ::gun x5 (upgrade, Ranged Weapons profile)
//   options of group grp-opts are added by the tests.
struct PassesFixture
{
    TestRulesHost host;
    SelectionPtr squad, trooper, gun;
    std::shared_ptr<ArmyList> list;

    PassesFixture()
    {
        host.gameSystem().setValue(loadGameSystemFixture("index.gst"));
        host.catalogue().setValue(loadCatalogueFixture("passes.cat"));
        host.populateSharedSelectionEntries(true);
        // The host's cost hook narrows the points from CostService to int.
        host.costOf = [](const Selection &selection) {
            return int(CostService::instance().calculateSelectionPoints(selection));
        };

        squad = makeSelection(u"sq"_qs, u"::squad"_qs, 1, u"unit"_qs);
        trooper = makeSelection(u"tr"_qs, u"::squad::trooper"_qs, 5, u"model"_qs);
        // Engages an empty profile list on the stack, so characteristic has a list to iterate for
        // trooper and for gun.
        trooper->profiles.emplace();
        gun = makeSelection(u"gn"_qs, u"::squad::trooper::gun"_qs, 5, u"upgrade"_qs);
        gun->profiles.emplace();
        addChild(*squad, trooper);
        addChild(*trooper, gun);
        // The whole tree is linked before the list is made and published, so the host first sees
        // the squad with its children in place.
        list = makeList({{squad}});
        host.armyList().setValue(list);
    }

    Selection &addOption(const char16_t *entryId, const QString &id)
    {
        // The entry id is "::squad::" plus entryId, with number 1 and group "grp-opts". For
        // example, entryId "extra" gives "::squad::extra".
        return addChild(*squad, makeSelection(id, u"::squad::"_qs + QString::fromUtf16(entryId), 1, u"upgrade"_qs,
                                              u"grp-opts"_qs));
    }

    // Scans every profile in order and returns the first characteristic with that exact name, or
    // an empty string when none matches.
    [[nodiscard]] QString characteristic(const Selection &selection, const char16_t *name) const
    {
        for (const auto &profile : *selection.profiles) {
            for (const auto &c : profile->characteristics) {
                if (c.name == QStringView(name))
                    return c.value;
            }
        }
        return {};
    }

    [[nodiscard]] static QString cost(const Selection &selection, const char16_t *typeId)
    {
        for (const auto &c : orEmptyCosts(selection)) {
            if (c->typeId == QStringView(typeId))
                return c->value;
        }
        return {};
    }

    [[nodiscard]] static QStringList categoryIds(const Selection &selection)
    {
        QStringList ids;
        for (const auto &category : roster::categories(selection))
            ids << category.entryId;
        return ids;
    }

private:
    // The function-local static empty list keeps the returned reference valid when the selection
    // has no costs at all.
    static const SharedList<Cost> &orEmptyCosts(const Selection &selection)
    {
        static const SharedList<Cost> none;
        return selection.costs ? *selection.costs : none;
    }
};

} // namespace kestrine::test
