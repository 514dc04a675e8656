/*
 * Tests ListingSource and BsdataR2Service, which install a system from a JSON listing of files
 * served by a site. Each listing entry gives the path of the installed file and a url, which is
 * resolved against the listing's location or used as given when absolute. ListingSourceTest points
 * the quorvane main source at a FakeHttpServer and runs downloads inside a temporary data dir. It
 * checks the files installed under BSData/quorvane_main and the stored version, and that refused
 * or failed downloads leave the live directory as it was. R2SentinelTest covers parsing of "r2:"
 * links and system directory names.
 */
#include "data_updates/listing_source.h"

#include "foundation/errors.h"
#include "support/test_files.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;
using namespace Qt::StringLiterals;

namespace {

class ListingSourceTest : public ::testing::Test
{
protected:
    TempDataDir dataDir;
    FakeHttpServer site;
    ListingSource source;

    // siteBase points at the fake server; the listing is then fetched from
    // /data/kestrine/v1/listing.json below it.
    void SetUp() override
    {
        ListingSettings settings;
        settings.siteBase = site.baseUrl().toString();
        source = ListingSource::forSystem(u"quorvane"_s, u"main"_s, settings);
    }

    QString live() const { return dataDir.filePath(u"BSData/quorvane_main"_s); }

    QString failure(QCoro::Task<> task)
    {
        try {
            runTask(std::move(task));
        } catch (const std::exception &error) {
            return errorText(error);
        }
        return {};
    }
};

TEST_F(ListingSourceTest, InstallsTheListingAndFindsItUnchangedLater)
{
    // The test expects paths to be cleaned: "dir/../../qv.gst" lands as dir/qv.gst and a colon
    // becomes an underscore. The absolute path, the empty path and the non-object entry 5 install
    // nothing, and the relative url resolves against the listing's directory.
    site.on("/data/kestrine/v1/listing.json",
            FakeResponse::json(Json{{"version", 12},
                                    {"files", Json::array({Json{{"path", "dir/../../qv.gst"}, {"url", "files/qv.gst"}},
                                                           Json{{"path", "/etc/passwd"}, {"url", "files/qv.gst"}},
                                                           Json{{"path", "units/a:b.cat"}, {"url", site.baseUrl().toString().toStdString() + "/a.cat"}},
                                                           Json{{"path", ""}, {"url", "x"}}, 5})}}));
    site.on("/data/kestrine/v1/files/qv.gst", FakeResponse::text("gst"));
    site.on("/a.cat", FakeResponse::text("cat"));
    EXPECT_EQ(failure(BsdataR2Service::download({}, source, u"quorvane_main"_s)), QString());
    // .r2version records the listing version, 12, which localVersion reads back.
    EXPECT_EQ(filesBelow(live()), (QStringList{u".r2version"_s, u"dir/qv.gst"_s, u"units/a_b.cat"_s}));
    EXPECT_EQ(runTask(BsdataR2Service::localVersion(u"quorvane_main"_s)), u"12"_s);
    EXPECT_EQ(runTask(BsdataR2Service::downloadedR2Systems()), QStringList{u"quorvane_main"_s});
    // Checking again against the same version reports no update.
    EXPECT_FALSE(runTask(BsdataR2Service::checkForUpdate({}, source, u"quorvane_main"_s)));
}

TEST_F(ListingSourceTest, UnpublishedAndUnservedListingsChangeNothing)
{
    // An empty version means the listing is unpublished: no update is reported and the download
    // fails with a message naming the system.
    site.on("/data/kestrine/v1/listing.json", FakeResponse::json(Json{{"version", ""}, {"files", Json::array()}}));
    EXPECT_FALSE(runTask(BsdataR2Service::checkForUpdate({}, source, u"quorvane_main"_s)));
    EXPECT_EQ(failure(BsdataR2Service::download({}, source, u"quorvane_main"_s)),
              u"BSData repo \"quorvane_main\" is not published yet"_s);
    // The stage branch is refused without a development build, and an unknown system has an
    // unavailable reason; none of these create the live directory.
    const ListingSource stage = ListingSource::forSystem(u"quorvane"_s, u"stage"_s);
    EXPECT_EQ(failure(BsdataR2Service::download({}, stage, u"quorvane_stage"_s)),
              u"Quorvane stage data needs a development build"_s);
    EXPECT_TRUE(ListingSource::forSystem(u"other"_s, u"main"_s).unavailableReason);
    EXPECT_FALSE(QFileInfo::exists(live()));
}

TEST_F(ListingSourceTest, AFailedFileLeavesTheLiveDataAlone)
{
    QDir().mkpath(live());
    QFile old(live() + u"/.r2version"_s);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("1");
    old.close();
    QDir().mkpath(dataDir.filePath(u"BSData/other_main_temp"_s));
    QFile(dataDir.filePath(u"BSData/other_main_temp/.r2version"_s)).open(QIODevice::WriteOnly);
    site.on("/data/kestrine/v1/listing.json",
            FakeResponse::json(Json{{"version", "2"}, {"files", Json::array({Json{{"path", "a.gst"}, {"url", "missing"}}})}}));
    // The listing offers version 2, but its only file cannot be fetched, so no update is reported
    // and the local version stays 1.
    EXPECT_FALSE(runTask(BsdataR2Service::checkForUpdate({}, source, u"quorvane_main"_s)));
    EXPECT_EQ(runTask(BsdataR2Service::localVersion(u"quorvane_main"_s)), u"1"_s);
    // The staging directory other_main_temp has a version file of its own but is not listed as a
    // downloaded system.
    EXPECT_EQ(runTask(BsdataR2Service::downloadedR2Systems()), QStringList{u"quorvane_main"_s});
}

TEST(R2SentinelTest, ParsesLinksAndDirectoryNames)
{
    // Surrounding spaces are trimmed and the branch defaults to main; a third part is the branch,
    // and an empty name or empty branch is rejected. fromSystemDir splits at the first underscore,
    // so "a_b_c" has branch "b_c", and a name without an underscore gets main.
    EXPECT_EQ(R2Sentinel::tryParse(u" r2:quorvane "_s)->systemDir(), u"quorvane_main"_s);
    EXPECT_EQ(R2Sentinel::tryParse(u"r2:quorvane:stage"_s)->branch, u"stage"_s);
    EXPECT_FALSE(R2Sentinel::tryParse(u"r2:"_s));
    EXPECT_FALSE(R2Sentinel::tryParse(u"r2:q:"_s));
    EXPECT_EQ(R2Sentinel::fromSystemDir(u"a_b_c"_s).branch, u"b_c"_s);
    EXPECT_EQ(R2Sentinel::fromSystemDir(u"solo"_s).branch, u"main"_s);
}

} // namespace
