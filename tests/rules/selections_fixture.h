/*
 * Builds a test rules host over the selections game system and catalogue fixtures, gives it an
 * empty library list, and makes one army list holding a single force named "Test Force". The
 * constructor must run first: it fills the host's cells, indexes the shared entries, and creates
 * list and force. addUnit then adds to that force through the engine's add operation. The free
 * helpers read a selection's children for assertions.
 */
#pragma once

#include "test_host.h"

#include "rules/picks/force_building.h"
#include "support/task_runner.h"

namespace kestrine::test {

// A host over the selections fixture: a 40k-named game system (or another one) and one faction.
struct SelectionsFixture
{
    TestRulesHost host;

    explicit SelectionsFixture(const char *gameSystem = "selections.gst")
    {
        host.gameSystem().setValue(loadGameSystemFixture(gameSystem));
        host.catalogue().setValue(loadCatalogueFixture("selections.cat"));
        host.libraries().setValue(std::make_shared<const SharedList<Catalogue>>());
        host.populateSharedSelectionEntries(true);
        ArmyList::Fields fields;
        fields.gameSystemId = u"sel-gs"_qs;
        list = std::make_shared<ArmyList>(fields);
        host.armyList().setValue(list);
        force = std::make_shared<Force>();
        force->name = u"Test Force"_qs;
        list->appendForce(force);
    }

    [[nodiscard]] Shared<SelectionEntry> shared(const QString &id)
    {
        for (const auto &entry : *host.sharedSelectionEntries) {
            // Skips entries that carry a link id, so an id finds the catalogue's own shared entry
            // rather than a copy made from a link.
            if (entry->id == id && entry->entryLinkid.isEmpty())
                return entry;
        }
        return nullptr;
    }

    SelectionPtr addUnit(const QString &id)
    {
        runTask(addSelectionFromEntry(force, shared(id)));
        // Returns the force's last selection, taken to be the unit the add just appended.
        return force->selections.back();
    }

    std::shared_ptr<ArmyList> list;
    ForcePtr force;
};

// "name xN" of each child, in order.
inline QStringList childSummary(const Selection &selection)
{
    QStringList summary;
    for (const auto &child : roster::children(selection))
        summary << child->name + u" x"_qs + QString::number(child->number);
    return summary;
}

inline SelectionPtr childNamed(const Selection &selection, const QString &name)
{
    for (const auto &child : roster::children(selection)) {
        if (child->name == name)
            return child;
    }
    return nullptr;
}

} // namespace kestrine::test
