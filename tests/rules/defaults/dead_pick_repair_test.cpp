/*
 * Tests DeadPickRepair, which strips picks the loaded data no longer offers from a list, and
 * DeadPickReport, which names each removed pick as "Unit: Pick". A synthetic fixture offers a unit
 * with a pistol and two groups, each holding a sword entry under the same id; only g1's sword
 * allows a gem. Matching therefore depends on the group a pick was made in. A real-data test
 * converts JSON data files to XML before parsing. appliesTo gates the repair by game system id and
 * by whether the list is frozen.
 */
#include "rules/defaults/dead_pick_repair.h"

#include "test_host.h"

#include "support/test_files.h"

#include "gamedata/json_to_xml_converter.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;
using test::addChild;
using test::makeSelection;

// Default game system id for fixture lists. Later tests show repair applies to lists with this id
// and not to the other ids tried.
const QString kEleventh = u"sys-352e-adc2-7639-d610"_s;


std::shared_ptr<SelectionEntryGroup> group(const QString &id, SharedList<SelectionEntry> entries)
{
    auto g = std::make_shared<SelectionEntryGroup>();
    g->id = id;
    g->name = id;
    g->selectionEntries = std::move(entries);
    return g;
}

// Upgrade picks of number 1 with an explicit name, because the report is built from names.
SelectionPtr pick(const QString &name, const QString &entryId, std::optional<QString> groupId = std::nullopt)
{
    auto s = makeSelection(name, entryId, 1, u"upgrade"_s, std::move(groupId));
    s->name = name;
    return s;
}

TEST(DeadPickReport, Summary)
{
    DeadPickReport report;
    EXPECT_FALSE(report.changed());
    for (int i = 1; i <= 7; ++i)
        report.removed.append(u"U: p"_s + QString::number(i));
    EXPECT_TRUE(report.changed());
    // By default three names are shown, then the rest are counted: 7 - 3 = "and 4 more".
    // summary(5) shows five, leaving 2.
    EXPECT_EQ(report.summary(), u"U: p1, U: p2, U: p3 and 4 more"_s);
    EXPECT_EQ(report.summary(5), u"U: p1, U: p2, U: p3, U: p4, U: p5 and 2 more"_s);
    report.removed = {u"U: p1"_s};
    // A single entry is shown alone, with no "and" suffix.
    EXPECT_EQ(report.summary(), u"U: p1"_s);
}

struct Fixture
{
    test::TestRulesHost host;
    // The unit entry id is the root of every pick's "::"-joined entryId path below.
    std::shared_ptr<SelectionEntry> unitEntry = test::makeEntry(u"unit"_s, u"Squad"_s, u"unit"_s);

    Fixture()
    {
        auto gem = test::makeEntry(u"gem"_s, u"Gem"_s);
        auto jewelled = test::makeEntry(u"sword"_s, u"Sword"_s);
        // Only this sword (placed in g1) offers a gem; the g2 sword has no children.
        jewelled->selectionEntries = SharedList<SelectionEntry>{gem};
        unitEntry->selectionEntries = SharedList<SelectionEntry>{test::makeEntry(u"pistol"_s, u"Pistol"_s)};
        unitEntry->selectionEntryGroups =
            SharedList<SelectionEntryGroup>{group(u"g1"_s, {jewelled}), group(u"g2"_s, {test::makeEntry(u"sword"_s, u"Sword"_s)})};
        host.sharedSelectionEntries =
            std::make_shared<SharedList<SelectionEntry>>(SharedList<SelectionEntry>{unitEntry});
    }

    // Lists get kEleventh unless a test passes another system id, plus a fixed name.
    std::shared_ptr<ArmyList> list(SelectionList units, const QString &systemId = kEleventh)
    {
        auto made = test::makeList({std::move(units)});
        made->gameSystemId = systemId;
        made->name = u"My list"_s;
        return made;
    }
};

TEST(DeadPickRepair, RemovesPicksTheDataNoLongerOffers)
{
    Fixture fixture;
    auto unit = makeSelection(u"u1"_s, u"unit"_s, 1, u"unit"_s);
    unit->name = u"Squad"_s;
    addChild(*unit, pick(u"Pistol"_s, u"unit::pistol"_s));
    // A sword picked in g2, carrying a gem that g2's sword entry does not offer.
    auto &moved = addChild(*unit, pick(u"Sword"_s, u"unit::sword"_s, u"g2"_s));
    addChild(moved, pick(u"Gem"_s, u"unit::sword::gem"_s));
    // A sword in a group the data does not have.
    auto &kept = addChild(*unit, pick(u"Sword"_s, u"unit::sword"_s, u"other"_s));
    addChild(kept, pick(u"Gem"_s, u"unit::sword::gem"_s));
    // An entry the unit does not offer; its scope child goes with it and is not reported
    // separately.
    auto &dead = addChild(*unit, pick(u"Laser"_s, u"unit::laser"_s));
    addChild(dead, pick(u"Scope"_s, u"unit::laser::scope"_s));
    // A unit whose own entry is not in the data is left as is, children included.
    auto stranger = makeSelection(u"u2"_s, u"gone-unit"_s, 1, u"unit"_s);
    addChild(*stranger, pick(u"Junk"_s, u"gone-unit::junk"_s));
    auto list = fixture.list({unit, stranger});

    const DeadPickReport report = DeadPickRepair::repair(*list);
    // The sword picked in g2 is judged by g2's entry, which has no gem; the one in a group the
    // data no longer has falls back to the first match and keeps its gem.
    EXPECT_EQ(report.removed, (QStringList{u"Squad: Gem"_s, u"Squad: Laser"_s}));
    ASSERT_EQ(unit->selections->size(), 3u);
    EXPECT_TRUE(moved.selections->empty());
    EXPECT_EQ(kept.selections->size(), 1u);
    EXPECT_EQ(stranger->selections->size(), 1u);
}

TEST(DeadPickRepair, LeavesOtherEditionsAndFrozenListsAlone)
{
    Fixture fixture;
    const auto deadUnit = [] {
        auto unit = makeSelection(u"u1"_s, u"unit"_s, 1, u"unit"_s);
        addChild(*unit, pick(u"Laser"_s, u"unit::laser"_s));
        return unit;
    };
    // Other system ids and a list with frozenAt set are untouched, both by appliesTo and by
    // repair.
    auto tenth = fixture.list({deadUnit()}, u"sys-352e-adc2-7639-d6a9"_s);
    auto other = fixture.list({deadUnit()}, u"sys-other"_s);
    auto frozen = fixture.list({deadUnit()});
    frozen->frozenAt = u"2026-01-01T00:00:00.000Z"_s;
    for (const auto &list : {tenth, other, frozen}) {
        EXPECT_FALSE(DeadPickRepair::appliesTo(*list));
        EXPECT_FALSE(DeadPickRepair::repair(*list).changed());
        EXPECT_EQ(list->forces().front()->selections.front()->selections->size(), 1u);
    }
    // An empty list of the default system still qualifies.
    EXPECT_TRUE(DeadPickRepair::appliesTo(*fixture.list({})));
}

// Reads a JSON data file from the shared data directory, converts it to an XML document and parses
// its root as a catalogue.
std::shared_ptr<Catalogue> readJsonCatalogue(const QString &name)
{
    const QString path = QStringLiteral(KESTRINE_SHARED_DATA_DIR "/wh40k-11e/") + name;
    const xml::Document document = JsonToXmlConverter::toElement(parseJson(test::readFileBytes(path)));
    return CatalogueParser::parseCatalogueElement(document.root());
}

TEST(DeadPickRepairRealData, NecronImmortalsLoseOnlyTheirVanishedPicks)
{
    test::TestRulesHost host;
    const QString systemPath = QStringLiteral(KESTRINE_SHARED_DATA_DIR "/wh40k-11e/Warhammer 40,000.json");
    const xml::Document systemDocument = JsonToXmlConverter::toElement(parseJson(test::readFileBytes(systemPath)));
    host.gameSystem().setValue(GameSystemParser::parseGameSystemElement(systemDocument.root()));
    host.catalogue().setValue(readJsonCatalogue(u"Necrons.json"_s));
    host.libraries().setValue(std::make_shared<const SharedList<Catalogue>>(
        SharedList<Catalogue>{readJsonCatalogue(u"Unaligned Forces.json"_s)}));
    // Shared selection entries must be populated from the loaded catalogues before repair can
    // match picks against them.
    host.populateSharedSelectionEntries(true);

    const QString unitId = u"f81-b23c-e183-39d7"_s;
    auto unit = makeSelection(u"unit"_s, unitId, 1, u"unit"_s);
    unit->name = u"Immortals"_s;
    // A five-model stack in a model group; its upgrades use entryId paths built from the stack's
    // own entryId.
    auto &models = addChild(*unit, makeSelection(u"models"_s, unitId + u"::6c87-24f8-cd1c-c3c8"_s, 5, u"model"_s,
                                                 u"a349-35a2-c7f8-90f7"_s));
    models.name = u"Immortal"_s;
    addChild(models, pick(u"Close combat weapon"_s, models.entryId + u"::d967-31ed-9604-3098"_s));
    addChild(models, pick(u"Gauss blaster"_s, models.entryId + u"::cc7c-74ca-3bb6-926f"_s, u"47a5-d7f9-8376-eb62"_s));
    // Old blaster and its child, and Lost Relic below, use ids the test expects the data not to
    // offer.
    auto &old = addChild(models, pick(u"Old blaster"_s, models.entryId + u"::dead-0001"_s, u"47a5-d7f9-8376-eb62"_s));
    addChild(old, pick(u"Old scope"_s, old.entryId + u"::dead-0002"_s));
    addChild(*unit, pick(u"Lost Relic"_s, unitId + u"::dead-0003"_s, u"3632-1955-4241-bcb6"_s));
    auto list = test::makeList({{unit}});
    list->gameSystemId = host.gameSystem().value()->id;
    list->name = u"Dynasty"_s;

    ASSERT_TRUE(DeadPickRepair::appliesTo(*list));
    const DeadPickReport report = DeadPickRepair::repair(*list);
    // Order is depth-first: the nested Old blaster is reported before the unit-level Lost Relic.
    // Its child Old scope is not listed.
    EXPECT_EQ(report.removed, (QStringList{u"Immortals: Old blaster"_s, u"Immortals: Lost Relic"_s}));
    EXPECT_EQ(report.summary(), u"Immortals: Old blaster, Immortals: Lost Relic"_s);
    ASSERT_EQ(unit->selections->size(), 1u);
    // Only the two offered weapons remain on the stack, and only the stack remains on the unit.
    EXPECT_EQ(models.selections->size(), 2u);
}

} // namespace
} // namespace kestrine
