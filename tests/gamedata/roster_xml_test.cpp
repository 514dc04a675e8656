/*
 * Tests ArmyListParser, which writes an ArmyList as roster XML and reads it back. Reading can be
 * done in full through parseArmyList or as a lighter metadata pass through parseMetadataOnly.
 * richList builds one list that touches every attribute the writer emits; it is compared with a
 * fixed XML text, then read back and rewritten to check the round trip. A roster fixture written
 * by another tool checks reading foreign files. Later tests cover errors, defaults and whether the
 * fixture's picks exist in the shared game data. Tests that need a detachment name first install
 * fake rules services inside a ScopedServices scope.
 */
#include "gamedata/army_list_metadata.h"
#include "gamedata/roster_xml.h"

#include "fake_list_rules_services.h"

#include "foundation/errors.h"
#include "foundation/services.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace kestrine {
namespace {

// Reads a file from the roster test directory. If the open fails, the failure is recorded without
// stopping the test and readAll gives an empty string, so the test fails later instead of
// crashing.
QString readFixture(const QString &name)
{
    QFile file(QStringLiteral(KESTRINE_TEST_DATA_DIR "/roster/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

// Every cost built here shares one name and one type id; only the value varies.
std::shared_ptr<const Cost> cost(const char *value)
{
    return std::make_shared<const Cost>(Cost{
        QStringLiteral("pts"), QStringLiteral("51b2-306e-1021-d207"), QString::fromUtf8(value)});
}

// A list that uses every attribute and child the writer knows.
ArmyList richList()
{
    // The fourth argument is the selection's number, which is written as number="4"; entryId is a
    // chain of ids joined by "::".
    auto weapon = std::make_shared<Selection>(QStringLiteral("w1"), QStringLiteral("Bolt Rifle"),
                                              QStringLiteral("a::b::c"), 4);
    weapon->type = QStringLiteral("upgrade");
    auto profile = std::make_shared<Profile>();
    profile->id = QStringLiteral("p1");
    profile->name = QStringLiteral("Bolt Rifle");
    profile->typeName = QStringLiteral("Ranged Weapons");
    profile->typeId = QStringLiteral("pt");
    profile->isModified = true;
    profile->characteristics.emplace_back(QStringLiteral("Range"), QStringLiteral("r"),
                                          QStringLiteral("24\""));
    profile->characteristics.emplace_back(QStringLiteral("Keywords"), QStringLiteral("k"),
                                          QStringLiteral("Assault & <Heavy>"), true);
    profile->characteristics.emplace_back(QStringLiteral("Empty"), QStringLiteral("e"), QString());
    weapon->profiles = ProfileList{profile};
    weapon->costs = SharedList<Cost>{cost("0")};

    auto unit = std::make_shared<Selection>(
        QStringLiteral("u1"), QStringLiteral("Squad \"A\" & <B>"), QStringLiteral("a::b"), 1);
    unit->type = QStringLiteral("unit");
    // The newline has to be written as &#xA; inside the attribute so that it survives the reparse.
    unit->notes = QStringLiteral("line 1\nline 2");
    unit->attached = QStringLiteral("u0");
    unit->counters = NamedCounters{{QStringLiteral("Kills"), 2}, {QStringLiteral("Lost"), -1}};
    unit->deployed = true;
    // associatedTo holds two ids joined by "::".
    unit->associatedTo = QStringLiteral("x::y");
    unit->loadout = QStringLiteral("g:grp=a+b|a");
    Category category;
    category.id = QStringLiteral("c1");
    category.entryId = QStringLiteral("ce1");
    category.name = QStringLiteral("Infantry");
    category.primary = true;
    unit->categories = std::vector<Category>{category};
    unit->rules = SharedList<Rule>{
        std::make_shared<Rule>(QStringLiteral("r1"), QStringLiteral("Oath"), QString(), false),
        std::make_shared<Rule>(QStringLiteral("r2"), QStringLiteral("Doctrine"),
                               QStringLiteral("Two\nlines & more"), true)};
    unit->selections = SelectionList{weapon};
    unit->costs = SharedList<Cost>{cost("80")};

    auto force = std::make_shared<Force>();
    force->id = QStringLiteral("f1");
    force->name = QStringLiteral("Army Roster");
    force->catalogueId = QStringLiteral("cat1");
    force->catalogueName = QStringLiteral("Space Marines");
    force->catalogueRevision = QStringLiteral("213");
    force->selections = {unit};

    // Designated initialisers fill every list-level field, including the optional notes, counters,
    // disposition, frozenAt and qvForce that the expected XML shows.
    ArmyList list(
        {.id = QStringLiteral("l1"),
         .name = QStringLiteral("Gladius & \"Co\""),
         .gameSystemId = QStringLiteral("sys"),
         .gameSystemName = QStringLiteral("W40k"),
         .gameSystemRevision = QStringLiteral("118"),
         .battleScribeVersion = QStringLiteral("2.03"),
         .forces = {force},
         .costLimits = {{QStringLiteral("cl"), QStringLiteral("pts"), QStringLiteral("2000")}},
         .catalogue = QStringLiteral("Space Marines"),
         .points = 80,
         .notes = NamedNotes{{QStringLiteral("Plan"), QStringLiteral("Go \"fast\"\n& hard")}},
         .counters = NamedCounters{{QStringLiteral("CP"), 3}},
         .disposition = QStringLiteral("Aggressive"),
         .frozenAt = QStringLiteral("2026-12-15T04:00:00.000Z"),
         .qvForce = QStringLiteral("{\"id\":\"q\"}")});
    return list;
}

TEST(ArmyListParser, GenerateXmlWritesTheExactLayout)
{
    // Fixes attribute order, two-space indentation, self-closing empty lists and the escaping
    // rules. In attributes, & and " become entities, < becomes &lt; but > stays, and newlines
    // become &#xA;. Element text keeps its newlines raw. entryGroupId is always written, even when
    // empty, and the rule with an empty description is written with "...".
    const QString expected = QStringLiteral(
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<roster id="l1" name="Gladius &amp; &quot;Co&quot;" gameSystemId="sys" gameSystemName="W40k" gameSystemRevision="118" battleScribeVersion="2.03" catalogue="Space Marines" points="80" notes="__V2__{&quot;Plan&quot;:&quot;Go \&quot;fast\&quot;\n&amp; hard&quot;}" counters="CP::3" disposition="Aggressive" frozenAt="2026-12-15T04:00:00.000Z" qvForce="{&quot;id&quot;:&quot;q&quot;}">
  <forces>
    <force id="f1" name="Army Roster" catalogueId="cat1" catalogueName="Space Marines" catalogueRevision="213">
      <selections>
        <selection id="u1" name="Squad &quot;A&quot; &amp; &lt;B>" entryId="a::b" entryGroupId="" number="1" type="unit" notes="line 1&#xA;line 2" attached="u0" counters="Kills::2&#xA;Lost::-1" deployed="true" associatedTo="x::y" loadout="g:grp=a+b|a">
          <categories>
            <category id="c1" entryId="ce1" name="Infantry" primary="true"/>
          </categories>
          <profiles/>
          <rules>
            <rule id="r1" name="Oath" hidden="false">
              <description>...</description>
            </rule>
            <rule id="r2" name="Doctrine" hidden="true">
              <description>Two
lines &amp; more</description>
            </rule>
          </rules>
          <selections>
            <selection id="w1" name="Bolt Rifle" entryId="a::b::c" entryGroupId="" number="4" type="upgrade">
              <categories/>
              <profiles>
                <profile id="p1" name="Bolt Rifle" typeName="Ranged Weapons" typeId="pt" hidden="false" isModified="true">
                  <characteristics>
                    <characteristic name="Range" typeId="r">24"</characteristic>
                    <characteristic name="Keywords" typeId="k" isModified="true">Assault &amp; &lt;Heavy></characteristic>
                    <characteristic name="Empty" typeId="e"/>
                  </characteristics>
                </profile>
              </profiles>
              <rules/>
              <selections/>
              <costs>
                <cost name="pts" typeId="51b2-306e-1021-d207" value="0"/>
              </costs>
            </selection>
          </selections>
          <costs>
            <cost name="pts" typeId="51b2-306e-1021-d207" value="80"/>
          </costs>
        </selection>
      </selections>
    </force>
  </forces>
  <costLimits>
    <costLimit id="cl" name="pts" value="2000"/>
  </costLimits>
</roster>)");
    // Comparing as std::string gives a readable diff when the test fails.
    EXPECT_EQ(ArmyListParser::generateXml(richList()).toStdString(), expected.toStdString());
}

TEST(ArmyListParser, ReadingWhatWasWrittenGivesTheSameList)
{
    const ArmyList source = richList();
    const QString xml = ArmyListParser::generateXml(source);
    const ArmyList read = ArmyListParser::parseArmyList(xml);
    // Rewriting the parsed list must give the identical text, which is a stronger check than the
    // field comparisons that follow.
    EXPECT_EQ(ArmyListParser::generateXml(read), xml);
    EXPECT_EQ(read.name, source.name);
    EXPECT_EQ(read.notes, source.notes);
    EXPECT_EQ(read.counters, source.counters);
    EXPECT_EQ(read.qvForce, source.qvForce);
    const auto &unit = read.forces()[0]->selections[0];
    EXPECT_EQ(unit->name, u"Squad \"A\" & <B>");
    EXPECT_EQ(unit->notes, u"line 1\nline 2");
    EXPECT_EQ(unit->counters,
              (NamedCounters{{QStringLiteral("Kills"), 2}, {QStringLiteral("Lost"), -1}}));
    // The "..." written for the empty description is read back as that text, not as empty.
    EXPECT_EQ((*unit->rules)[0]->description(), u"...");
    EXPECT_EQ((*unit->rules)[1]->description(), u"Two\nlines & more");
    EXPECT_EQ((*(*unit->selections)[0]->profiles)[0]->characteristics[1].value,
              u"Assault & <Heavy>");
}

TEST(ArmyListParser, ListWithoutNotesOrCountersWritesNeitherAttribute)
{
    ArmyList list = richList();
    // After the notes are reset and "gone" is added and then removed, the list has no notes and no
    // counters, so the writer must leave out both attributes rather than write empty ones.
    list.notes.reset();
    list.setCounter(QStringLiteral("gone"), 1);
    list.counters = NamedCounters{{QStringLiteral("gone"), 1}};
    list.removeCounter(QStringLiteral("gone"));
    const QString xml = ArmyListParser::generateXml(list);
    // Takes only the second line, the <roster> element, so attributes of nested elements cannot
    // satisfy or break the check.
    const QString root = xml.section(QLatin1Char('\n'), 1, 1);
    EXPECT_FALSE(root.contains(u" notes=")) << root.toStdString();
    EXPECT_FALSE(root.contains(u" counters=")) << root.toStdString();
}

TEST(ArmyListParser, DetachmentAttributeComesFromTheRulesServices)
{
    ScopedServices services;
    test::FakeListRulesServices::install();
    ArmyList list = richList();
    auto detachment = std::make_shared<Selection>(QStringLiteral("d"), QStringLiteral("Detachment"),
                                                  QStringLiteral("::d"), 1);
    detachment->children().push_back(std::make_shared<Selection>(
        QStringLiteral("g"), QStringLiteral("Gladius Task Force"), QStringLiteral("::d::g"), 1));
    // The detachment selection goes first in the force, with its chosen child one level below it;
    // the fake services decide which child counts as the detachment.
    list.forces()[0]->selections.insert(list.forces()[0]->selections.begin(), detachment);
    const QString xml = ArmyListParser::generateXml(list);
    // The derived detachment is written between counters and disposition, and the metadata pass
    // reads it back.
    EXPECT_TRUE(xml.contains(u"counters=\"CP::3\" detachment=\"Gladius Task Force\" disposition="));
    EXPECT_EQ(ArmyListParser::parseMetadataOnly(xml).detachment, u"Gladius Task Force");
}

TEST(ArmyListParser, ReadsTheRosterOfAnotherTool)
{
    const ArmyList list = ArmyListParser::parseArmyList(
        readFixture(QStringLiteral("space_marines_battlescribe.ros.xml")));
    EXPECT_EQ(list.id, u"b1a9-77c2-4e1d-8f0a");
    EXPECT_EQ(list.name, u"Gladius & Friends");
    EXPECT_EQ(list.gameSystemId, u"sys-352e-adc2-7639-d6a9");
    EXPECT_EQ(list.gameSystemRevision, u"118");
    EXPECT_EQ(list.battleScribeVersion, u"2.03");
    EXPECT_EQ(list.catalogue, u"Imperium - Adeptus Astartes - Space Marines")
        << "an absent catalogue is taken from the first force";
    EXPECT_EQ(list.points, 0) << "no points attribute";
    EXPECT_FALSE(list.notes.has_value());
    EXPECT_FALSE(list.frozenAt.has_value());
    ASSERT_EQ(list.costLimits.size(), 1u);
    EXPECT_EQ(list.costLimits[0].value, u"2000");

    ASSERT_EQ(list.forces().size(), 1u);
    const ForcePtr force = list.forces()[0];
    EXPECT_EQ(force->catalogueId, u"e0af-67df-9d63-8fb7");
    EXPECT_EQ(force->catalogueRevision, u"213");
    EXPECT_EQ(force->categories.size(), 2u) << "force categories are read";
    ASSERT_EQ(force->selections.size(), 4u);

    // The selections keep the fixture's order, so index 2 is always the same pick.
    const SelectionPtr captain = force->selections[2];
    EXPECT_EQ(captain->entryId, u"91e3-a419-8c58-98f5::6c10-5b51-5bc0-8d2c");
    EXPECT_EQ(captain->type, u"model");
    // Missing attributes become empty strings or empty optionals, depending on the field.
    EXPECT_EQ(captain->entryGroupId, u"");
    EXPECT_EQ(captain->notes, u"");
    EXPECT_FALSE(captain->associatedTo.has_value());
    EXPECT_EQ(captain->categories->size(), 4u);
    EXPECT_TRUE((*captain->categories)[0].primary);

    const SelectionPtr squad = force->selections[3];
    ASSERT_EQ(squad->selections->size(), 2u) << "the points override pick is dropped";
    EXPECT_EQ((*squad->rules)[0]->description(),
              u"At the start of your Command phase, select one unit & <re-roll> hits.");
    // Goes two levels down: the squad's first child, then that child's first child.
    const SelectionPtr rifle = (*(*squad->selections)[0]->selections)[0];
    EXPECT_EQ(rifle->entryGroupId, u"e371-90b3-5640-949::bcb6-f6d1-cfc6-f4f3");
    const auto &profile = *(*rifle->profiles)[0];
    EXPECT_EQ(profile.typeName, u"Ranged Weapons");
    ASSERT_EQ(profile.characteristics.size(), 7u);
    EXPECT_EQ(profile.characteristics[0].value, u"24\"");
    // The number attribute is read as an int.
    EXPECT_EQ((*squad->selections)[1]->number, 4);
    const auto &gladius = (*force->selections[1]->selections)[0];
    ASSERT_EQ(gladius->costs->size(), 2u);
    // Costs other than points are kept too, in document order.
    EXPECT_EQ((*gladius->costs)[0]->name, u"pl");
    EXPECT_EQ((*gladius->rules)[0]->description(),
              u"At the start of your Command phase, you can select one of the Combat Doctrines."
              u"\n\nDEVASTATOR DOCTRINE \nThis unit is eligible to shoot in a turn in which it "
              u"Advanced.");
}

// Every node of both trees, depth first.
void forEachPair(const SelectionList &a, const SelectionList &b,
                 const std::function<void(const Selection &, const Selection &)> &visit)
{
    // An ASSERT inside this void helper only returns from the current call, so a size mismatch
    // stops this level while the caller's loop keeps going.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        visit(*a[i], *b[i]);
        // A node without a child list is treated as having an empty one, so a missing list and an
        // empty list compare equal.
        forEachPair(a[i]->selections.value_or(SelectionList{}),
                    b[i]->selections.value_or(SelectionList{}), visit);
    }
}

TEST(ArmyListParser, SpaceMarinesRosterRoundTripKeepsIdsNumbersCostsAndCategories)
{
    const ArmyList original = ArmyListParser::parseArmyList(
        readFixture(QStringLiteral("space_marines_battlescribe.ros.xml")));
    // Reparses the writer's output, so the check covers both directions on real data.
    const ArmyList reread = ArmyListParser::parseArmyList(ArmyListParser::generateXml(original));
    EXPECT_EQ(reread.id, original.id);
    EXPECT_EQ(reread.catalogue, original.catalogue);
    EXPECT_EQ(reread.costLimits, original.costLimits);
    ASSERT_EQ(reread.forces().size(), 1u);
    // Counting visited nodes catches a tree that was shortened, which pairwise checks alone would
    // miss because they only compare what both sides have.
    int nodes = 0;
    forEachPair(original.forces()[0]->selections, reread.forces()[0]->selections,
                [&nodes](const Selection &a, const Selection &b) {
                    ++nodes;
                    SCOPED_TRACE(a.id.toStdString());
                    EXPECT_EQ(b.id, a.id);
                    EXPECT_EQ(b.name, a.name);
                    EXPECT_EQ(b.entryId, a.entryId);
                    EXPECT_EQ(b.entryGroupId, a.entryGroupId);
                    EXPECT_EQ(b.number, a.number);
                    EXPECT_EQ(b.type, a.type);
                    // This ASSERT leaves only the lambda for the current node; the walk goes on
                    // with the next one.
                    ASSERT_EQ(b.costs->size(), a.costs->size());
                    for (std::size_t i = 0; i < a.costs->size(); ++i) {
                        EXPECT_EQ((*b.costs)[i]->name, (*a.costs)[i]->name);
                        EXPECT_EQ((*b.costs)[i]->typeId, (*a.costs)[i]->typeId);
                        EXPECT_EQ((*b.costs)[i]->value, (*a.costs)[i]->value);
                    }
                    ASSERT_EQ(b.categories->size(), a.categories->size());
                    for (std::size_t i = 0; i < a.categories->size(); ++i) {
                        EXPECT_EQ((*b.categories)[i].id, (*a.categories)[i].id);
                        EXPECT_EQ((*b.categories)[i].entryId, (*a.categories)[i].entryId);
                        EXPECT_EQ((*b.categories)[i].name, (*a.categories)[i].name);
                        EXPECT_EQ((*b.categories)[i].primary, (*a.categories)[i].primary);
                    }
                    ASSERT_EQ(b.profiles->size(), a.profiles->size());
                    ASSERT_EQ(b.rules->size(), a.rules->size());
                });
    // 12 is the number of selections in the fixture's tree, the same count collectLeafIds finds.
    EXPECT_EQ(nodes, 12);
}

TEST(ArmyListParser, Errors)
{
    // Unclosed elements must throw FormatError.
    EXPECT_THROW((void)ArmyListParser::parseArmyList(QStringLiteral("<roster><forces>")),
                 FormatError);
    // A number attribute that is not a number throws, unlike the list-level points below, which
    // fall back to 0.
    const QString badNumber = QStringLiteral(
        R"(<roster><forces><force><selections><selection name="x" number="two"/></selections></force></forces></roster>)");
    EXPECT_THROW((void)ArmyListParser::parseArmyList(badNumber), FormatError);
    // parseMetadataOnly rejects a root not named roster, while the next test shows parseArmyList
    // accepting any root name.
    EXPECT_THROW((void)ArmyListParser::parseMetadataOnly(QStringLiteral("<list/>")), FormatError);
    EXPECT_THROW((void)ArmyListParser::parseMetadataOnly(QStringLiteral("not xml")), FormatError);
}

TEST(ArmyListParser, DefaultsForMissingAndMalformedNumbers)
{
    const ArmyList list = ArmyListParser::parseArmyList(QStringLiteral(
        R"(<anything points="12.5"><forces><force><selections><selection name="x"/><selection name="Override points limit"/></selections></force></forces></anything>)"));
    EXPECT_EQ(list.points, 0);
    ASSERT_EQ(list.forces()[0]->selections.size(), 1u);
    EXPECT_EQ(list.forces()[0]->selections[0]->number, 1);
    EXPECT_FALSE(list.disposition.has_value());
    const ArmyList empty =
        ArmyListParser::parseArmyList(QStringLiteral(R"(<roster disposition="" frozenAt=""/>)"));
    EXPECT_EQ(empty.disposition, u"");
    EXPECT_EQ(empty.frozenAt, u"");
    EXPECT_FALSE(empty.isFrozen());
}

TEST(ArmyListParser, MetadataOnly)
{
    ScopedServices services;
    test::FakeListRulesServices::install();
    const ArmyListMetadata row = ArmyListParser::parseMetadataOnly(
        readFixture(QStringLiteral("space_marines_battlescribe.ros.xml")));
    EXPECT_EQ(row.id, u"b1a9-77c2-4e1d-8f0a");
    EXPECT_EQ(row.catalogue, u"") << "not completed from the forces";
    EXPECT_EQ(row.detachment, u"Gladius Task Force") << "derived from the forces";
    // pointsLimit takes the value of the fixture's single cost limit.
    EXPECT_EQ(row.pointsLimit, 2000);
    EXPECT_FALSE(row.detachments.has_value());
    EXPECT_FALSE(row.forceName.has_value());
    EXPECT_FALSE(row.lastModified.has_value());

    const ArmyListMetadata plain = ArmyListParser::parseMetadataOnly(QStringLiteral(
        R"(<?xml version="1.0"?><roster id="a" points="1995" detachment="Ironstorm" frozenAt="2026-01-01T00:00:00Z"/>)"));
    EXPECT_EQ(plain.points, 1995);
    EXPECT_EQ(plain.detachment, u"Ironstorm");
    EXPECT_TRUE(plain.isFrozen());
    EXPECT_FALSE(plain.pointsLimit.has_value());
}

} // namespace
} // namespace kestrine

namespace kestrine {
namespace {

// Reads from the tenth-edition shared data rather than the roster fixtures; a missing file is
// handled the same way, without stopping the test.
QString readShared(const char *name)
{
    QFile file(QStringLiteral(KESTRINE_SHARED_DATA_DIR "/wh40k-10e/") + QString::fromUtf8(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

// Keeps only the last "::" section of each entryId, the selection's own entry, and recurses depth
// first into its children.
void collectLeafIds(const SelectionList &selections, QStringList &ids)
{
    for (const auto &selection : selections) {
        ids.append(selection->entryId.section(QStringLiteral("::"), -1));
        collectLeafIds(selection->selections.value_or(SelectionList{}), ids);
    }
}

// The fixture's picks are entries of the real game data, not made-up ids.
TEST(ArmyListParser, SpaceMarinesFixtureUsesRealEntries)
{
    // Joining the catalogue and game system text lets a single contains call search both files.
    const QString data =
        readShared("Imperium - Space Marines.cat") + readShared("Warhammer 40,000.gst");
    const ArmyList list = ArmyListParser::parseArmyList(
        readFixture(QStringLiteral("space_marines_battlescribe.ros.xml")));
    QStringList ids;
    collectLeafIds(list.forces()[0]->selections, ids);
    // 12 matches the node count of the round-trip test.
    ASSERT_EQ(ids.size(), 12);
    for (const QString &id : ids)
        EXPECT_TRUE(data.contains(QStringLiteral("id=\"%1\"").arg(id))) << id.toStdString();
}

} // namespace
} // namespace kestrine
