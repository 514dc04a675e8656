/*
 * Tests LayoutImage, which parses layout manifest entries and matches them to a pair of
 * dispositions. It also tests LayoutImageService, which keeps a cache of layout pictures under
 * layouts11e in the data directory. A LayoutServer fake serves the listing, the manifest and the
 * pictures, and can fail, stall or list odd names. A refresh reads the listing, then fetches the
 * manifest and the pictures. It writes .layoutsversion only when every picture arrived; otherwise
 * it records the version and the remaining names in .layoutsversion.pending, and the next run
 * resumes from there.
 */
#include "reference/layout_image_service.h"

#include "foundation/json.h"
#include "reference_fixture.h"
#include "support/fake_http_server.h"
#include "support/started_task.h"

#include <QDir>
#include <QSet>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

TEST(LayoutImage, ManifestEntriesAndBaseNames)
{
    struct Case
    {
        const char *entry;
        std::optional<QStringList> expected; // id, base image, measurement image, letter, base name
    };
    // With no id, the base image doubles as id; an empty id stays empty; a numeric 7 becomes "7".
    // A missing or empty measurement image is derived by inserting -measurements before .png. The
    // letter is upper-cased, and the base name is the part before _layout_. Letter d, a .jpg or
    // upper-case .PNG extension, and an empty or missing base image give no layout.
    const Case cases[] = {
        {R"({"baseImage":"take_and_hold_purge_the_foe_layout_b.png"})",
         QStringList{u"take_and_hold_purge_the_foe_layout_b.png"_s, u"take_and_hold_purge_the_foe_layout_b.png"_s,
                     u"take_and_hold_purge_the_foe_layout_b-measurements.png"_s, u"B"_s,
                     u"take_and_hold_purge_the_foe"_s}},
        {R"({"id":"","baseImage":"a_b_layout_A.png","measurementImage":"own.png"})",
         QStringList{u""_s, u"a_b_layout_A.png"_s, u"own.png"_s, u"A"_s, u"a_b"_s}},
        {R"({"id":7,"baseImage":"a_b_layout_c.png","measurementImage":""})",
         QStringList{u"7"_s, u"a_b_layout_c.png"_s, u"a_b_layout_c-measurements.png"_s, u"C"_s, u"a_b"_s}},
        {R"({"baseImage":"a_b_layout_d.png"})", std::nullopt},
        {R"({"baseImage":"a_b_layout_a.jpg"})", std::nullopt},
        {R"({"baseImage":"a_b_layout_a.PNG"})", std::nullopt},
        {R"({"baseImage":""})", std::nullopt},
        {R"({"id":"x"})", std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<LayoutImage> layout = LayoutImage::fromManifestEntry(Json::parse(c.entry));
        // ASSERT ends the test before *c.expected could be read from an empty optional.
        ASSERT_EQ(layout.has_value(), c.expected.has_value()) << c.entry;
        if (layout) {
            EXPECT_EQ((QStringList{layout->id, layout->baseImage, layout->measurementImage, layout->letter, layout->baseName}),
                      *c.expected)
                << c.entry;
        }
    }
}

// Tokens are lower-cased, runs of other characters become one underscore, and the ends are
// trimmed, so "--Purge   the-Foe__" gives purge_the_foe.
TEST(LayoutImage, DispositionTokensMatchEitherOrderAndNeverEmpty)
{
    EXPECT_EQ(LayoutImage::dispositionToken(u"  Take and Hold!"_s), u"take_and_hold"_s);
    EXPECT_EQ(LayoutImage::dispositionToken(u"--Purge   the-Foe__"_s), u"purge_the_foe"_s);
    const LayoutImage layout = *LayoutImage::fromBaseImage(u"take_and_hold_purge_the_foe_layout_a.png"_s);
    // A layout matches when the two tokens, joined in either order, equal its base name. "!!"
    // tokenises to nothing, so the pair fails even though the second name alone spells the base
    // name. The same disposition given twice does not match either.
    const std::tuple<const char *, const char *, bool> cases[] = {
        {"Take and Hold", "Purge the Foe", true},
        {"Purge the Foe", "Take and Hold", true},
        {"Take and Hold", "", false},
        {"", "Purge the Foe", false},
        {"!!", "Take and Hold purge the foe", false},
        {"Take and Hold", "Take and Hold", false},
    };
    for (const auto &[a, b, matches] : cases)
        EXPECT_EQ(layout.matchesDispositions(QString::fromUtf8(a), QString::fromUtf8(b)), matches) << a << " / " << b;
}

// The maker's layout listing with its manifest and small pictures; pictures can fail, the
// published version can change, the listing can go silent or list names of its own choosing.
class LayoutServer
{
public:
    // Routes: the listing, the manifest at its exact path, and every other /layouts/ path as a
    // picture.
    LayoutServer()
    {
        server.on("/api/reference/layouts", [this](const RecordedRequest &) { return listing(); });
        server.on("/layouts/manifest.json", [this](const RecordedRequest &) { return FakeResponse::text(manifest); });
        server.onPrefix("/layouts/", [this](const RecordedRequest &request) {
            // mid(9) drops the nine characters of "/layouts/", leaving the file name used as the
            // key into failing and silentPictures.
            const QString name = QString::fromUtf8(request.path.mid(9));
            if (failing.contains(name))
                return FakeResponse::error(503);
            if (silentPictures.contains(name))
                return FakeResponse::neverAnswer();
            // Picture bodies name the file and the current version, so a cached file shows which
            // refresh wrote it.
            return FakeResponse::text((u"png:"_s + name + u":"_s + version).toUtf8());
        });
    }

    // Builds the listing body from the current fields at request time, so tests can change
    // version, names or manifestUrl between refreshes.
    FakeResponse listing() const
    {
        if (silentListing)
            return FakeResponse::neverAnswer();
        Json images = Json::array();
        for (const QString &name : names)
            images.push_back({{"name", name.toStdString()}, {"url", urlFor(name).toStdString()}});
        for (const auto &[name, url] : extraImages)
            images.push_back({{"name", name.toStdString()}, {"url", url.toStdString()}});
        Json body{{"version", version.toStdString()}, {"images", images}};
        // Clearing manifestUrl leaves the key out of the listing altogether.
        if (!manifestUrl.isEmpty())
            body["manifestUrl"] = manifestUrl.toStdString();
        return FakeResponse::json(body);
    }

    [[nodiscard]] QString urlFor(const QString &name) const
    {
        return server.baseUrl().toString() + u"/layouts/"_s + name;
    }
    // Counts the requests for one picture over the whole test, earlier refreshes included.
    [[nodiscard]] int picturesRequested(const QString &name) const
    {
        return server.requestCount("/layouts/" + name.toUtf8());
    }
    [[nodiscard]] int listings() const { return server.requestCount("/api/reference/layouts"); }

    FakeHttpServer server;
    QString version = u"v1"_s;
    QStringList names;
    QList<std::pair<QString, QString>> extraImages;
    // Initialised from server, which is declared above and so is constructed first.
    QString manifestUrl = server.baseUrl().toString() + u"/layouts/manifest.json"_s;
    QByteArray manifest;
    // Names answered with HTTP 503.
    QSet<QString> failing;
    // Names that get no answer at all, for the time-out test.
    QSet<QString> silentPictures;
    bool silentListing = false;
};

class LayoutImages : public ::testing::Test
{
protected:
    // Six layouts: two disposition pairs, with letters listed c, a, b so that sorting is visible.
    // names gains the base and the -measurements picture of each, twelve files in all.
    LayoutImages()
    {
        Json entries = Json::array();
        for (const char *pair : {"take_and_hold_purge_the_foe", "purge_the_foe_hammer_and_anvil"}) {
            for (const char *letter : {"c", "a", "b"}) {
                const QString base = QString::fromLatin1(pair) + u"_layout_"_s + QString::fromLatin1(letter);
                entries.push_back({{"id", base.toStdString()}, {"baseImage", (base + u".png"_s).toStdString()}});
                fake.names << base + u".png"_s << base + u"-measurements.png"_s;
            }
        }
        fake.manifest = dumpCompactUtf8(Json{{"layouts", entries}});
        settings.apiBase = fake.server.baseUrl();
    }

    // The service's cache lives in layouts11e inside the temporary data directory.
    [[nodiscard]] QString cacheFile(const QString &name) const { return data.filePath(u"layouts11e/"_s + name); }
    [[nodiscard]] QByteArray cached(const QString &name) const { return readFileBytes(cacheFile(name)); }
    // The pending sidecar is JSON holding the version and the still-missing picture names.
    [[nodiscard]] Json pending() const { return parseJson(cached(u".layoutsversion.pending"_s)); }

    TempDataDir data;
    LogCapture log;
    FineLogging fine;
    LayoutServer fake;
    MakerApiSettings settings;
};

TEST_F(LayoutImages, FirstRefreshDownloadsEverythingAndTheLookupsFollowTheManifest)
{
    LayoutImageService service(settings);
    // Before any refresh nothing is cached, so lookups find nothing.
    EXPECT_TRUE(runTask(service.layoutsForDispositions(u"Take and Hold"_s, u"Purge the Foe"_s)).isEmpty());
    EXPECT_TRUE(runTask(service.checkForUpdate()));
    EXPECT_EQ(cached(u".layoutsversion"_s), "v1");
    EXPECT_FALSE(QFileInfo::exists(cacheFile(u".layoutsversion.pending"_s)));
    EXPECT_EQ(cached(u"layouts.json"_s), fake.manifest);
    for (const QString &name : fake.names)
        EXPECT_EQ(cached(name), (u"png:"_s + name + u":v1"_s).toUtf8());
    // local=null because no .layoutsversion existed yet; 12 is every picture name in the listing.
    EXPECT_TRUE(linesContaining(log, u"[LayoutImageService] refreshing layouts: local=null, remote=v1, 12 image(s)"_s).size() == 1);

    QList<LayoutImage> layouts = runTask(service.layoutsForDispositions(u"Purge the Foe"_s, u"Take and Hold"_s));
    QStringList letters;
    for (const LayoutImage &layout : layouts)
        letters << layout.letter;
    EXPECT_EQ(letters, (QStringList{u"A"_s, u"B"_s, u"C"_s})) << "sorted whatever the manifest order";

    // Removing B's measurement picture makes availableLayoutsForDispositions leave B out, keeping
    // A and C. hasLocalImageFor judges by the measurement picture, not the base one.
    QFile::remove(cacheFile(u"take_and_hold_purge_the_foe_layout_b-measurements.png"_s));
    layouts = runTask(service.availableLayoutsForDispositions(u"Take and Hold"_s, u"Purge the Foe"_s));
    ASSERT_EQ(layouts.size(), 2);
    EXPECT_EQ(layouts[1].letter, u"C"_s);
    EXPECT_FALSE(runTask(service.hasLocalImageFor(u"take_and_hold_purge_the_foe_layout_b.png"_s)));
    EXPECT_TRUE(runTask(service.hasLocalImageFor(u"take_and_hold_purge_the_foe_layout_a.png"_s)));
    EXPECT_FALSE(runTask(service.findByBaseImage(u"gone_layout_a.png"_s)));
    // gone_layout_a.png is not in the manifest, but its derived measurement name exists on disk.
    writeFileBytes(cacheFile(u"gone_layout_a-measurements.png"_s), "png");
    EXPECT_TRUE(runTask(service.hasLocalImageFor(u"gone_layout_a.png"_s))) << "found on disk by its derived name";
    EXPECT_TRUE(runTask(service.layoutsForDispositions(u""_s, u"Take and Hold"_s)).isEmpty());
}

TEST_F(LayoutImages, AnUnchangedVersionAsksOnlyForTheListingAndAMissingPictureIsFetchedAlone)
{
    LayoutImageService service(settings);
    ASSERT_TRUE(runTask(service.checkForUpdate()));
    // Request count after the first full refresh, used as the baseline below.
    const int requests = int(fake.server.requests().size());

    // With the same version, only the listing is requested (one more request), and the call
    // returns false.
    EXPECT_FALSE(runTask(service.checkForUpdate()));
    EXPECT_EQ(fake.server.requests().size(), requests + 1);
    EXPECT_EQ(linesContaining(log, u"[LayoutImageService] layouts unchanged (version=v1)"_s).size(), 1);

    const QString lost = u"purge_the_foe_hammer_and_anvil_layout_a.png"_s;
    QFile::remove(cacheFile(lost));
    // Still v1, but a cached picture is gone: the refresh fetches the listing and that one
    // picture, 2 requests, and does not fetch the manifest again.
    EXPECT_TRUE(runTask(service.checkForUpdate()));
    EXPECT_EQ(fake.server.requests().size(), requests + 3) << "listing and the one picture";
    EXPECT_EQ(fake.picturesRequested(lost), 2);
    EXPECT_EQ(fake.server.requestCount("/layouts/manifest.json"), 1);
    EXPECT_EQ(cached(u".layoutsversion"_s), "v1");
}

TEST_F(LayoutImages, FailedPicturesKeepTheVersionBackAndAResumedRunFetchesOnlyThem)
{
    fake.failing = {u"take_and_hold_purge_the_foe_layout_a.png"_s, u"purge_the_foe_hammer_and_anvil_layout_b.png"_s};
    LayoutImageService service(settings);
    // A refresh that ran returns true even with failures; the version file is not written, and the
    // pending sidecar lists the two failed names.
    EXPECT_TRUE(runTask(service.checkForUpdate())) << "a refresh ran, though not completely";
    EXPECT_FALSE(QFileInfo::exists(cacheFile(u".layoutsversion"_s)));
    EXPECT_EQ(pending(), (Json{{"version", "v1"},
                               {"remaining", {"take_and_hold_purge_the_foe_layout_a.png", "purge_the_foe_hammer_and_anvil_layout_b.png"}}}));
    // Two listings in one call: failed pictures are retried after a fresh listing, so each failing
    // picture is requested twice.
    EXPECT_EQ(fake.listings(), 2) << "the failures are retried with a fresh listing";
    EXPECT_EQ(fake.picturesRequested(u"take_and_hold_purge_the_foe_layout_a.png"_s), 2);
    const QStringList warnings = linesContaining(log, u"layout image(s) failed ("_s);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(u"[LayoutImageService] 2/12 layout image(s) failed (take_and_hold_purge_the_foe_layout_a.png: HTTP 503; "_s))
        << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].endsWith(u"); version sidecar not advanced"_s));

    fake.failing.clear();
    log.clear();
    const int before = int(fake.server.requests().size());
    // The resumed run fetches the listing plus the two pending names, 3 requests. The second
    // picture's count reaches 3: two tries earlier, one now. Then .layoutsversion is written and
    // the pending file removed.
    EXPECT_TRUE(runTask(service.checkForUpdate()));
    EXPECT_EQ(fake.server.requests().size(), before + 3);
    EXPECT_EQ(fake.picturesRequested(u"purge_the_foe_hammer_and_anvil_layout_b.png"_s), 3);
    EXPECT_EQ(linesContaining(log, u"refreshing layouts: local=null, remote=v1, 2 image(s) (resumed)"_s).size(), 1);
    EXPECT_EQ(fake.server.requestCount("/layouts/manifest.json"), 1) << "the manifest is there already";
    EXPECT_EQ(cached(u".layoutsversion"_s), "v1");
    EXPECT_FALSE(QFileInfo::exists(cacheFile(u".layoutsversion.pending"_s)));
}

TEST_F(LayoutImages, ANewVersionOverridesAnOldPendingFileAndSwitchesTheInstalledSet)
{
    LayoutImageService service(settings);
    ASSERT_TRUE(runTask(service.checkForUpdate()));
    // A stale pending file for v0, naming a picture that is never listed.
    writeFileBytes(cacheFile(u".layoutsversion.pending"_s), R"({"version":"v0","remaining":["x.png"]})");
    ASSERT_EQ(runTask(service.loadLayouts()).size(), 6);

    fake.version = u"v2"_s;
    fake.manifest = R"({"layouts":[{"baseImage":"a_b_layout_a.png"}]})";
    // The listing's v2 differs from both the installed v1 and the pending v0, so all 12 pictures
    // are fetched again instead of resuming x.png.
    EXPECT_TRUE(runTask(service.checkForUpdate()));
    EXPECT_EQ(linesContaining(log, u"refreshing layouts: local=v1, remote=v2, 12 image(s)"_s).size(), 1);
    EXPECT_EQ(cached(u"take_and_hold_purge_the_foe_layout_c.png"_s), "png:take_and_hold_purge_the_foe_layout_c.png:v2");
    EXPECT_EQ(cached(u".layoutsversion"_s), "v2");
    EXPECT_FALSE(QFileInfo::exists(cacheFile(u".layoutsversion.pending"_s)));
    // After the refresh, loadLayouts rereads the new one-entry manifest instead of returning the
    // six loaded earlier.
    EXPECT_EQ(runTask(service.loadLayouts()).size(), 1) << "the refresh dropped the loaded list";
}

TEST_F(LayoutImages, EnsureDownloadedAsksNothingWhenTheManifestListsLayouts)
{
    // With a manifest that lists layouts already on disk, ensureDownloaded makes no request.
    writeFileBytes(cacheFile(u"layouts.json"_s), fake.manifest);
    LayoutImageService service(settings);
    runTask(service.ensureDownloaded());
    EXPECT_TRUE(fake.server.requests().isEmpty());
    for (int call = 0; call < 3; ++call)
        EXPECT_EQ(runTask(service.loadLayouts()).size(), 6) << "the kept list survives every read";

    // An empty layouts list counts as missing, so a fresh service refreshes and writes v1.
    writeFileBytes(cacheFile(u"layouts.json"_s), R"({"layouts":[]})");
    LayoutImageService fresh(settings);
    runTask(fresh.ensureDownloaded());
    EXPECT_EQ(fake.listings(), 1) << "an empty manifest asks for a refresh";
    EXPECT_EQ(cached(u".layoutsversion"_s), "v1");
}

TEST_F(LayoutImages, OneRefreshAtATimeIsSharedByEveryCaller)
{
    // Delays the listing by 200 ms so that all three calls start while the first refresh is in
    // flight.
    fake.server.on("/api/reference/layouts", [this](const RecordedRequest &) {
        return FakeResponse::slow(200ms, fake.listing());
    });
    LayoutImageService service(settings);
    StartedTask<bool> first(service.checkForUpdate());
    StartedTask<bool> second(service.checkForUpdate());
    StartedTask<void> screen(service.ensureDownloaded());
    ASSERT_TRUE(first.finish() && second.finish() && screen.finish());
    EXPECT_TRUE(first.value());
    EXPECT_TRUE(second.value());
    // One listing and one request per picture: the three callers shared one refresh, and both
    // checkForUpdate calls see its true result.
    EXPECT_EQ(fake.listings(), 1);
    EXPECT_EQ(fake.picturesRequested(fake.names.first()), 1);
    // Once the shared refresh is over, a new call refreshes again, finds v1 unchanged and returns
    // false.
    EXPECT_FALSE(runTask(service.checkForUpdate())) << "a later call starts a refresh of its own";
    EXPECT_EQ(fake.listings(), 2);
}

TEST_F(LayoutImages, UnpublishedOrUnreadableListingsChangeNothing)
{
    LayoutImageService service(settings);
    // A 404, a JSON array or an empty version count as not yet published; a body that is not JSON
    // is a failed check. None of them creates the cache directory.
    const std::tuple<const char *, FakeResponse, const char *> cases[] = {
        {"missing", FakeResponse::error(404), "layouts not published yet, skipping"},
        {"array", FakeResponse::text("[1,2]"), "layouts not published yet, skipping"},
        {"no version", FakeResponse::json(Json{{"version", ""}, {"images", Json::array()}}), "layouts not published yet, skipping"},
        {"not json", FakeResponse::text("<html>"), "update check failed (non-fatal): "},
    };
    for (const auto &[label, response, line] : cases) {
        fake.server.on("/api/reference/layouts", response);
        log.clear();
        EXPECT_FALSE(runTask(service.checkForUpdate())) << label;
        EXPECT_EQ(linesContaining(log, QString::fromUtf8(line)).size(), 1) << label;
        EXPECT_FALSE(QDir(data.filePath(u"layouts11e"_s)).exists()) << label;
    }
}

TEST_F(LayoutImages, ListedNamesNeverLeaveThePictureFilesOfTheCache)
{
    LayoutImageService service(settings);
    ASSERT_TRUE(runTask(service.checkForUpdate()));
    const QByteArray manifest = cached(u"layouts.json"_s);

    fake.version = u"v2"_s;
    // The v2 listing names one normal picture plus extra entries. The three names with path
    // separators or .. and the one with an empty URL are dropped without a request. The other six
    // count as failures, giving 6 of 7.
    fake.names = {u"ok_layout_a.png"_s};
    for (const char *name : {"../x.png", "a/b.png", "a\\b.png"})
        fake.extraImages.append({QString::fromLatin1(name), fake.urlFor(u"dropped.png"_s)});
    fake.extraImages.append({u"empty-url.png"_s, u""_s});
    for (const char *name : {"layouts.json", ".layoutsversion", ".layoutsversion.pending", "ok_layout_a.png.tmp", "x.jpg"})
        fake.extraImages.append({QString::fromLatin1(name), fake.urlFor(u"ok_layout_a.png"_s)});
    fake.extraImages.append({u"local.png"_s, u"file:///etc/hostname"_s});
    // With no manifestUrl in the listing, the old manifest stays in place.
    fake.manifestUrl.clear();

    EXPECT_TRUE(runTask(service.checkForUpdate()));
    EXPECT_EQ(fake.server.requestCount("/layouts/dropped.png"), 0);
    EXPECT_EQ(cached(u"layouts.json"_s), manifest);
    // The failures keep the version at v1 and leave the six names pending, though ok_layout_a.png
    // was saved with v2 content.
    EXPECT_EQ(cached(u".layoutsversion"_s), "v1") << "the unsafe names count as failures";
    EXPECT_EQ(pending()["remaining"], (Json{"layouts.json", ".layoutsversion", ".layoutsversion.pending",
                                            "ok_layout_a.png.tmp", "x.jpg", "local.png"}));
    EXPECT_EQ(cached(u"ok_layout_a.png"_s), "png:ok_layout_a.png:v2");
    EXPECT_FALSE(QFileInfo::exists(cacheFile(u"x.jpg"_s)));
    EXPECT_FALSE(QFileInfo::exists(cacheFile(u"local.png"_s)));
    // The ../x.png entry writes nothing outside the cache directory.
    EXPECT_FALSE(QFileInfo::exists(data.filePath(u"x.png"_s)));
    EXPECT_EQ(linesContaining(log, u"6/7 layout image(s) failed (layouts.json: "_s).size(), 1);
}

TEST_F(LayoutImages, AManifestIsWrittenOnlyWhenItListsLayoutsFromAWebAddress)
{
    LayoutImageService service(settings);
    ASSERT_TRUE(runTask(service.checkForUpdate()));
    const QByteArray good = cached(u"layouts.json"_s);
    // Manifest bodies that are not JSON, are not an object, lack layouts, or have layouts that is
    // not a list: each fails the check and leaves the manifest and version untouched.
    const std::pair<const char *, QByteArray> cases[] = {
        {"not json", "<html>oops"},
        {"a list", "[]"},
        {"no layouts", R"({"entries":[]})"},
        {"layouts not a list", R"({"layouts":{}})"},
    };
    int version = 2;
    for (const auto &[label, body] : cases) {
        // Each case gets a new version, so the refresh is not skipped as unchanged.
        fake.version = u"v"_s + QString::number(version++);
        fake.manifest = body;
        log.clear();
        EXPECT_FALSE(runTask(service.checkForUpdate())) << label;
        EXPECT_EQ(cached(u"layouts.json"_s), good) << label;
        EXPECT_EQ(cached(u".layoutsversion"_s), "v1") << label;
        EXPECT_EQ(linesContaining(log, u"[LayoutImageService] update check failed (non-fatal): "_s).size(), 1) << label;
    }
    fake.manifestUrl = u"file:///etc/passwd"_s;
    EXPECT_FALSE(runTask(service.checkForUpdate()));
    EXPECT_EQ(cached(u"layouts.json"_s), good);
    EXPECT_EQ(runTask(service.loadLayouts()).size(), 6);
}

TEST_F(LayoutImages, TimeOutsEndTheRefreshOrCountAsOnePicturesFailure)
{
    // The second argument sets a 300 ms time-out, which both the silent picture and the silent
    // listing run into.
    LayoutImageService service(settings, 300ms);
    fake.silentPictures = {u"purge_the_foe_hammer_and_anvil_layout_c.png"_s};
    // The picture that never answers times out and counts as one failed picture; the rest, its own
    // measurement picture included, are saved.
    EXPECT_TRUE(runTask(service.checkForUpdate()));
    EXPECT_EQ(pending()["remaining"], (Json{"purge_the_foe_hammer_and_anvil_layout_c.png"}));
    EXPECT_TRUE(QFileInfo::exists(cacheFile(u"purge_the_foe_hammer_and_anvil_layout_c-measurements.png"_s)));

    // A silent listing ends the check as failed without changing the pending file.
    fake.silentListing = true;
    log.clear();
    EXPECT_FALSE(runTask(service.checkForUpdate()));
    EXPECT_EQ(linesContaining(log, u"[LayoutImageService] update check failed (non-fatal): "_s).size(), 1);
    EXPECT_EQ(pending()["remaining"], (Json{"purge_the_foe_hammer_and_anvil_layout_c.png"}));
}

TEST_F(LayoutImages, LocalFilesAreOnlyNamedBySafeMeasurementImages)
{
    LayoutImageService service(settings);
    LayoutImage layout = *LayoutImage::fromBaseImage(u"a_b_layout_a.png"_s);
    // The local file is the cache path of the measurement image.
    EXPECT_EQ(runTask(service.localFileFor(layout)), cacheFile(u"a_b_layout_a-measurements.png"_s));
    // Names with path parts, .., a sidecar name, an empty name, a backslash or a newline give no
    // local file.
    for (const char *name : {"../../x.png", "sub/x.png", "..", ".layoutsversion", "", "a\\b.png", "bad\nname.png"}) {
        layout.measurementImage = QString::fromLatin1(name);
        EXPECT_EQ(runTask(service.localFileFor(layout)), std::nullopt) << name;
    }
    // A manifest entry pointing outside the cache, with that file present, still yields no
    // available layout and no local image.
    writeFileBytes(cacheFile(u"layouts.json"_s), R"({"layouts":[{"baseImage":"a_b_layout_a.png","measurementImage":"../../secret.png"}]})");
    writeFileBytes(data.filePath(u"secret.png"_s), "x");
    EXPECT_TRUE(runTask(service.availableLayoutsForDispositions(u"a"_s, u"b"_s)).isEmpty());
    EXPECT_FALSE(runTask(service.hasLocalImageFor(u"a_b_layout_a.png"_s)));
}

} // namespace
} // namespace kestrine::test
