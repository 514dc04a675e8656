/*
 * Gives tests a Space Marines army built from the real game data, with units added one at a time
 * as the editor adds them. One HeadlessRulesHost is created and loaded once per test suite, and
 * every test in the suite shares it. Each test gets a fresh ArmyList, set as the host's army list,
 * holding one force. Tests then call add, which needs SetUp to have run so that list and force
 * exist.
 */
#pragma once

#include "rules/picks/force_building.h"
#include "rules/headless_rules_host.h"
#include "shared_data_host.h"
#include "support/task_runner.h"

#include "gamedata/army_list.h"

#include <gtest/gtest.h>

namespace kestrine::test {

// A Space Marines list of the real data: units are added as the editor adds them.
class SpaceMarinesList : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Created once for the whole suite so the catalogue is loaded only once; TearDownTestSuite
        // deletes it and clears the pointer.
        host = new HeadlessRulesHost(sharedDataServices());
        loadSpaceMarines(*host);
    }
    static void TearDownTestSuite()
    {
        delete host;
        host = nullptr;
    }

    void SetUp() override
    {
        ArmyList::Fields fields;
        fields.id = QStringLiteral("list-1");
        fields.gameSystemId = host->gameSystem().value()->id;
        fields.gameSystemName = host->gameSystem().value()->name;
        fields.catalogue = kSpaceMarinesFile;
        list = std::make_shared<ArmyList>(fields);
        host->armyList().setValue(list);
        for (const auto &entry : host->gameSystem().value()->forceEntries) {
            // Only the force entry named exactly "Army Roster" is added, and the assertion below
            // fails the test unless exactly one force results.
            if (entry->name == u"Army Roster")
                runTask(addForceFromEntry(list, entry, host->gameSystem().value(), kSpaceMarinesFile));
        }
        ASSERT_EQ(list->forces().size(), 1u);
        force = list->forces().front();
    }

    SelectionPtr add(const QString &name)
    {
        // Takes the first entry with this exact name; after adding, the list is recalculated
        // before the force's last selection, the new one, is returned.
        for (const auto &entry : host->selectionEntriesFromLinks) {
            if (entry->name == name) {
                runTask(addSelectionFromEntry(force, entry));
                ArmyListUpdateOptions recalculate;
                recalculate.recalculate = true;
                host->updateArmyList(list, recalculate);
                return force->selections.back();
            }
        }
        // On a missing name the test is marked failed but goes on with an empty placeholder
        // selection, so callers never get a null pointer.
        ADD_FAILURE() << "no entry " << name.toStdString();
        return std::make_shared<Selection>(QString(), QString(), QString(), 0);
    }

    static inline HeadlessRulesHost *host = nullptr;
    ArmyListPtr list;
    ForcePtr force;
};

} // namespace kestrine::test
