#include "app_fixture.h"

namespace kestrine::test {
namespace {

class UnitDefaultsTest : public AppFixture
{};

TEST_F(UnitDefaultsTest, RecordsKeepOnlyWhatDiffersFromANewUnit)
{
    Selection plain(u"s"_qs, u"Captain"_qs, u"a::captain"_qs, 1);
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
    EXPECT_EQ(app.unitDefaultStorageKey(u"captain"_qs), u"wh40k-10e_main::Odd::Name::captain");

    Selection unit(u"s"_qs, u"Captain"_qs, u"group::captain"_qs, 2);
    runTask(app.saveUnitDefaultConfig(unit));
    EXPECT_TRUE(app.hasUnitDefaultConfig(u"captain"_qs));
    EXPECT_EQ(app.getUnitDefaultConfig(u"captain"_qs), (Json{{"number", 2}}));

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
    EXPECT_EQ(app.unitDefaultStorageKey(u"x"_qs), u"unknown::unknown::x");
}

} // namespace
} // namespace kestrine::test
