/*
 * Tests per-unit default configurations in the controller: a selection is reduced to what differs
 * from a new unit, stored under a key built from the list's context, and checked against the
 * loaded data before a UnitDefaultApplier copies it onto a fresh selection. RecordingApplier
 * stands in for the applier and counts its calls, and entryNamed finds a loaded entry by name.
 */
#include "app_fixture.h"

namespace kestrine::test {
namespace {

class UnitDefaultsTest : public AppFixture
{};

// Copies only number from the record, 1 when absent, and counts each call, so a test can tell
// applied records from refused ones.
class RecordingApplier final : public UnitDefaultApplier
{
public:
    void apply(RulesHost &, const SelectionEntry &, Selection &selection, const Json &record) override
    {
        selection.number = record.value("number", 1);
        ++applied;
    }
    int applied = 0;
};

// Returns the first shared selection entry with exactly this name, or null.
Shared<SelectionEntry> entryNamed(AppController &app, const QString &name)
{
    for (const auto &entry : *app.sharedSelectionEntries) {
        if (entry->name == name)
            return entry;
    }
    return nullptr;
}

TEST_F(UnitDefaultsTest, RecordsKeepOnlyWhatDiffersFromANewUnit)
{
    Selection plain(u"s"_qs, u"Captain"_qs, u"a::captain"_qs, 1);
    // A single unit with no notes or children serializes to an empty object.
    EXPECT_EQ(AppController::serializeSelectionConfig(plain), Json::object());

    Selection unit(u"s"_qs, u"Squad"_qs, u"squad"_qs, 5);
    unit.notes = u"Front line"_qs;
    auto child = std::make_shared<Selection>(u"c"_qs, u"Bolter"_qs, u"squad::bolter"_qs, 1);
    unit.selections = SelectionList{child};
    const Json record = AppController::serializeSelectionConfig(unit);
    EXPECT_EQ(dumpCompact(record),
              uR"({"childSelections":[{"entryId":"squad::bolter","number":1,"entryGroupId":""}],"number":5,"notes":"Front line"})"_qs);
}

TEST_F(UnitDefaultsTest, DefaultsAreStoredPerSystemAndCatalogue)
{
    AppController &app = makeController();
    ArmyListPtr list = plainList(u"l"_qs, u"L"_qs);
    list->catalogue = u"Odd::Name"_qs;
    app.armyList().setValue(list);
    // The key joins the system directory, the catalogue and the entry id with ::, leaving the
    // catalogue's own :: as it is.
    EXPECT_EQ(app.unitDefaultStorageKey(u"captain"_qs), u"wh40k-10e_main::Odd::Name::captain");

    // The id group::captain is stored under captain, and only number 2 is kept.
    Selection unit(u"s"_qs, u"Captain"_qs, u"group::captain"_qs, 2);
    runTask(app.saveUnitDefaultConfig(unit));
    EXPECT_TRUE(app.hasUnitDefaultConfig(u"captain"_qs));
    EXPECT_EQ(app.getUnitDefaultConfig(u"captain"_qs), (Json{{"number", 2}}));

    // Another list's context hides the record; back in the first context, clearing removes it.
    app.armyList().setValue(plainList(u"m"_qs, u"M"_qs));
    EXPECT_FALSE(app.hasUnitDefaultConfig(u"captain"_qs));
    app.armyList().setValue(list);
    runTask(app.clearUnitDefaultConfig(u"captain"_qs));
    EXPECT_FALSE(app.hasUnitDefaultConfig(u"captain"_qs));
}

TEST_F(UnitDefaultsTest, ListsWithoutContextShareTheUnknownKey)
{
    AppController &app = makeController();
    ArmyListPtr list = plainList(u"l"_qs, u"L"_qs);
    list->catalogue.clear();
    app.armyList().setValue(list);
    // An empty catalogue makes both context parts unknown, so all such lists share one key per
    // entry.
    EXPECT_EQ(app.unitDefaultStorageKey(u"x"_qs), u"unknown::unknown::x");
}

TEST_F(UnitDefaultsTest, SavedDefaultsAreStampedAndJudgedBeforeTheyAreApplied)
{
    auto applier = std::make_shared<RecordingApplier>();
    Services::add<UnitDefaultApplier>(applier);
    AppController &app = makeLoadedController();
    app.armyList().setValue(plainList(u"l"_qs, u"L"_qs));
    const Shared<SelectionEntry> captain = entryNamed(app, u"Captain"_qs);
    ASSERT_TRUE(captain);

    // Saving on a loaded controller stamps the record with the data's fingerprint and revisions.
    runTask(app.saveUnitDefaultConfig(Selection(u"s"_qs, u"Captain"_qs, u"x::"_qs + captain->id, 2)));
    Json record = *app.getUnitDefaultConfig(captain->id);
    ASSERT_TRUE(record.contains("dataFingerprint"));
    ASSERT_TRUE(record.contains("dataRevisions"));

    auto fresh = std::make_shared<Selection>(u"n"_qs, u"Captain"_qs, captain->id, 1);
    EXPECT_TRUE(runTask(app.applyUnitDefaultConfig(captain, fresh)));
    EXPECT_EQ(fresh->number, 2);

    // Made on newer data: kept, not applied.
    Json ahead = record;
    ahead["dataFingerprint"] = "other";
    // Raising each revision by one makes the record newer than the installed data.
    for (auto &revision : ahead["dataRevisions"])
        revision = revision.get<qint64>() + 1;
    runTask(PreferenceStore::to().setEntry(Prefs::unitDefault, app.unitDefaultStorageKey(captain->id), ahead));
    EXPECT_FALSE(runTask(app.applyUnitDefaultConfig(captain, fresh)));
    EXPECT_TRUE(app.hasUnitDefaultConfig(captain->id));

    // No longer matching the options: cleared once, with a message.
    Json stale = record;
    stale["dataFingerprint"] = "other";
    runTask(PreferenceStore::to().setEntry(Prefs::unitDefault, app.unitDefaultStorageKey(captain->id), stale));
    EXPECT_FALSE(runTask(app.applyUnitDefaultConfig(captain, fresh)));
    EXPECT_FALSE(app.hasUnitDefaultConfig(captain->id));
    EXPECT_EQ(presenter.titles(), QStringList{u"Default Cleared"_qs});
    // Only the first, matching record reached the applier.
    EXPECT_EQ(applier->applied, 1);

    // Unstamped and still offered: stamped, stored again and applied.
    runTask(PreferenceStore::to().setEntry(Prefs::unitDefault, app.unitDefaultStorageKey(captain->id), Json{{"number", 3}}));
    // An unstamped record is stamped from the current data and written back, and then its number 3
    // is applied.
    EXPECT_TRUE(runTask(app.applyUnitDefaultConfig(captain, fresh)));
    EXPECT_TRUE(app.getUnitDefaultConfig(captain->id)->contains("dataFingerprint"));
    EXPECT_EQ(fresh->number, 3);
}

} // namespace
} // namespace kestrine::test
