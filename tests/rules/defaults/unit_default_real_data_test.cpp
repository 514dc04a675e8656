/*
 * Replays a saved Intercessor Squad default against the real Space Marines data, loaded through
 * the headless host. The first add builds the squad from the data's defaults, and its record is
 * stamped and stored. The second add must copy that record. After the squad's option tree is
 * changed in the catalogue text, the third add must ignore the stored record as stale.
 */
#include "rules/picks/force_building.h"
#include "rules/headless_rules_host.h"
#include "rules/defaults/unit_default_applier.h"

#include "shared_data_host.h"
#include "test_host.h"

#include "support/task_runner.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

// KESTRINE_SHARED_DATA_DIR is a string macro joined here to the data folder name.
const QString kDirectory = QStringLiteral(KESTRINE_SHARED_DATA_DIR "/wh40k-10e");
const QString kCatalogue = u"Imperium - Adeptus Astartes - Space Marines"_s;

// Leaf ids, counts and group paths; a replayed pick is made from the shared entry itself, so its
// path lacks the link id the default fill put in front of it.
QStringList treeOf(const Selection &selection, const QString &indent = {})
{
    QStringList lines;
    if (!selection.selections)
        return lines;
    for (const SelectionPtr &child : *selection.selections) {
        lines.append(indent + child->entryId.split(u"::"_s).last() + u" x"_s + QString::number(child->number) + u" ["_s
                     + child->entryGroupId.value_or(QString()) + u']');
        lines.append(treeOf(*child, indent + u"  "_s));
    }
    return lines;
}

// The Space Marines catalogue with the first option group of the Intercessor Squad hidden.
Shared<Catalogue> catalogueWithChangedSquad()
{
    QString text = QString::fromUtf8(test::readFileBytes(kDirectory + u"/Imperium - Space Marines.cat"_s));
    // Finds the squad element by its exact name, hidden flag and id, then the first option group
    // after it, then the next hidden flag after that group.
    const qsizetype unit = text.indexOf(uR"(name="Intercessor Squad" hidden="false" id="8da0-4570-c3c-819f")"_s);
    const qsizetype group = text.indexOf(u"<selectionEntryGroup "_s, unit);
    const qsizetype flag = text.indexOf(u"hidden=\"false\""_s, group);
    EXPECT_GT(unit, 0);
    EXPECT_GT(group, unit);
    // 14 is the length of hidden="false", so exactly that attribute is replaced.
    text.replace(flag, 14, u"hidden=\"true\""_s);
    return CatalogueParser::parseCatalogue(text);
}

TEST(UnitDefaultRealData, ASavedIntercessorSquadIsReplayedAndLaterJudgedStale)
{
    HeadlessRulesHost host(test::sharedDataServices());
    test::loadSpaceMarines(host);

    auto force = std::make_shared<Force>();
    force->id = u"force"_s;
    auto list = std::make_shared<ArmyList>(ArmyList::Fields{.id = u"list"_s,
                                                            .gameSystemId = host.gameSystem().value()->id,
                                                            .gameSystemName = host.gameSystem().value()->name,
                                                            .forces = {force},
                                                            .catalogue = kCatalogue});
    host.armyList().setValue(list);
    const auto found = std::find_if(host.sharedSelectionEntries->begin(), host.sharedSelectionEntries->end(),
                                    [](const auto &entry) { return entry->id == u"8da0-4570-c3c-819f"; });
    ASSERT_NE(found, host.sharedSelectionEntries->end());
    const Shared<SelectionEntry> squadEntry = *found;

    // No record is stored yet, so this first add takes the data's default picks.
    test::runTask(addSelectionFromEntry(force, squadEntry));
    ASSERT_EQ(force->selections.size(), 1u);
    const SelectionPtr saved = force->selections.back();
    ASSERT_TRUE(saved->selections && !saved->selections->empty());
    saved->setNotes(u"Blue helmets"_s);

    UnitDefaultApplier applier(host);
    Json record = UnitDefaultApplier::recordOf(*saved);
    const auto options = applier.optionsOf(squadEntry->id);
    ASSERT_TRUE(options);
    // The catalogue revisions in this data are integers, so the stamp carries at least one.
    UnitDefaultApplier::stamp(record, *options, applier.loadedDataRevisions());
    EXPECT_FALSE(record["dataRevisions"].empty());
    const QString key = UnitDefaultApplier::storageKey(list->gameSystemName, list->catalogue, squadEntry->id);
    host.unitDefaults.insert(key, record);

    test::runTask(addSelectionFromEntry(force, squadEntry));
    // The second add found the stored record current and replayed it, notes included.
    EXPECT_TRUE(host.savedDefaultApplied);
    ASSERT_EQ(force->selections.size(), 2u);
    const SelectionPtr copy = force->selections.back();
    EXPECT_EQ(copy->notes, u"Blue helmets"_s);
    EXPECT_EQ(treeOf(*copy), treeOf(*saved));

    // The same revision of the catalogue with a changed option tree: the record is stale and the
    // next copy is built from the data's defaults.
    host.catalogue().setValue(catalogueWithChangedSquad());
    // Rebuilds the shared entries from the changed catalogue so that optionsOf sees the hidden
    // group.
    host.rules().populateSharedSelectionEntries(true);
    const auto changed = UnitDefaultApplier(host).optionsOf(squadEntry->id);
    ASSERT_TRUE(changed);
    EXPECT_NE(changed->dataFingerprint, options->dataFingerprint);
    // The revisions are unchanged and only the fingerprint differs, so the verdict is stale rather
    // than dataBehind.
    EXPECT_EQ(UnitDefaultFreshness::check(record, *changed, UnitDefaultApplier(host).loadedDataRevisions()),
              UnitDefaultVerdict::stale);
    const auto changedEntry = std::find_if(host.sharedSelectionEntries->begin(), host.sharedSelectionEntries->end(),
                                           [](const auto &entry) { return entry->id == u"8da0-4570-c3c-819f"; });
    ASSERT_NE(changedEntry, host.sharedSelectionEntries->end());
    // The squad entry is looked up again because the rebuild replaced the shared entries.
    test::runTask(addSelectionFromEntry(force, *changedEntry));
    EXPECT_FALSE(host.savedDefaultApplied);
    EXPECT_FALSE(force->selections.back()->notes);
    // The stale record stays stored exactly as it was.
    EXPECT_EQ(host.unitDefaults.value(key), record);
}

} // namespace
} // namespace kestrine
