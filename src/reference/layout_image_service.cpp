/*
 * Keeps a local cache, in "layouts11e" under the app data directory, of deployment layout pictures
 * published by the maker's API server, and answers which cached layouts fit a pair of
 * dispositions. checkForUpdate runs one background refresh at a time and lets concurrent callers
 * await the same result. refresh fetches the listing and compares its version with the
 * ".layoutsversion" sidecar. It then downloads the manifest and pictures, and advances the sidecar
 * only when every chosen picture succeeded. A ".layoutsversion.pending" file records the pictures
 * still owed for a version, so an interrupted refresh resumes with them. loadLayouts keeps the
 * parsed manifest in memory until a refresh resets it. Weak copies of the alive flag let running
 * coroutines notice that the service is gone.
 */
#include "reference/layout_image_service.h"

#include "foundation/background_task.h"
#include "foundation/errors.h"
#include "foundation/http_client.h"
#include "foundation/logging_service.h"
#include "foundation/storage_core.h"
#include "reference/reference_log.h"
#include "reference/reference_tables.h"
#include "reference/shared_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace kestrine {

namespace {

using ReferenceTables::textOf;

const QString kTag = QStringLiteral("[LayoutImageService] ");
const QString kManifest = QStringLiteral("layouts.json");
const QString kVersion = QStringLiteral(".layoutsversion");
const QString kPending = QStringLiteral(".layoutsversion.pending");

// (name, address) of a published picture, or (name, error text) of a failed one.
using NamedText = std::pair<QString, QString>;

std::optional<QString> nonEmptyText(const Json &object, const char *key)
{
    // An empty string is treated like a missing key, so listing fields never hold "".
    std::optional<QString> text = textOf(object, key);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

bool isFetchableAddress(const QString &address)
{
    const QString scheme = QUrl(address).scheme().toLower();
    // Only http and https addresses are fetched; any other scheme, or a relative address, makes
    // downloadFile throw.
    return scheme == u"http" || scheme == u"https";
}

// A listed picture may only become a picture file of the cache, never one of its own files.
bool isAcceptedPictureName(const QString &name)
{
    // Besides passing isSafePathSegment, a name must end in ".png". It must also not be the
    // manifest, the version sidecar, the pending file or a ".tmp" name, which it would otherwise
    // overwrite.
    return isSafePathSegment(name) && name.endsWith(QLatin1String(".png")) && name != kManifest && name != kVersion
           && name != kPending && !name.endsWith(QLatin1String(".tmp"));
}

std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    // A missing file is the normal not-cached case and gives none; an existing file that cannot be
    // opened throws instead.
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Cannot read ") + path);
    return file.readAll();
}

std::optional<QString> sidecarVersion(const QString &directory)
{
    try {
        // A read failure, or an empty or whitespace-only file, counts as no local version, which
        // makes the next refresh a full one.
        const std::optional<QByteArray> bytes = readFile(directory + u'/' + kVersion);
        if (!bytes)
            return std::nullopt;
        const QString text = QString::fromUtf8(*bytes).trimmed();
        if (text.isEmpty())
            return std::nullopt;
        return text;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool isManifest(const QByteArray &bytes)
{
    const std::optional<Json> json = tryParseJson(QString::fromUtf8(bytes).toUtf8());
    // Only the shape is checked: an object with a "layouts" list. Entries are checked when the
    // manifest is loaded.
    return json && json->is_object() && json->contains("layouts") && (*json)["layouts"].is_array();
}

void ensureDirectory(const QString &directory)
{
    if (!QDir().mkpath(directory))
        throw IoError(QStringLiteral("Cannot create ") + directory);
}

QStringList namesOf(const QList<NamedText> &entries)
{
    QStringList names;
    for (const NamedText &entry : entries)
        names.append(entry.first);
    return names;
}

QString failureSummary(const QList<NamedText> &failures)
{
    QStringList shown;
    // At most the first five failures are spelled out, to keep the warning short.
    for (qsizetype i = 0; i < std::min<qsizetype>(failures.size(), 5); ++i)
        shown.append(failures[i].first + QStringLiteral(": ") + failures[i].second);
    return shown.join(QStringLiteral("; "));
}

} // namespace

// The parsed answer of the listing endpoint: pictures as (name, address) pairs, the manifest
// address and the published version.
struct LayoutImageService::Listing
{
    QList<NamedText> images;
    std::optional<QString> manifestUrl;
    std::optional<QString> version;
};

namespace {

std::optional<std::pair<QString, QSet<QString>>> pendingStateIn(const QString &directory)
{
    // Gives the pending file as (version, remaining names). Malformed content, a missing or empty
    // version, or a "remaining" that is not a list all give none; entries of the list that are not
    // text are skipped.
    try {
        const std::optional<QByteArray> bytes = readFile(directory + u'/' + kPending);
        if (!bytes)
            return std::nullopt;
        const std::optional<Json> json = tryParseJson(QString::fromUtf8(*bytes).trimmed().toUtf8());
        if (!json || !json->is_object())
            return std::nullopt;
        const std::optional<QString> version = textOf(*json, "version");
        const Json &remaining = ReferenceTables::valueOf(*json, "remaining");
        if (!version || version->isEmpty() || !remaining.is_array())
            return std::nullopt;
        QSet<QString> names;
        for (const Json &name : remaining) {
            if (const std::optional<QString> text = textOf(name))
                names.insert(*text);
        }
        return std::make_pair(*version, names);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

LayoutImageService::LayoutImageService(MakerApiSettings settings, std::chrono::milliseconds timeout)
    : _maker(std::move(settings))
    , _timeout(timeout)
    , _http(std::make_unique<HttpClient>(QUrl(), timeout))
    , _alive(std::make_shared<bool>(true))
{
}

LayoutImageService::~LayoutImageService() = default;

QCoro::Task<QString> LayoutImageService::cacheDir()
{
    const QString root = co_await getAppDataDirectory();
    co_return root + QStringLiteral("/layouts11e");
}

QCoro::Task<QList<LayoutImage>> LayoutImageService::loadLayouts()
{
    if (_layouts) {
        // A copy of the cached list is returned.
        QList<LayoutImage> loaded = *_layouts;
        co_return loaded;
    }
    const QString directory = co_await cacheDir();
    QList<LayoutImage> layouts;
    try {
        const std::optional<QByteArray> bytes = readFile(directory + u'/' + kManifest);
        if (!bytes)
            co_return layouts;
        const Json manifest = parseJson(QString::fromUtf8(*bytes));
        const Json &entries = ReferenceTables::valueOf(manifest, "layouts");
        if (entries.is_array()) {
            for (const Json &entry : entries) {
                if (!entry.is_object())
                    continue;
                // Entries whose baseImage is not a layout picture name are skipped without a
                // warning.
                if (std::optional<LayoutImage> layout = LayoutImage::fromManifestEntry(entry))
                    layouts.append(std::move(*layout));
            }
        }
    } catch (const std::exception &error) {
        LoggingService::warning(kTag + QStringLiteral("manifest parse failed (non-fatal): ") + errorText(error));
        // A manifest that fails to parse is not kept either, so each call tries the parse again
        // until a refresh rewrites the file.
        co_return QList<LayoutImage>();
    }
    _layouts = layouts;
    co_return layouts;
}

QCoro::Task<QList<LayoutImage>> LayoutImageService::layoutsForDispositions(QString yours, QString opponents)
{
    QList<LayoutImage> matching;
    // An empty disposition on either side matches nothing, and the manifest is not even loaded.
    if (yours.isEmpty() || opponents.isEmpty())
        co_return matching;
    const QList<LayoutImage> layouts = co_await loadLayouts();
    for (const LayoutImage &layout : layouts) {
        if (layout.matchesDispositions(yours, opponents))
            matching.append(layout);
    }
    // Sorted by letter, e.g. C, A, B come out A, B, C; the stable sort keeps manifest order among
    // layouts with the same letter.
    std::stable_sort(matching.begin(), matching.end(),
                     [](const LayoutImage &a, const LayoutImage &b) { return a.letter < b.letter; });
    co_return matching;
}

QCoro::Task<QList<LayoutImage>> LayoutImageService::availableLayoutsForDispositions(QString yours, QString opponents)
{
    const QList<LayoutImage> layouts = co_await layoutsForDispositions(std::move(yours), std::move(opponents));
    QList<LayoutImage> present;
    for (const LayoutImage &layout : layouts) {
        // A layout counts as available only when its measurement picture is on disk, since that is
        // the picture shown.
        const std::optional<QString> file = co_await localFileFor(layout);
        if (file && QFileInfo::exists(*file))
            present.append(layout);
    }
    co_return present;
}

QCoro::Task<std::optional<LayoutImage>> LayoutImageService::findByBaseImage(QString baseImage)
{
    const QList<LayoutImage> layouts = co_await loadLayouts();
    std::optional<LayoutImage> found;
    for (const LayoutImage &layout : layouts) {
        if (layout.baseImage == baseImage) {
            found = layout;
            break;
        }
    }
    co_return found;
}

QCoro::Task<bool> LayoutImageService::hasLocalImageFor(QString baseImage)
{
    std::optional<LayoutImage> layout = co_await findByBaseImage(baseImage);
    // A base image that is not in the manifest still has its derived file name checked.
    if (!layout)
        layout = LayoutImage::fromBaseImage(baseImage);
    if (!layout)
        co_return false;
    const std::optional<QString> file = co_await localFileFor(*layout);
    co_return file && QFileInfo::exists(*file);
}

QCoro::Task<std::optional<QString>> LayoutImageService::localFileFor(LayoutImage layout)
{
    // The measurement name can come from the manifest, so it must be a single safe path segment
    // before it is joined to the cache directory.
    if (!isSafePathSegment(layout.measurementImage))
        co_return std::nullopt;
    const QString directory = co_await cacheDir();
    co_return directory + u'/' + layout.measurementImage;
}

QCoro::Task<> LayoutImageService::ensureDownloaded()
{
    const QList<LayoutImage> layouts = co_await loadLayouts();
    // Only an empty or unreadable manifest starts a refresh; otherwise the cached layouts are used
    // without asking the server.
    if (layouts.isEmpty())
        co_await checkForUpdate();
}

QCoro::Task<bool> LayoutImageService::checkForUpdate()
{
    // A refresh that is already running is joined: a second caller awaits its result instead of
    // starting another download.
    std::shared_ptr<SharedRun<bool>> run = _running;
    if (!run) {
        run = std::make_shared<SharedRun<bool>>();
        _running = run;
        // The run is stored before it starts, so a call that arrives while the background task
        // runs finds it and waits on it.
        startInBackground(runShared(run), QStringLiteral("LayoutImageService"));
    }
    const bool result = co_await run->wait();
    co_return result;
}

QCoro::Task<> LayoutImageService::runShared(std::shared_ptr<SharedRun<bool>> run)
{
    const std::weak_ptr<bool> alive = _alive;
    const bool result = co_await refresh();
    // The slot is cleared only while the service is alive and the slot still holds this run. It is
    // cleared before the waiters are released, so a later check starts a new run instead of
    // joining this finished one.
    if (!alive.expired() && _running == run)
        _running.reset();
    run->finish(result, nullptr);
}

QCoro::Task<std::optional<LayoutImageService::Listing>> LayoutImageService::fetchListing()
{
    HttpRequest request;
    // The fixed path is resolved against the configured API base.
    request.target = _maker.apiBase.resolved(QUrl(QStringLiteral("/api/reference/layouts"))).toString();
    request.timeout = _timeout;
    const HttpResponse response = co_await _http->send(std::move(request));
    // Transport errors throw. An HTTP status error falls through to the status check, which treats
    // any non-200 answer as not published rather than as an error.
    if (response.error != HttpError::None && response.error != HttpError::HttpStatus)
        throw IoError(response.errorText);
    if (response.status != 200)
        co_return std::nullopt;
    const Json body = parseJson(QString::fromUtf8(response.body));
    if (!body.is_object())
        co_return std::nullopt;
    Listing listing;
    listing.version = nonEmptyText(body, "version");
    listing.manifestUrl = nonEmptyText(body, "manifestUrl");
    const Json &images = ReferenceTables::valueOf(body, "images");
    if (images.is_array()) {
        for (const Json &image : images) {
            const std::optional<QString> name = nonEmptyText(image, "name");
            const std::optional<QString> url = nonEmptyText(image, "url");
            // Entries that are not objects, or that lack a non-empty name and url, are skipped.
            if (!image.is_object() || !name || !url)
                continue;
            // Names with path separators or ".." are dropped here; isAcceptedPictureName checks
            // each name again before it is written.
            if (name->contains(u'/') || name->contains(u'\\') || name->contains(QLatin1String("..")))
                continue;
            listing.images.append({*name, *url});
        }
    }
    co_return listing;
}

QCoro::Task<QByteArray> LayoutImageService::downloadFile(QString address)
{
    if (!isFetchableAddress(address))
        throw FormatError(QStringLiteral("Unsupported layout address"));
    HttpRequest request;
    request.target = address;
    request.timeout = _timeout;
    const HttpResponse response = co_await _http->send(std::move(request));
    if (response.error != HttpError::None && response.error != HttpError::HttpStatus)
        throw IoError(response.errorText);
    // Unlike the listing, a non-200 answer for a picture or the manifest is an error, e.g. "HTTP
    // 404".
    if (response.status != 200)
        throw IoError(QStringLiteral("HTTP %1").arg(response.status));
    QByteArray body = response.body;
    co_return body;
}

QCoro::Task<QList<std::pair<QString, QString>>> LayoutImageService::downloadImages(QString directory,
                                                                                  QList<std::pair<QString, QString>> files)
{
    const std::weak_ptr<bool> alive = _alive;
    QList<NamedText> failures;
    for (const NamedText &file : files) {
        // If the service is destroyed during the loop, the whole batch stops by throwing instead
        // of returning the failures so far.
        if (alive.expired())
            throw IoError(QStringLiteral("Layout download cancelled"));
        if (!isAcceptedPictureName(file.first)) {
            failures.append({file.first, QStringLiteral("Unsafe layout file name")});
            continue;
        }
        // Failures are collected per file, so one bad picture does not stop the others.
        std::optional<QString> failure;
        try {
            const QByteArray bytes = co_await downloadFile(file.second);
            co_await writeBytesAtomic(directory + u'/' + file.first, bytes);
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
        if (failure)
            failures.append({file.first, *failure});
    }
    co_return failures;
}

QCoro::Task<> LayoutImageService::writePendingState(QString directory, QString version, QStringList names)
{
    Json remaining = Json::array();
    for (const QString &name : names)
        remaining.push_back(name.toStdString());
    Json state = Json::object();
    state["version"] = version.toStdString();
    state["remaining"] = std::move(remaining);
    // The pending state is written as compact JSON with the same atomic write used for the
    // pictures.
    co_await writeBytesAtomic(directory + u'/' + kPending, dumpCompactUtf8(state));
}

QCoro::Task<bool> LayoutImageService::refresh()
{
    const std::weak_ptr<bool> alive = _alive;
    try {
        const std::optional<Listing> listing = co_await fetchListing();
        if (!listing || !listing->version) {
            referenceDebug(kTag + QStringLiteral("layouts not published yet, skipping"));
            co_return false;
        }
        const QString remote = *listing->version;
        const QString directory = co_await cacheDir();
        const bool manifestExists = QFileInfo::exists(directory + u'/' + kManifest);
        const std::optional<QString> local = sidecarVersion(directory);
        const auto pending = pendingStateIn(directory);

        // Without a sidecar, or with a different version, the state is changed. A changed state
        // resumes when the pending file names this same remote version, taking only its remaining
        // pictures. Any other changed state is full and takes every listed picture. With an
        // unchanged version, only pictures missing on disk are chosen. The manifest is fetched
        // only on a full refresh or when it is absent.
        const bool changed = !local || *local != remote;
        const bool resumed = changed && pending && pending->first == remote;
        const bool full = changed && !resumed;
        const bool manifestNeeded = full || !manifestExists;
        QList<NamedText> chosen;
        for (const NamedText &image : listing->images) {
            // A picture missing on disk is chosen in every case, so deleted files are fetched
            // again even when the version matches.
            if (full || (resumed && pending->second.contains(image.first))
                || !QFileInfo::exists(directory + u'/' + image.first))
                chosen.append(image);
        }
        // Same version, manifest present and no missing pictures: there is nothing to do, and
        // false reports that nothing was refreshed.
        if (!changed && !manifestNeeded && chosen.isEmpty()) {
            referenceDebug(kTag + QStringLiteral("layouts unchanged (version=") + *local + u')');
            co_return false;
        }
        LoggingService::info(kTag + QStringLiteral("refreshing layouts: local=%1, remote=%2, %3 image(s)%4")
                                        .arg(local ? *local : QStringLiteral("null"), remote)
                                        .arg(chosen.size())
                                        .arg(resumed ? QStringLiteral(" (resumed)") : QString()));
        ensureDirectory(directory);
        // A listing without a manifest address skips the manifest, but its pictures are still
        // fetched.
        if (manifestNeeded && listing->manifestUrl) {
            const QByteArray manifest = co_await downloadFile(*listing->manifestUrl);
            // The manifest is checked before it replaces the cached one. A bad download throws,
            // which ends the refresh and leaves the old manifest in place.
            if (!isManifest(manifest))
                throw FormatError(QStringLiteral("Layout manifest is not a JSON object with a \"layouts\" list"));
            co_await writeBytesAtomic(directory + u'/' + kManifest, manifest);
        }
        // The chosen names are recorded before downloading, so an interrupted run resumes with
        // them on the next refresh.
        co_await writePendingState(directory, remote, namesOf(chosen));
        QList<NamedText> failures = co_await downloadImages(directory, chosen);
        if (alive.expired())
            co_return false;
        if (!failures.isEmpty()) {
            // A single retry fetches the listing again and uses its current addresses, but only
            // when the version is still the same. If the version changed, the failures stand and
            // the next refresh starts over in full.
            const std::optional<Listing> again = co_await fetchListing();
            if (alive.expired())
                co_return false;
            if (again && again->version == remote) {
                const QStringList failedNames = namesOf(failures);
                QList<NamedText> retry;
                for (const NamedText &image : again->images) {
                    // Failed names no longer in the new listing are not retried, so they drop out
                    // of the failures.
                    if (failedNames.contains(image.first))
                        retry.append(image);
                }
                failures = co_await downloadImages(directory, retry);
            }
        }
        if (failures.isEmpty()) {
            // The version advances only when every chosen picture succeeded, and the pending file
            // is then removed.
            co_await writeStringAtomic(directory + u'/' + kVersion, remote);
            QFile::remove(directory + u'/' + kPending);
        } else {
            // Otherwise the pending file narrows to the failed names, and the unchanged sidecar
            // makes the next refresh resume with just those.
            co_await writePendingState(directory, remote, namesOf(failures));
            LoggingService::warning(kTag + QStringLiteral("%1/%2 layout image(s) failed (%3); version sidecar not advanced")
                                               .arg(failures.size())
                                               .arg(chosen.size())
                                               .arg(failureSummary(failures)));
        }
        if (!alive.expired())
            _layouts.reset();
        // true means a download pass ran and was written, even when some pictures failed.
        co_return true;
    } catch (const std::exception &error) {
        // Any thrown error, such as a bad manifest or a transport failure, ends as a logged
        // warning and false. A pending file written so far stays for the next refresh to resume.
        LoggingService::warning(kTag + QStringLiteral("update check failed (non-fatal): ") + errorText(error));
    }
    co_return false;
}

} // namespace kestrine
