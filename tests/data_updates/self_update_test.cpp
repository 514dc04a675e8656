/*
 * Tests the desktop self-update path against a local fake HTTP server. It covers reading the
 * published latest version, comparing version strings, streaming a download with progress, and
 * replacing a running AppImage after its digest is verified. The fixture points every
 * UpdateSettings address at the fake server. It also swaps UpdatePlatform's hooks for lambdas that
 * report the installed version and AppImage path and record restart and exit calls instead of
 * performing them. publish serves an asset plus release metadata whose asset list may or may not
 * carry the AppImage's sha256 digest. failureOf runs one update and returns the thrown
 * KestrineError message, or "no failure".
 */
#include "data_updates/desktop_self_updater.h"
#include "data_updates/update_service.h"

#include "foundation/errors.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"
#include "support/test_files.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;
using namespace Qt::StringLiterals;

namespace {

// The ELF magic bytes followed by 3000 filler bytes. An HTML body without that prefix is expected
// to be refused as not an AppImage.
const QByteArray kNewProgram = QByteArray("\x7F" "ELF", 4) + QByteArray(3000, 'n');

// Gives a lowercase hex digest, the same form used after "sha256:" in the release metadata and in
// the checksum asset.
std::string sha256Of(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

class SelfUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // All addresses share the server's base URL, so routes registered with server.on match the
        // paths the service builds, such as /download/v1.5.0/….
        settings.latestVersionUrl = QUrl(server.baseUrl().toString() + u"/latest-version.txt"_s);
        settings.releaseDownloadBase = server.baseUrl().toString() + u"/download"_s;
        settings.apiBase = server.baseUrl().toString();
        settings.releaseRepository = u"me/app"_s;
        // Each lambda reads a member at call time, so a test can change installed, appImage or
        // startSucceeds after SetUp and the service sees the new value.
        platform.installedVersion = [this] { return installed; };
        platform.appImagePath = [this]() -> std::optional<QString> { return appImage; };
        platform.startDetached = [this](const QString &program) {
            started.append(program);
            return startSucceeds;
        };
        platform.exit = [this](int code) { exitCodes.append(code); };
        // Seeded with "old program" so tests can tell whether the file was replaced.
        appImage = directory.filePath(u"Kestrine.AppImage"_s);
        writeFileBytes(*appImage, "old program");
    }

    void publish(const QByteArray &asset, const std::optional<std::string> &digest)
    {
        server.on("/download/v1.5.0/kestrine-x86_64.AppImage", FakeResponse::text(asset));
        // The zsync asset always carries a digest of unrelated content, so the service must pick
        // the digest by exact asset name.
        Json assets = Json::array({Json{{"name", "kestrine-x86_64.AppImage.zsync"}, {"digest", "sha256:" + sha256Of("z")}}});
        // Without a digest, the service has to fall back to the .sha256 asset or refuse the
        // update.
        if (digest)
            assets.push_back(Json{{"name", "kestrine-x86_64.AppImage"}, {"digest", *digest}});
        server.on("/repos/me/app/releases/tags/v1.5.0", FakeResponse::json(Json{{"assets", assets}}));
    }

    QString failureOf(const QString &version)
    {
        try {
            runTask(UpdateService(settings, platform).startLinuxUpdate(version, {}));
        } catch (const KestrineError &error) {
            return error.message();
        }
        return u"no failure"_s;
    }

    FakeHttpServer server;
    QTemporaryDir directory;
    UpdateSettings settings;
    UpdatePlatform platform;
    QString installed = u"1.4.2"_s;
    std::optional<QString> appImage;
    bool startSucceeds = true;
    QStringList started;
    QList<int> exitCodes;
};

TEST(UpdateVersionTest, VersionsCompareByNumberedParts)
{
    struct Case
    {
        const char16_t *latest;
        const char16_t *current;
        bool newer;
    };
    for (const Case &c : {Case{u"1.4.2.1", u"1.4.2", true}, Case{u"1.4.2.0", u"1.4.2", false}, Case{u"1.4.2", u"1.4.2", false},
                          Case{u"1.4.10", u"1.4.9.3", true}, Case{u"1.5.0+7", u"1.5.0", false}, Case{u"1.0-beta.1", u"1.0.0", true},
                          Case{u"1.0-beta", u"1.0", false}, Case{u"", u"0.0.1", false}})
        EXPECT_EQ(UpdateService::isNewerVersion(QString::fromUtf16(c.latest), QString::fromUtf16(c.current)), c.newer)
            << QString::fromUtf16(c.latest).toStdString() << " vs " << QString::fromUtf16(c.current).toStdString();
    // A three-part version is padded to four parts with .0; a two-part version is left as it is.
    EXPECT_EQ(UpdateService::normalizeInstalledVersion(u"1.4.2"_s), u"1.4.2.0"_s);
    EXPECT_EQ(UpdateService::normalizeInstalledVersion(u"1.4"_s), u"1.4"_s);
}

TEST_F(SelfUpdateTest, CheckReadsThePublishedVersion)
{
    // Surrounding whitespace and the newline are trimmed; the installed 1.4.2 is reported in its
    // padded form.
    server.on("/latest-version.txt", FakeResponse::text(" 1.4.2.1\n"));
    UpdateCheckResult result = runTask(UpdateService(settings, platform).checkForUpdates());
    EXPECT_EQ(result.currentVersion, u"1.4.2.0"_s);
    EXPECT_EQ(result.latestVersion, u"1.4.2.1"_s);
    EXPECT_TRUE(result.updateAvailable);

    // On a 404 the current version is still reported, but latest is empty and no update is
    // offered.
    server.on("/latest-version.txt", FakeResponse::error(404));
    result = runTask(UpdateService(settings, platform).checkForUpdates());
    EXPECT_EQ(result.currentVersion, u"1.4.2.0"_s);
    EXPECT_TRUE(result.latestVersion.isEmpty());
    EXPECT_FALSE(result.updateAvailable);

    // For bodies that are not a plain version (path characters, invalid UTF-8 bytes), both version
    // fields come back empty.
    for (const QByteArray &body : {QByteArray("9.9/../../evil"), QByteArray("\xff\xfe 9.0")}) {
        server.on("/latest-version.txt", FakeResponse::text(body));
        result = runTask(UpdateService(settings, platform).checkForUpdates());
        EXPECT_TRUE(result.currentVersion.isEmpty() && result.latestVersion.isEmpty());
        EXPECT_FALSE(result.updateAvailable);
    }
}

TEST_F(SelfUpdateTest, DownloadReportsWholePercentsAndRefusesAShortBody)
{
    // 250,000 bytes is large enough for the download to report many intermediate fractions.
    server.on("/big", FakeResponse::text(QByteArray(250'000, 'b')));
    QList<std::optional<double>> fractions;
    const auto record = [&fractions](std::optional<double> fraction) { fractions.append(fraction); };
    const QString file = directory.filePath(u"big"_s);
    runTask(DesktopSelfUpdater::download(QUrl(server.baseUrl().toString() + u"/big"_s), file, record));
    EXPECT_EQ(QFileInfo(file).size(), 250'000);
    ASSERT_GE(fractions.size(), 2);
    EXPECT_EQ(fractions.first(), 0.0);
    EXPECT_EQ(fractions.last(), 1.0);
    // At most 102 reports in total, from 0.0 through 1.0.
    EXPECT_LE(fractions.size(), 102);
    // Each report must be a strictly higher whole percent than the one before, so no two reports
    // share a percent.
    for (qsizetype i = 1; i < fractions.size(); ++i)
        EXPECT_GT(int(*fractions[i] * 100), int(*fractions[i - 1] * 100));

    // The header promises 2000 bytes but only 1000 arrive.
    server.on("/short", FakeResponse::text(QByteArray(1000, 's')).withHeader("Content-Length", "2000"));
    try {
        runTask(DesktopSelfUpdater::download(QUrl(server.baseUrl().toString() + u"/short"_s), file, {}));
        ADD_FAILURE() << "a short body was accepted";
    } catch (const IoError &error) {
        EXPECT_TRUE(error.message().startsWith(u"Download incomplete (1000 of 2000 bytes)")) << error.message().toStdString();
    }
    // The partly written target file is removed after the incomplete download.
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(SelfUpdateTest, VerifiedReleaseReplacesTheAppImageAndRestartsIt)
{
    publish(kNewProgram, "sha256:" + sha256Of(kNewProgram));
    QStringList steps;
    // Collapses repeated messages so steps records each phase once, in order.
    const auto progress = [&steps](const QString &message, std::optional<double>) {
        if (steps.isEmpty() || steps.last() != message)
            steps.append(message);
    };
    runTask(UpdateService(settings, platform).startLinuxUpdate(u"1.5.0"_s, progress));
    EXPECT_EQ(readFileBytes(*appImage), kNewProgram);
    // The replacement gets the executable permission, and the .new staging file is gone
    // afterwards.
    EXPECT_TRUE(QFileInfo(*appImage).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(*appImage + u".new"_s));
    EXPECT_EQ(steps, (QStringList{u"Downloading update..."_s, u"Installing update..."_s}));
    // The restart launches the AppImage path itself, then exit is called with code 0.
    EXPECT_EQ(started, QStringList{*appImage});
    EXPECT_EQ(exitCodes, QList<int>{0});
}

TEST_F(SelfUpdateTest, DigestMayComeFromTheChecksumAsset)
{
    publish(kNewProgram, std::nullopt);
    // sha256sum-style line: hex digest, two spaces, file name.
    server.on("/download/v1.5.0/kestrine-x86_64.AppImage.sha256",
              FakeResponse::text(QByteArray::fromStdString(sha256Of(kNewProgram)) + "  kestrine-x86_64.AppImage\n"));
    EXPECT_EQ(failureOf(u"1.5.0"_s), u"no failure"_s);
    EXPECT_EQ(readFileBytes(*appImage), kNewProgram);
}

TEST_F(SelfUpdateTest, RefusedUpdatesLeaveTheRunningAppImageAlone)
{
    const QByteArray page = "<html>rate limited</html>";
    // The digest matches the page, so this refusal comes from the content check rather than digest
    // verification.
    publish(page, "sha256:" + sha256Of(page));
    EXPECT_EQ(failureOf(u"1.5.0"_s), u"Downloaded file is not an AppImage");

    publish(kNewProgram, "sha256:" + sha256Of("something else"));
    EXPECT_EQ(failureOf(u"1.5.0"_s), u"Update could not be verified");
    // No digest in the metadata and no checksum asset served, so the update cannot be verified.
    publish(kNewProgram, std::nullopt);
    EXPECT_EQ(failureOf(u"1.5.0"_s), u"Update could not be verified");
    // A version containing path segments is refused with the same message.
    EXPECT_EQ(failureOf(u"1.5.0/../../x"_s), u"Update could not be verified");

    EXPECT_EQ(readFileBytes(*appImage), "old program");
    EXPECT_FALSE(QFileInfo::exists(*appImage + u".new"_s));
    EXPECT_TRUE(started.isEmpty());

    // With no AppImage path the update fails before making any request, so the request count must
    // stay the same.
    const qsizetype requests = server.requests().size();
    appImage.reset();
    EXPECT_EQ(failureOf(u"1.5.0"_s), u"Could not find original AppImage path. Make sure you are running the AppImage directly.");
    EXPECT_EQ(server.requests().size(), requests);
}

TEST_F(SelfUpdateTest, AFailedRestartAsksForARestartInsteadOfQuitting)
{
    publish(kNewProgram, "sha256:" + sha256Of(kNewProgram));
    // Even when the restart cannot start, the new file is already installed, exit is not called,
    // and the error asks for a manual restart.
    startSucceeds = false;
    EXPECT_EQ(failureOf(u"1.5.0"_s), u"Update installed; please restart Kestrine");
    EXPECT_EQ(readFileBytes(*appImage), kNewProgram);
    EXPECT_TRUE(exitCodes.isEmpty());
}

} // namespace
