/*
 * Checks that HeadlessRulesHost, loaded with the selections game system and catalogue fixtures and
 * no libraries, repairs model counts through repopulateSizeDefaults. After the unit's size is
 * swapped from five to ten models the stack follows to ten, and an automatic stack set to 9 is
 * brought back to 6.
 */
#include "test_host.h"

#include "rules/picks/force_building.h"
#include "rules/headless_rules_host.h"
#include "rules/picks/selection_edits.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// Direct children as name x count.
QStringList summary(const Selection &selection)
{
    QStringList names;
    for (const auto &child : roster::children(selection))
        names << child->name + u" x"_qs + QString::number(child->number);
    return names;
}

// The headless host repairs model counts through the selections' unit-size services.
TEST(UnitSizeServices, SizeDefaultsFollowTheChosenSizeAndAutomaticLimits)
{
    HeadlessRulesHost host;
    host.gameSystem().setValue(test::loadGameSystemFixture("selections.gst"));
    host.catalogue().setValue(test::loadCatalogueFixture("selections.cat"));
    host.libraries().setValue(std::make_shared<const SharedList<Catalogue>>());
    host.populateSharedSelectionEntries(true);
    auto force = std::make_shared<Force>();
    // Returns the shared entry with the given id, or an empty pointer when none matches.
    auto entryNamed = [&host](const QString &id) {
        for (const auto &entry : *host.sharedSelectionEntries) {
            if (entry->id == id)
                return entry;
        }
        return Shared<SelectionEntry>();
    };

    test::runTask(addSelectionFromEntry(force, entryNamed(u"sized-unit"_qs)));
    const SelectionPtr unit = force->selections.back();
    ASSERT_EQ(summary(*unit), (QStringList{u"Sized Marine x5"_qs, u"5 models x1"_qs}));
    removeSelectionFromSelection(*unit, u"size-5"_qs);
    AddSelectionOptions size;
    size.selectionEntryGroupId = u"size-group"_qs;
    size.topLevelSection = unit.get();
    addSelectionToSelection(*unit, entryNamed(u"sized-unit"_qs)->selectionEntryGroups->front()->selectionEntries[0], size);
    // The ten-model size pick is now present, so the stack is raised from 5 to 10.
    host.repopulateSizeDefaults(*unit, true);
    EXPECT_EQ(summary(*unit), (QStringList{u"10 Models x1"_qs, u"Sized Marine x10"_qs}));

    test::runTask(addSelectionFromEntry(force, entryNamed(u"auto-unit"_qs)));
    const SelectionPtr automatic = force->selections.back();
    automatic->selections->front()->number = 9;
    // With the flag false, the automatic limit still brings 9 down to 6.
    host.repopulateSizeDefaults(*automatic, false);
    EXPECT_EQ(summary(*automatic), QStringList{u"Auto Model x6"_qs});
}

} // namespace
} // namespace kestrine
