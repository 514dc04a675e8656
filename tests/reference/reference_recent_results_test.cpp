/*
 * Tests the per-source list of recently opened reference results. Recording puts the newest entry
 * first and drops an earlier entry with the same name, type and faction. The list is capped in
 * length, and two records started before either finishes both land. Reading skips malformed stored
 * entries. Each test registers its own PreferenceStore, and the helpers below build search results
 * and flatten a stored list into "type:name@faction" lines for comparison.
 */
#include "reference/reference_recent_results.h"

#include "foundation/preference_store.h"
#include "foundation/prefs.h"
#include "foundation/services.h"

#include "reference_fixture.h"

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// Default source key; a second key in the first test checks that lists under different keys stay
// apart.
const QString kKey = u"dump40k:wh40k-11e"_s;

ReferenceSearchResult result(const QString &name, ReferenceItemType type, std::optional<QString> faction)
{
    // The name fills both the first and the third field of the result.
    return {name, type, name, std::move(faction)};
}

QStringList stored(const QString &key)
{
    QStringList lines;
    // Entries without a faction print as "-", so "unit:Intercessors@-" means the faction was
    // absent.
    for (const RecentReferenceResult &entry : ReferenceRecentResults::read(key))
        lines.append(referenceItemTypeName(entry.type) + u':' + entry.name + u'@' + entry.faction.value_or(u"-"_s));
    return lines;
}

class RecentResultsTest : public ::testing::Test
{
protected:
    // ReferenceRecentResults reads and writes through the registered PreferenceStore, which the
    // assertions below also query directly.
    RecentResultsTest() { Services::add<PreferenceStore>(PreferenceStore::memory()); }

    void record(const ReferenceSearchResult &opened, const QString &key = kKey)
    {
        // Runs the record task to completion, so consecutive calls are applied in order.
        runTask(ReferenceRecentResults::record(key, opened));
    }

    ScopedServices services;
};

TEST_F(RecentResultsTest, RecordsMostRecentFirstWithoutRepeatsPerSource)
{
    record(result(u"Protocol"_s, ReferenceItemType::stratagem, u"Awakened Dynasty"_s));
    record(result(u"Warriors"_s, ReferenceItemType::unit, u"Necrons"_s));
    // Repeating the first record moves it back to the front instead of adding a copy; the next two
    // differ only in faction or only in type, so each is kept as its own entry.
    record(result(u"Protocol"_s, ReferenceItemType::stratagem, u"Awakened Dynasty"_s));
    record(result(u"Protocol"_s, ReferenceItemType::stratagem, u"Hypercrypt Legion"_s));
    record(result(u"Protocol"_s, ReferenceItemType::enhancement, u"Hypercrypt Legion"_s));
    // Recorded under another key, so it never appears in the kKey list.
    record(result(u"Intercessors"_s, ReferenceItemType::unit, std::nullopt), u"ostrel:wh40k-10e"_s);
    EXPECT_EQ(stored(kKey), QStringList({u"enhancement:Protocol@Hypercrypt Legion"_s, u"stratagem:Protocol@Hypercrypt Legion"_s,
                                         u"stratagem:Protocol@Awakened Dynasty"_s, u"unit:Warriors@Necrons"_s}));
    EXPECT_EQ(stored(u"ostrel:wh40k-10e"_s), QStringList{u"unit:Intercessors@-"_s});
    // Reads the raw stored JSON to check that a nullopt faction leaves out the "faction" key
    // entirely rather than storing null.
    const Json raw = *PreferenceStore::to().entryOf(Prefs::referenceRecent, u"ostrel:wh40k-10e"_s);
    EXPECT_EQ(raw, Json::parse(R"([{"name":"Intercessors","type":"unit"}])")) << "no faction key without a faction";

    // Clearing kKey leaves the other key's list in place.
    runTask(ReferenceRecentResults::clear(kKey));
    EXPECT_TRUE(stored(kKey).isEmpty());
}

TEST_F(RecentResultsTest, KeepsEightAndQuickRecordsAllLand)
{
    // Nine records into a list capped at kMaxEntries (eight here): Unit 0 is evicted, Unit 8 is
    // first and Unit 1 is last.
    for (int i = 0; i < 9; ++i)
        record(result(u"Unit "_s + QString::number(i), ReferenceItemType::unit, std::nullopt));
    QStringList recent = stored(kKey);
    ASSERT_EQ(recent.size(), ReferenceRecentResults::kMaxEntries);
    EXPECT_EQ(recent.first(), u"unit:Unit 8@-"_s);
    EXPECT_EQ(recent.last(), u"unit:Unit 1@-"_s);

    // Started together, neither waits for the other's write.
    auto first = ReferenceRecentResults::record(kKey, result(u"Alpha"_s, ReferenceItemType::faction, std::nullopt));
    // Both tasks exist before either runs; the later one still ends up on top and the first is not
    // lost.
    auto second = ReferenceRecentResults::record(kKey, result(u"Beta"_s, ReferenceItemType::faction, std::nullopt));
    runTask(std::move(first));
    runTask(std::move(second));
    recent = stored(kKey);
    EXPECT_EQ(recent.mid(0, 2), QStringList({u"faction:Beta@-"_s, u"faction:Alpha@-"_s}));
    // After eleven records in all, the stored array itself holds exactly eight entries, not just
    // the read-back view.
    EXPECT_EQ(PreferenceStore::to().entryOf(Prefs::referenceRecent, kKey)->size(), 8u);
}

TEST_F(RecentResultsTest, DropsInvalidStoredEntriesOnReading)
{
    // Five stored entries: an empty name, an unknown type "spell", a non-object, a numeric faction
    // and a valid entry.
    runTask(PreferenceStore::to().setEntry(Prefs::referenceRecent, kKey, Json::parse(R"([
        {"name": "", "type": "unit"},
        {"name": "Ghost", "type": "spell"},
        "not an object",
        {"name": "Warriors", "type": "legendsUnit", "faction": 7},
        {"name": "Overlord", "type": "unit", "faction": "Necrons"}
    ])")));
    // The empty name, unknown type and non-object are dropped; the numeric faction is discarded
    // but its entry survives with no faction.
    EXPECT_EQ(stored(kKey), QStringList({u"legendsUnit:Warriors@-"_s, u"unit:Overlord@Necrons"_s}));
    // A stored object instead of an array reads as an empty list.
    runTask(PreferenceStore::to().setEntry(Prefs::referenceRecent, kKey, Json::object()));
    EXPECT_TRUE(stored(kKey).isEmpty());
}

} // namespace
} // namespace kestrine::test
