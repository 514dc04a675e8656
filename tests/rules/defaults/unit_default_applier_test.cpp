/*
 * Checks how saved unit defaults are recorded, stamped, keyed and replayed. recordOf turns a built
 * unit into a JSON record of counts, notes and nested picks, and stamp adds the option fingerprint
 * and data revisions. apply rebuilds a fresh unit's picks from a record against the fixture's
 * entry tree. The headless host reads records from its unitDefaults map by storage key and applies
 * only those the freshness check accepts, leaving the stored record in place either way.
 */
#include "rules/headless_rules_host.h"
#include "rules/defaults/unit_default_applier.h"

#include "test_host.h"

#include "support/task_runner.h"

#include "foundation/errors.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;


// A unit with a group of swords (each with a gem group) and a link to a shared bolter with a scope.
struct Fixture
{
    // The unit's entry; the constructor hangs the sword group and the bolter link below it.
    std::shared_ptr<SelectionEntry> unitEntry = test::makeEntry(u"unit"_s, u"Squad"_s, u"unit"_s);

    explicit Fixture(RulesHost &host)
    {
        auto gems = std::make_shared<SelectionEntryGroup>();
        gems->id = u"inner"_s;
        gems->name = u"Gems"_s;
        gems->selectionEntries.push_back(test::makeEntry(u"gem"_s, u"Gem"_s));
        auto sword = test::makeEntry(u"sword"_s, u"Sword"_s);
        // Nesting a group inside the sword gives replayed gems a two-level group path, "g" then
        // "inner".
        sword->selectionEntryGroups = SharedList<SelectionEntryGroup>{gems};
        auto swords = std::make_shared<SelectionEntryGroup>();
        swords->id = u"g"_s;
        swords->name = u"Swords"_s;
        swords->selectionEntries.push_back(sword);
        unitEntry->selectionEntryGroups = SharedList<SelectionEntryGroup>{swords};
        auto link = std::make_shared<EntryLink>();
        link->id = u"lnk"_s;
        link->name = u"Bolter"_s;
        link->targetId = u"bolter"_s;
        link->type = u"selectionEntry"_s;
        unitEntry->entryLinks = SharedList<EntryLink>{link};
        auto bolter = test::makeEntry(u"bolter"_s, u"Bolter"_s);
        bolter->selectionEntries = SharedList<SelectionEntry>{test::makeEntry(u"scope"_s, u"Scope"_s)};
        // Both the unit and the bolter go into the host's shared entries, so the link target
        // "bolter" can be resolved when a record names it.
        host.sharedSelectionEntries =
            std::make_shared<SharedList<SelectionEntry>>(SharedList<SelectionEntry>{unitEntry, bolter});
    }

    // Returns a unit at count 1 with an empty, non-null child list, so tests can compare against
    // that untouched state after a failed apply.
    [[nodiscard]] SelectionPtr freshUnit() const
    {
        auto unit = std::make_shared<Selection>(u"u1"_s, u"Squad"_s, u"unit"_s, 1);
        unit->type = u"unit"_s;
        unit->selections = SelectionList{};
        return unit;
    }
};

// Flattens the child tree depth first, with two spaces of indent per level and one "entryId xN
// [group]" line per child; a missing group id prints as empty brackets.
QStringList treeOf(const Selection &selection, const QString &indent = {})
{
    QStringList lines;
    if (!selection.selections)
        return lines;
    for (const SelectionPtr &child : *selection.selections) {
        lines.append(indent + child->entryId + u" x"_s + QString::number(child->number) + u" ["_s
                     + child->entryGroupId.value_or(QString()) + u']');
        lines.append(treeOf(*child, indent + u"  "_s));
    }
    return lines;
}

TEST(UnitDefaultApplier, RecordsAndKeys)
{
    EXPECT_EQ(UnitDefaultApplier::storageKey(u"Warhammer 40,000"_s, u"Space Marines"_s, u"abc"_s),
              u"Warhammer 40,000::Space Marines::abc"_s);

    // Count 1, no notes and no children: the expected dump below holds only the two stamp keys, so
    // none of these produce a key here.
    Selection plain(u"u"_s, u"Squad"_s, u"link::unit"_s, 1);
    Json record = UnitDefaultApplier::recordOf(plain);
    UnitDefaultApplier::stamp(record, UnitOptions{u"f00"_s, {}}, DataRevisions{{u"cat"_s, 3}});
    EXPECT_EQ(record.dump(), R"({"dataFingerprint":"f00","dataRevisions":{"cat":3}})");

    Selection unit(u"u"_s, u"Squad"_s, u"unit"_s, 5);
    unit.notes = u"Blue"_s;
    auto &sword = *unit.children().emplace_back(std::make_shared<Selection>(u"s"_s, u"Sword"_s, u"unit::sword"_s, 2));
    sword.entryGroupId = u"g"_s;
    sword.children().push_back(std::make_shared<Selection>(u"gem"_s, u"Gem"_s, u"unit::sword::gem"_s, 1));
    // Nested picks carry entryId, number and entryGroupId, with an absent group id written as "";
    // childSelections appears only where a pick has children.
    EXPECT_EQ(UnitDefaultApplier::recordOf(unit).dump(),
              R"({"childSelections":[{"entryId":"unit::sword","number":2,"entryGroupId":"g",)"
              R"("childSelections":[{"entryId":"unit::sword::gem","number":1,"entryGroupId":""}]}],"number":5,"notes":"Blue"})");
}

TEST(UnitDefaultApplier, ReplaysSavedPicksIntoTheNewestMatchingChild)
{
    test::TestRulesHost host;
    Fixture fixture(host);
    auto unit = fixture.freshUnit();
    // The sword's group path "::::g" comes back as "g". "unit::vanished" names no entry and is
    // dropped. The bolter is named through the link id "lnk" but rebuilt as "unit::bolter", and
    // "x::scope" lands under it as "unit::bolter::scope". The first bolter record has no number
    // and still yields x1.
    const Json record = parseJson(QStringLiteral(R"({
        "number": 3, "notes": "Saved",
        "childSelections": [
            {"entryId": "unit::sword", "number": 2, "entryGroupId": "::::g",
             "childSelections": [{"entryId": "unit::sword::gem", "number": 1, "entryGroupId": "g::inner"}]},
            {"entryId": "unit::vanished", "number": 1, "entryGroupId": ""},
            {"entryId": "unit::lnk::bolter", "entryGroupId": "",
             "childSelections": [{"entryId": "x::scope", "number": 1, "entryGroupId": ""}]},
            {"entryId": "unit::lnk::bolter", "number": 1, "entryGroupId": "",
             "childSelections": [{"entryId": "x::scope", "number": 2, "entryGroupId": ""}]}
        ]})"));
    UnitDefaultApplier(host).apply(fixture.unitEntry, *unit, record);
    EXPECT_EQ(unit->number, 3);
    EXPECT_EQ(unit->notes, u"Saved"_s);
    // Each bolter record makes its own copy, and its scope count goes into that copy: the second
    // copy gets scope x2, the first keeps x1.
    EXPECT_EQ(treeOf(*unit), (QStringList{u"unit::sword x2 [g]"_s, u"  unit::sword::gem x1 [g::inner]"_s,
                                          u"unit::bolter x1 []"_s, u"  unit::bolter::scope x1 []"_s,
                                          u"unit::bolter x1 []"_s, u"  unit::bolter::scope x2 []"_s}));
}

TEST(UnitDefaultApplier, AWronglyTypedRecordChangesNothing)
{
    test::TestRulesHost host;
    Fixture fixture(host);
    // Each record breaks a type somewhere. The first breaks only in a nested number after a valid
    // sword pick, so a partial replay would show up as a child.
    const char *records[] = {
        R"({"number": 2, "childSelections": [{"entryId": "unit::sword", "number": 1, "entryGroupId": "g"},
            {"entryId": "unit::sword", "number": 1, "entryGroupId": "g",
             "childSelections": [{"entryId": "unit::sword::gem", "number": "1"}]}]})",
        R"({"childSelections": [{"entryId": 7}]})",
        R"({"childSelections": [{"entryId": "unit::sword", "entryGroupId": null}]})",
        R"({"number": "5"})",
        R"({"notes": 5})",
    };
    for (const char *text : records) {
        auto unit = fixture.freshUnit();
        EXPECT_THROW(UnitDefaultApplier(host).apply(fixture.unitEntry, *unit, parseJson(QString::fromUtf8(text))),
                     FormatError)
            << text;
        // After the throw the unit must still be at count 1, with no notes and no children.
        EXPECT_EQ(unit->number, 1) << text;
        EXPECT_FALSE(unit->notes) << text;
        EXPECT_TRUE(unit->selections->empty()) << text;
    }
}

TEST(UnitDefaultApplier, HeadlessHostAppliesOnlyUsableRecords)
{
    HeadlessRulesHost host;
    Fixture fixture(host);
    auto list = test::makeList({{}});
    list->gameSystemName = u"System"_s;
    list->catalogue = u"Faction"_s;
    host.armyList().setValue(list);
    // The key is built from the list's system name, its catalogue and the entry id.
    const QString key = UnitDefaultApplier::storageKey(u"System"_s, u"Faction"_s, u"unit"_s);
    UnitDefaultApplier applier(host);
    const auto options = applier.optionsOf(u"unit"_s);
    ASSERT_TRUE(options);

    Json current = parseJson(QStringLiteral(R"({"number": 4})"));
    // Stamped with the current fingerprint and revisions, so this record passes the freshness
    // check; the stale copy differs only in its fingerprint.
    UnitDefaultApplier::stamp(current, *options, applier.loadedDataRevisions());
    Json stale = current;
    stale["dataFingerprint"] = "0000";
    struct Case
    {
        const char *name;
        std::optional<Json> record;
        // Whether the host reports the record as applied, which also decides whether the unit
        // count moves from 1 to 4.
        bool applied;
    } const cases[] = {
        {"none", std::nullopt, false},
        {"not a map", Json::array(), false},
        {"empty", Json::object(), false},
        {"stale", stale, false},
        {"unstamped", parseJson(QStringLiteral(R"({"number": 4})")), true},
        {"current", current, true},
        {"malformed", parseJson(QStringLiteral(R"({"number": 4.5})")), false},
    };
    // An absent, non-object or empty record, a stale one and a 4.5 count are refused. A record
    // holding only "number" has no stamp and no picks to check, so it is applied like a current
    // one. The malformed case returns false rather than letting an exception escape the task.
    for (const Case &each : cases) {
        // Cleared each pass so one case's record is never read by the next.
        host.unitDefaults.clear();
        if (each.record)
            host.unitDefaults.insert(key, *each.record);
        auto unit = fixture.freshUnit();
        EXPECT_EQ(test::runTask(host.applyUnitDefaultConfig(fixture.unitEntry, unit)), each.applied) << each.name;
        EXPECT_EQ(host.savedDefaultApplied, each.applied) << each.name;
        EXPECT_EQ(unit->number, each.applied ? 4 : 1) << each.name;
        // Applying or refusing never rewrites or removes the stored record.
        if (each.record) {
            EXPECT_EQ(host.unitDefaults.value(key), *each.record) << each.name;
        }
    }
}

} // namespace
} // namespace kestrine
