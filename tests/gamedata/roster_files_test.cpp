/*
 * Tests the roster_files helpers. armyListPath maps a roster id to a file under a data directory
 * and gives a false result for ids that could leave the folder or hide in it. scanMetadata reads
 * the .xml files in a directory and splits them into usable rows and a list of invalid file names.
 */
#include "gamedata/roster_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrine {
namespace {

TEST(RosterFiles, PathsOnlyForSafeIds)
{
    EXPECT_EQ(roster_files::armyListPath(QStringLiteral("/data"), QStringLiteral("loyw3v28-k3-9a")),
              u"/data/army_lists/loyw3v28-k3-9a.xml");
    // Covers the empty id, parent steps, both path separators, a leading dot and a control
    // character.
    for (const char *id : {"", "..", "../x", "a/b", "a\\b", ".hidden", "a\nb"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(roster_files::armyListPath(QStringLiteral("/data"), QString::fromUtf8(id)));
    }
}

TEST(RosterFiles, ScanReadsRowsAndSetsInvalidFilesApart)
{
    QTemporaryDir dir;
    const auto write = [&dir](const char *name, const QByteArray &content) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    // Only a.xml is fully usable: b is not XML, c and d carry unsafe or empty ids, and e.txt is
    // skipped by extension, so it appears in neither list.
    write("a.xml", R"(<roster id="a" name="A" points="500"/>)");
    write("b.xml", "not xml");
    write("c.xml", R"(<roster id="../c" name="C"/>)");
    write("d.xml", R"(<roster id="" name="D"/>)");
    write("e.txt", "ignored");
    const auto scan = roster_files::scanMetadata(dir.path());
    ASSERT_EQ(scan.rows.size(), 1u);
    EXPECT_EQ(scan.rows[0].points, 500);
    EXPECT_TRUE(scan.rows[0].lastModified.has_value());
    // The invalid list holds bare file names, in alphabetical order here.
    EXPECT_EQ(scan.invalid, (QStringList{QStringLiteral("b.xml"), QStringLiteral("c.xml"),
                                         QStringLiteral("d.xml")}));
}

} // namespace
} // namespace kestrine
