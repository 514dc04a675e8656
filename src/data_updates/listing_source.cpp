/*
 * Installs and refreshes game systems from a JSON listing of files. The listing's version is
 * compared with the ".r2version" marker in the system's folder. When they differ, every listed
 * file is downloaded into a "<directory>_temp" staging folder. The staged folder then replaces the
 * live one in a swap run through the data-update gate. Listing addresses and headers come from
 * ListingSource, and R2Sentinel maps between "system_branch" folder names and "r2:system:branch"
 * links.
 */
#include "data_updates/listing_source.h"

#include "data_updates/staging_file.h"
#include "data_updates/path_rules.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "foundation/storage_core.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace kestrine {

namespace {

// One limit for the listing request and for each file request.
constexpr std::chrono::milliseconds kListingTimeout{60'000};

struct R2File
{
    QString path;
    QString url;
};

struct Listing
{
    QList<R2File> files;
    std::optional<QString> version;
};

// Strings are taken as they are, null becomes empty, and any other value becomes its JSON text, so
// a number 3 gives "3".
QString jsonText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

void debugLog(QString text)
{
    // The message is moved into the lambda, so the logging service receives it as a callable
    // returning the text.
    LoggingService::debug([text = std::move(text)] { return text; });
}

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// A status of 0 throws with the client's error text; any other non-200 status or a body that is
// not a JSON object gives no listing. An empty version is left unset, and entries lacking a
// non-empty path or url are dropped.
QCoro::Task<std::optional<Listing>> fetchListing(ListingSource source)
{
    HttpClient client;
    HttpRequest request;
    request.target = source.listingAddress;
    request.headers = source.headers;
    request.timeout = kListingTimeout;
    const HttpResponse response = co_await client.send(request);
    std::optional<Listing> none;
    if (response.status == 0)
        throw IoError(response.errorText);
    if (response.status != 200)
        co_return none;
    const Json json = parseJson(QString::fromUtf8(response.body));
    if (!json.is_object())
        co_return none;
    Listing listing;
    if (json.contains("version")) {
        const QString version = jsonText(json["version"]);
        if (!version.isEmpty())
            listing.version = version;
    }
    if (json.contains("files") && json["files"].is_array()) {
        for (const Json &element : json["files"]) {
            if (!element.is_object() || !element.contains("path") || !element.contains("url"))
                continue;
            const R2File file{jsonText(element["path"]), jsonText(element["url"])};
            if (!file.path.isEmpty() && !file.url.isEmpty())
                listing.files.append(file);
        }
    }
    std::optional<Listing> result = listing;
    co_return result;
}

// Relative addresses are resolved against the listing address, and the listing's headers are sent
// only to the listing's own origin. Every status other than 200, including 0, throws.
QCoro::Task<QByteArray> downloadFile(QString address, ListingSource source)
{
    const QUrl url = source.resolveFileUrl(address);
    HttpClient client;
    HttpRequest request;
    request.target = url.toString();
    request.headers = source.headersFor(url);
    request.timeout = kListingTimeout;
    const HttpResponse response = co_await client.send(request);
    if (response.status != 200)
        throw IoError(QStringLiteral("HTTP %1: %2").arg(response.status).arg(url.toString()));
    QByteArray body = response.body;
    co_return body;
}

// Holds copies of the swap's inputs so that it can be stored in a std::function and run later by
// the gate.
struct ListingSwap
{
    QString live;
    QString stage;
    QString version;
    bool inSweep;

    // Passes the members by value to the static coroutine, so the running task owns its own copies
    // and does not depend on this object staying alive.
    QCoro::Task<> operator()() const { return run(live, stage, version, inSweep); }

    static QCoro::Task<> run(QString live, QString stage, QString version, bool inSweep)
    {
        // A missing stage folder means there is nothing to install; the live folder is not
        // touched.
        if (!QFileInfo(stage).isDir())
            throw IoError(QStringLiteral("Staged download is gone; live data left untouched: ") + stage);
        // Inside a background sweep, a live folder that has vanished means the system was removed
        // meanwhile, so the staged copy is deleted rather than installed.
        if (inSweep && !QFileInfo(live).isDir()) {
            QDir(stage).removeRecursively();
            throw IoError(QStringLiteral("System was removed while its update was staged; update discarded: ") + live);
        }
        // The version marker is written into the staged folder before the rename, so it becomes
        // live together with the data it describes.
        writeStagingFile(QDir(stage).filePath(QStringLiteral(".r2version")), version.toUtf8());
        // The old live folder must be fully deleted before the staged folder can be renamed onto
        // its path.
        if (QFileInfo(live).exists() && !QDir(live).removeRecursively())
            throw IoError(QStringLiteral("Cannot delete ") + live);
        if (!QDir().rename(stage, live))
            throw IoError(QStringLiteral("Cannot rename %1 to %2").arg(stage, live));
        co_return;
    }
};

} // namespace

ListingSource ListingSource::forSystem(const QString &system, const QString &branch,
                                       const ListingSettings &settings)
{
    ListingSource source;
    const QString path = QStringLiteral("/data/kestrine/v1/listing.json");
    if (system == QLatin1String("quorvane")) {
        if (branch == QLatin1String("stage")) {
            source.listingAddress = settings.stageBase + path;
            source.unavailableReason = QStringLiteral("Quorvane stage data needs a development build");
        } else {
            source.listingAddress = settings.siteBase + path;
        }
    } else {
        source.unavailableReason = QStringLiteral("This game system is no longer served from a listing");
    }
    return source;
}

HttpHeaders ListingSource::headersFor(const QUrl &address) const
{
    // With no headers there is nothing to withhold.
    if (headers.isEmpty())
        return headers;
    const QUrl listing(listingAddress);
    // Scheme, host and port must all match the listing address before the headers are sent on.
    if (address.scheme() == listing.scheme() && address.host() == listing.host() && address.port() == listing.port())
        return headers;
    return {};
}

QUrl ListingSource::resolveFileUrl(const QString &address) const
{
    const QUrl url(address);
    // An address that has its own scheme is already absolute; a relative one such as "files/a.cat"
    // resolves to ".../v1/files/a.cat".
    if (!url.scheme().isEmpty())
        return url;
    return QUrl(listingAddress).resolved(url);
}

R2Sentinel R2Sentinel::fromSystemDir(const QString &directory)
{
    // Splits at the first underscore: "quorvane_stage" gives {quorvane, stage}, "a_b_c" gives {a,
    // b_c}, and "foo" gives {foo, main}.
    const qsizetype split = directory.indexOf(QLatin1Char('_'));
    if (split < 0)
        return {directory, QStringLiteral("main")};
    return {directory.left(split), directory.mid(split + 1)};
}

std::optional<R2Sentinel> R2Sentinel::tryParse(const QString &link)
{
    const QString text = link.trimmed();
    // "r2:quorvane:stage" gives {quorvane, stage} and "r2:quorvane" gives branch main. "r2:" and
    // "r2:x:" give nothing because a part is empty.
    if (!text.startsWith(QLatin1String("r2:")))
        return std::nullopt;
    const QString rest = text.mid(3);
    const qsizetype split = rest.indexOf(QLatin1Char(':'));
    const R2Sentinel sentinel{split < 0 ? rest : rest.left(split),
                              split < 0 ? QStringLiteral("main") : rest.mid(split + 1)};
    if (sentinel.system.isEmpty() || sentinel.branch.isEmpty())
        return std::nullopt;
    return sentinel;
}

BsdataR2Service::BsdataR2Service(ListingSettings settings)
    : _settings(std::move(settings))
{
}

QCoro::Task<std::optional<QString>> BsdataR2Service::localVersion(QString directory)
{
    const QString dataDirectory = co_await getAppDataDirectory();
    std::optional<QString> version;
    // The marker is read as UTF-8 and trimmed; a missing, unreadable or blank file gives no
    // version.
    QFile file(dataDirectory + QStringLiteral("/BSData/") + directory + QStringLiteral("/.r2version"));
    if (file.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(file.readAll()).trimmed();
        if (!text.isEmpty())
            version = text;
    }
    co_return version;
}

QCoro::Task<QStringList> BsdataR2Service::downloadedR2Systems()
{
    QStringList systems;
    try {
        const QString dataDirectory = co_await getAppDataDirectory();
        const QDir root(dataDirectory + QStringLiteral("/BSData"));
        for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            // "_temp" folders are staging areas and are never listed, even when they already hold
            // a marker. Results come in name order.
            if (!name.endsWith(QLatin1String("_temp")) && QFileInfo::exists(root.filePath(name + QStringLiteral("/.r2version"))))
                systems.append(name);
        }
    } catch (const std::exception &error) {
        // Any failure is only logged, and the systems found so far are still returned.
        LoggingService::warning(QStringLiteral("[BsdataR2Service] enumerating R2 systems failed (non-fatal): ")
                                + errorText(error));
    }
    co_return systems;
}

QCoro::Task<bool> BsdataR2Service::checkForUpdate(std::function<void(const QString &)> progress,
                                                  ListingSource source, QString directory,
                                                  SweepContext context)
{
    // Systems without a usable listing are skipped quietly, with a debug log only.
    if (source.unavailableReason) {
        debugLog(QStringLiteral("[BsdataR2Service] %1 skipped: %2").arg(quoted(directory), *source.unavailableReason));
        co_return false;
    }
    try {
        // Errors from reading the version, fetching the listing or the download itself are all
        // caught below, so the method reports false instead of throwing.
        const std::optional<QString> local = co_await localVersion(directory);
        const std::optional<Listing> listing = co_await fetchListing(source);
        if (listing && listing->version) {
            // An absent local version never equals a published one, so a system without a marker
            // is always refreshed.
            if (local == listing->version) {
                debugLog(QStringLiteral("[BsdataR2Service] mirror %1 unchanged (version=%2)").arg(quoted(directory), *listing->version));
                co_return false;
            }
            LoggingService::info(QStringLiteral("[BsdataR2Service] mirror %1 changed: local=%2, remote=%3 — refreshing")
                                     .arg(quoted(directory), local.value_or(QStringLiteral("null")), *listing->version));
            co_await download(progress, source, directory, context);
            co_return true;
        }
        // Reached when the listing is missing, rejected, or has no version.
        debugLog(QStringLiteral("[BsdataR2Service] mirror %1 not published yet, skipping").arg(quoted(directory)));
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("[BsdataR2Service] update check for %1 failed (non-fatal): %2")
                                    .arg(quoted(directory), errorText(error)));
    }
    co_return false;
}

QCoro::Task<> BsdataR2Service::download(std::function<void(const QString &)> progress, ListingSource source,
                                        QString directory, SweepContext context)
{
    // Unlike checkForUpdate, this method throws on every failure.
    if (source.unavailableReason)
        throw IoError(*source.unavailableReason);
    if (!isSafePathSegment(directory))
        throw FormatError(QStringLiteral("Unsafe system directory name: ") + directory);
    // A background sweep already holds the gate; any other caller takes it over first.
    const bool inSweep = DataUpdateGate::inBackgroundSweep(context);
    if (!inSweep)
        co_await DataUpdateGate::takeOver(context);
    const std::optional<Listing> listing = co_await fetchListing(source);
    // A listing with no files counts as unpublished, which also keeps the total used for progress
    // above zero.
    if (!listing || !listing->version || listing->files.isEmpty())
        throw IoError(QStringLiteral("BSData repo %1 is not published yet").arg(quoted(directory)));
    const int total = static_cast<int>(listing->files.size());
    if (progress)
        progress(QStringLiteral("Found %1 files to download").arg(total));
    const QString dataDirectory = co_await getAppDataDirectory();
    const QString live = dataDirectory + QStringLiteral("/BSData/") + directory;
    const QString stage = live + QStringLiteral("_temp");
    // A leftover stage from an earlier attempt is cleared so that stale files cannot reach the
    // live folder.
    if (QFileInfo::exists(stage))
        QDir(stage).removeRecursively();
    if (!QDir().mkpath(stage))
        throw IoError(QStringLiteral("Cannot create ") + stage);
    int written = 0;
    for (const R2File &file : listing->files) {
        // Absolute paths are rejected outright; relative ones are cleaned and must still land
        // inside the stage, or they are skipped.
        const QString target = file.path.startsWith(QLatin1Char('/')) ? QString()
                                                                       : placeInside(stage, cleanPathSegments(file.path));
        if (target.isEmpty()) {
            LoggingService::warning(QStringLiteral("[BsdataR2Service] skipping unsafe path: ") + file.path);
            continue;
        }
        const QByteArray bytes = co_await downloadFile(file.url, source);
        writeStagingFile(target, bytes);
        // Skipped files still count in the total. Example: with 4 listed files, the first one
        // written reports "Downloaded 1 of 4 files (25.0%)".
        ++written;
        if (progress) {
            progress(QStringLiteral("Downloaded %1 of %2 files (%3%)")
                         .arg(written)
                         .arg(total)
                         .arg(QString::number(100.0 * written / total, 'f', 1)));
        }
    }
    std::function<QCoro::Task<>()> swap = ListingSwap{live, stage, *listing->version, inSweep};
    // The delete-and-rename step runs as the gate's apply phase.
    co_await DataUpdateGate::applyPhase<void>(std::move(swap), context);
    // The change is announced only when a listener is registered.
    if (auto *listener = Services::tryFind<GameDataChangeListener>())
        listener->gameDataChanged(directory);
    LoggingService::info(QStringLiteral("[BsdataR2Service] Downloaded BSData repo %1 (%2 files, version=%3)")
                             .arg(quoted(directory))
                             .arg(total)
                             .arg(*listing->version));
}

QCoro::Task<QStringList> BsdataR2Service::downloadedSystems()
{
    QStringList systems = co_await downloadedR2Systems();
    co_return systems;
}

QCoro::Task<bool> BsdataR2Service::checkForUpdate(QString systemDirectory, QString system, QString branch,
                                                  std::function<void(const QString &)> progress,
                                                  SweepContext context)
{
    // The source comes from the settings given at construction.
    const ListingSource source = ListingSource::forSystem(system, branch, _settings);
    const bool updated = co_await checkForUpdate(progress, source, systemDirectory, context);
    co_return updated;
}

} // namespace kestrine
