/*
 * Tests the export encoders around a list: RosterJson's key order and number typing, its shape for
 * an empty list, file name sanitizing, the base64 gzip payload for list tools, and the
 * single-entry zip of a .ros roster. Each result is checked by an independent reader. The JSON is
 * compared as exact compact text, the gzip payload is inflated with zlib and its CRC and length
 * trailer are checked, and the zip is read back with libarchive and round-tripped through the XML
 * parser.
 */
#include "export_fixture.h"

#include "export/list_tool_payload.h"
#include "export/roster_archive.h"
#include "export/roster_json.h"

#include "gamedata/roster_xml.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// Makes an entry group carrying only an id and a name, for the group tree handed to
// RosterJson::build.
std::shared_ptr<SelectionEntryGroup> group(const QString &id, const QString &name)
{
    auto g = std::make_shared<SelectionEntryGroup>();
    g->id = id;
    g->name = name;
    return g;
}

TEST(RosterJson, KeysKeepTheSchemaOrderAndNumbersTheirKind)
{
    ArmyList::Fields fields;
    fields.id = QStringLiteral("l1");
    fields.name = QStringLiteral("Named");
    fields.battleScribeVersion = QStringLiteral("2.03");
    fields.gameSystemId = QStringLiteral("wh40k-11e_main");
    fields.gameSystemName = QStringLiteral("WH");
    fields.gameSystemRevision = QStringLiteral("118");
    fields.points = 95;
    fields.costLimits = {CostLimit{QStringLiteral("pts-type"), QStringLiteral("pts"), QStringLiteral("2000.0")}};
    Pick unit{QStringLiteral("Unit"), QStringLiteral("unit"), 1, QStringLiteral("1.5"), {QStringLiteral("Infantry")}};
    Pick grouped{QStringLiteral("Gun"), QStringLiteral("upgrade"), 2, QStringLiteral("15")};
    // The part after "::" is looked up among the nested groups, finding g2 inside g1, so the JSON
    // gets "from":"group" and "group":"Weapons".
    grouped.entryGroupId = QStringLiteral("unknown::g2");
    // "-" is not a number, so its value stays a string, while "1.5" becomes 1.5, "15" becomes 15,
    // "2000.0" keeps its decimal point, and the version "2.03" and the revision "118" become
    // numbers.
    Pick dashed{QStringLiteral("Odd"), QStringLiteral("upgrade"), 1, QStringLiteral("-")};
    // An id that matches no group still yields "from":"group", but no group name.
    dashed.entryGroupId = QStringLiteral("nobody");
    unit.children = {grouped, dashed};
    const ArmyListPtr list = listOf(std::move(fields), QStringLiteral("force-entry"), {unit});
    auto &selection = *list->forces().front()->selections.front();
    // An explicit false is written as "hidden":false, which comes last among the unit's keys.
    selection.hidden = false;
    auto outer = group(QStringLiteral("g1"), QStringLiteral("Outer"));
    outer->selectionEntryGroups = SharedList<SelectionEntryGroup>{group(QStringLiteral("g2"), QStringLiteral("Weapons"))};

    const Json json = RosterJson::build(*list, {outer});
    // The expected text has its empty catalogueName pair removed, so the force carries no
    // catalogueName key when the catalogue is empty.
    EXPECT_EQ(dumpCompact(json),
              QStringLiteral(
                  R"({"roster":{"name":"Named","costs":[{"name":"pts","typeId":"pts-type","value":95}],)"
                  R"("costLimits":[{"name":"pts","typeId":"pts-type","value":2000.0}],)"
                  R"("forces":[{"id":"force-entry","name":"Army Roster","entryId":"force-entry","selections":[)"
                  R"({"id":"Unit-id","name":"Unit","entryId":"e-Unit","number":1,"from":"entry","type":"unit",)"
                  R"("categories":[{"id":"c-Infantry","entryId":"c-Infantry","name":"Infantry","primary":true}],)"
                  R"("selections":[{"id":"Gun-id","name":"Gun","entryId":"e-Gun","number":2,"entryGroupId":"unknown::g2",)"
                  R"("from":"group","group":"Weapons","type":"upgrade","costs":[{"name":"pts","typeId":"pts-type","value":15}]},)"
                  R"({"id":"Odd-id","name":"Odd","entryId":"e-Odd","number":1,"entryGroupId":"nobody","from":"group",)"
                  R"("type":"upgrade","costs":[{"name":"pts","typeId":"pts-type","value":"-"}]}],)"
                  R"("costs":[{"name":"pts","typeId":"pts-type","value":1.5}],"hidden":false}],)"
                  R"("catalogueName":""}]},)"
                  R"("id":"l1","name":"Named","battleScribeVersion":2.03,"generatedBy":"Kestrine",)"
                  R"("gameSystemId":"wh40k-11e_main","gameSystemName":"WH","gameSystemRevision":118,)"
                  R"("xmlns":"http://www.battlescribe.net/schema/rosterSchema"})")
                  .remove(QStringLiteral(R"(,"catalogueName":"")")));
}

TEST(RosterJson, AnEmptyListHasNoForcesNoLimitsAndAnEmptyCostType)
{
    ArmyList::Fields fields;
    fields.name = QStringLiteral("Empty");
    const Json json = RosterJson::build(ArmyList(std::move(fields)), {});
    // With nothing set, costs still hold one "pts" entry with an empty typeId and value 0, and
    // costLimits and battleScribeVersion are left out.
    EXPECT_EQ(dumpCompact(json["roster"]),
              QStringLiteral(R"({"name":"Empty","costs":[{"name":"pts","typeId":"","value":0}],"forces":[]})"));
    EXPECT_FALSE(json.contains("battleScribeVersion"));
}

TEST(RosterJson, FileNamesLoseEveryPathAndShellCharacter)
{
    EXPECT_EQ(sanitizeFilename(QStringLiteral("My list/2: a*b?\"c<d>e|f\\g")),
              QStringLiteral("My_list_2__a_b__c_d_e_f_g").replace(u' ', u'_'));
}

QByteArray gunzip(const QByteArray &member)
{
    z_stream stream{};
    // Window bits of 16 + 15 make zlib expect a gzip header and trailer around a 32 KiB deflate
    // window.
    inflateInit2(&stream, 16 + 15);
    // 1 MiB of output is more than the largest text here, 300 short lines, so a single inflate
    // call can finish.
    QByteArray out(1 << 20, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(member.constData()));
    stream.avail_in = uInt(member.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    // Z_FINISH with all input and output space given must end the stream in one call, which the
    // check of Z_STREAM_END below confirms.
    const int status = inflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    inflateEnd(&stream);
    EXPECT_EQ(status, Z_STREAM_END);
    return out;
}

TEST(ListToolPayload, DecodesWithStandardToolsBackToTheExactText)
{
    // The second text repeats non-ASCII characters 300 times, giving multi-byte UTF-8 and enough
    // length to compress.
    for (const QString &text : {QStringLiteral("a"), QStringLiteral("Überläufer • 5x Gauss\n") .repeated(300)}) {
        const QString encoded = ListToolPayload::encode(text);
        // Every payload starts with the same base64 prefix, so the header bytes before the deflate
        // data do not change with the text.
        EXPECT_TRUE(encoded.startsWith(QStringLiteral("H4sIAAAAAAAAA")));
        const QByteArray member = QByteArray::fromBase64(encoded.toLatin1());
        EXPECT_EQ(QString::fromUtf8(gunzip(member)), text);
        const QByteArray bytes = text.toUtf8();
        // Reads a little-endian 32-bit value; a gzip trailer holds the CRC-32 and then the input
        // length modulo 2^32 in its last eight bytes.
        const auto le = [&member](qsizetype at) {
            return quint32(quint8(member[at])) | quint32(quint8(member[at + 1])) << 8
                | quint32(quint8(member[at + 2])) << 16 | quint32(quint8(member[at + 3])) << 24;
        };
        EXPECT_EQ(le(member.size() - 8), quint32(::crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size()))));
        EXPECT_EQ(le(member.size() - 4), quint32(bytes.size()));
    }
    // Empty text yields an empty string rather than a gzip of nothing.
    EXPECT_TRUE(ListToolPayload::encode(QString()).isEmpty());
}

TEST(RosterArchive, HoldsOneDeflatedRosEntryThatReadsBackAsTheList)
{
    const QString xml = ArmyListParser::generateXml(*necronsList());
    const QByteArray zip = zipSingleEntry(QStringLiteral("Dynasty.ros"), xml.toUtf8());
    archive *reader = archive_read_new();
    archive_read_support_format_zip(reader);
    ASSERT_EQ(archive_read_open_memory(reader, zip.constData(), size_t(zip.size())), ARCHIVE_OK);
    archive_entry *entry = nullptr;
    QStringList names;
    QByteArray contents;
    // Every entry is read and its data concatenated, so an extra entry would show up in names and
    // in contents.
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        names << QString::fromUtf8(archive_entry_pathname(entry));
        char buffer[8192];
        la_ssize_t n = 0;
        while ((n = archive_read_data(reader, buffer, sizeof buffer)) > 0)
            contents.append(buffer, qsizetype(n));
    }
    archive_read_free(reader);
    EXPECT_EQ(names, QStringList{QStringLiteral("Dynasty.ros")});
    // Parsing the unzipped XML and generating it again must reproduce the original XML exactly.
    EXPECT_EQ(ArmyListParser::generateXml(ArmyListParser::parseArmyList(QString::fromUtf8(contents))), xml);
    // An output smaller than the XML shows the entry was deflated and not stored.
    EXPECT_LT(zip.size(), xml.toUtf8().size());
}

} // namespace
} // namespace kestrine::test
