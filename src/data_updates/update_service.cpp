/*
 * Compares a published version text with the installed version and, for the AppImage build,
 * downloads the release asset next to the running file, checks it against a published SHA-256 and
 * swaps it in. All platform access (installed version, AppImage path, process start, exit) goes
 * through the UpdatePlatform given to the constructor, so the flow does not call the system
 * directly. startLinuxUpdate runs in a fixed order: download to "<AppImage>.new", fetch the
 * digest, replace the file, start the new file, then exit.
 */
#include "data_updates/update_service.h"

#include "data_updates/desktop_self_updater.h"
#include "foundation/errors.h"
#include "foundation/http_client.h"
#include "foundation/logging_service.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace kestrine {

namespace {

// Thirty seconds, used for the version check and for both digest requests.
constexpr std::chrono::milliseconds kCheckTimeout{30'000};

QList<qint64> versionParts(const QString &version)
{
    QList<qint64> parts;
    // Build metadata after "+" is dropped and each dot part keeps only its digits. Example:
    // "1.2.3+45" gives [1, 2, 3], and a part with no digits counts as 0.
    for (const QString &part : version.section(QLatin1Char('+'), 0, 0).split(QLatin1Char('.'))) {
        QString digits;
        for (const QChar c : part) {
            if (c >= u'0' && c <= u'9')
                digits.append(c);
        }
        bool ok = false;
        const qint64 value = digits.toLongLong(&ok);
        parts.append(ok ? value : 0);
    }
    return parts;
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

HttpHeaders releaseHeaders()
{
    return {{QByteArray("Accept"), QByteArray("application/vnd.github+json")}};
}

void logDebug(QString text)
{
    // The text is captured by value, so the callable stays valid after this function returns.
    LoggingService::debug([text] { return text; });
}

// Forwards download fractions as "Downloading update...".
struct DownloadRelay
{
    UpdateProgress onProgress;
    // Adapts the downloader's fraction callback to the two-argument UpdateProgress; an empty
    // onProgress makes it do nothing.
    void operator()(std::optional<double> fraction) const
    {
        if (onProgress)
            onProgress(QStringLiteral("Downloading update..."), fraction);
    }
};

} // namespace

UpdatePlatform UpdatePlatform::system()
{
    UpdatePlatform platform;
    platform.installedVersion = [] { return QCoreApplication::applicationVersion(); };
    platform.appImagePath = []() -> std::optional<QString> {
        // qEnvironmentVariable returns an empty string when APPIMAGE is unset, so both unset and
        // empty give none.
        const QString path = qEnvironmentVariable("APPIMAGE");
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    platform.startDetached = [](const QString &program) { return QProcess::startDetached(program, {}); };
    platform.exit = [](int code) { QCoreApplication::exit(code); };
    return platform;
}

UpdateService::UpdateService(UpdateSettings settings, UpdatePlatform platform)
    : _settings(std::move(settings))
    , _platform(std::move(platform))
{
}

bool UpdateService::isNewerVersion(const QString &latest, const QString &current)
{
    const QList<qint64> a = versionParts(latest);
    const QList<qint64> b = versionParts(current);
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qint64 left = i < a.size() ? a.at(i) : 0;
        const qint64 right = i < b.size() ? b.at(i) : 0;
        if (left != right)
            return left > right;
    }
    return false;
}

bool UpdateService::isValidVersionText(const QString &version)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z][0-9A-Za-z.+-]*$"));
    // The first character must be a letter or digit and ".." is refused, so a version cannot
    // contain "/" or climb paths when it is put into a download address. An empty string fails the
    // pattern.
    return pattern.match(version).hasMatch() && !version.contains(u"..");
}

QString UpdateService::normalizeInstalledVersion(const QString &version)
{
    if (version.split(QLatin1Char('.')).size() == 3)
        return version + QStringLiteral(".0");
    return version;
}

QCoro::Task<UpdateCheckResult> UpdateService::checkForUpdates() const
{
    UpdateCheckResult result;
    try {
        const QString installed = normalizeInstalledVersion(_platform.installedVersion());
        HttpClient client(QUrl(), kCheckTimeout);
        const HttpResponse response = co_await client.get(_settings.latestVersionUrl.toString());
        // A bad status or transport error is not treated as an exception: the installed version is
        // still reported and latestVersion stays empty.
        if (response.status != 200 || response.error != HttpError::None) {
            result.currentVersion = installed;
            co_return result;
        }
        // The decoder is stateless and reports invalid byte sequences through hasError, so broken
        // UTF-8 is refused rather than replaced.
        const std::optional<QString> text = strictUtf8(response.body);
        if (!text)
            throw FormatError(QStringLiteral("latest version is not valid UTF-8"));
        const QString latest = text->trimmed();
        if (!isValidVersionText(latest))
            throw FormatError(QStringLiteral("invalid version text"));
        result.currentVersion = installed;
        result.latestVersion = latest;
        result.updateAvailable = isNewerVersion(latest, installed);
        logDebug(QStringLiteral("Desktop update check: current=%1, latest=%2, updateAvailable=%3")
                     .arg(installed, latest, result.updateAvailable ? QStringLiteral("true") : QStringLiteral("false")));
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("Desktop update check failed: ") + errorText(error));
        // Resets every field, which is why currentVersion is empty after an error but set after a
        // bad status.
        result = UpdateCheckResult{};
    }
    co_return result;
}

QCoro::Task<QString> UpdateService::publishedDigest(QString version) const
{
    static const QRegularExpression hex64(QStringLiteral("[0-9A-Fa-f]{64}"));
    HttpClient client(QUrl(), kCheckTimeout);
    const HttpResponse release = co_await client.get(
        QStringLiteral("%1/repos/%2/releases/tags/v%3").arg(_settings.apiBase, _settings.releaseRepository, version),
        releaseHeaders());
    // The release record of tag "v<version>" is tried first; any failure or missing field falls
    // through to the sidecar file.
    if (release.ok()) {
        const std::optional<Json> record = release.json();
        if (record && record->is_object() && record->contains("assets") && (*record)["assets"].is_array()) {
            for (const Json &asset : (*record)["assets"]) {
                if (!asset.is_object() || jsonString(asset, "name") != QLatin1String(assetName))
                    continue;
                const QString digest = jsonString(asset, "digest");
                // The pattern is unanchored, so the exact length of 7 + 64 ensures the text after
                // "sha256:" is exactly 64 hex digits with nothing before or after.
                if (digest.startsWith(u"sha256:") && hex64.match(digest.mid(7)).hasMatch() && digest.size() == 7 + 64) {
                    QString value = digest.mid(7).toLower();
                    co_return value;
                }
            }
        }
    }
    const HttpResponse sidecar = co_await client.get(QStringLiteral("%1/v%2/%3.sha256")
                                                         .arg(_settings.releaseDownloadBase, version,
                                                              QLatin1String(assetName)));
    if (sidecar.ok()) {
        // The sidecar "<asset>.sha256" may hold more text, such as a file name; the first run of
        // 64 hex digits is taken and lowercased like the API value.
        const QRegularExpressionMatch match = hex64.match(QString::fromLatin1(sidecar.body));
        if (match.hasMatch()) {
            QString value = match.captured(0).toLower();
            co_return value;
        }
    }
    throw FormatError(QStringLiteral("Update could not be verified"));
}

QCoro::Task<> UpdateService::startLinuxUpdate(QString version, UpdateProgress onProgress) const
{
    const std::optional<QString> appImage = _platform.appImagePath();
    if (!appImage)
        throw StateError(
            QStringLiteral("Could not find original AppImage path. Make sure you are running the AppImage directly."));
    // Checked before the version is put into the download address.
    if (!isValidVersionText(version))
        throw FormatError(QStringLiteral("Update could not be verified"));
    const QUrl address(QStringLiteral("%1/v%2/%3").arg(_settings.releaseDownloadBase, version, QLatin1String(assetName)));
    // The staging file sits in the AppImage's own folder.
    const QString staging = *appImage + QStringLiteral(".new");
    LoggingService::info(QStringLiteral("Starting Linux AppImage update to ") + version);
    try {
        const DownloadProgress relay = DownloadRelay{onProgress};
        co_await DesktopSelfUpdater::download(address, staging, relay);
        if (onProgress)
            onProgress(QStringLiteral("Installing update..."), std::nullopt);
        // The digest is fetched only after the download, so a failed lookup still ends in the
        // catch below, which removes the staged file.
        const QString digest = co_await publishedDigest(version);
        co_await DesktopSelfUpdater::replaceAppImage(staging, *appImage, digest);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Linux update failed"), error);
        // Any failure in download, digest or replacement removes the staged file before
        // rethrowing, so no partial "<AppImage>.new" is left.
        if (QFile::exists(staging))
            QFile::remove(staging);
        throw;
    }
    // The new program replaced the old file; the process ends only once it has started.
    if (!_platform.startDetached(*appImage))
        throw StateError(QStringLiteral("Update installed; please restart Kestrine"));
    LoggingService::info(QStringLiteral("Updated AppImage launched, exiting application"));
    // Reached only after the new program has started.
    _platform.exit(0);
}

QCoro::Task<std::optional<QString>> UpdateService::takeWindowsMovedFrom() const
{
    // No relocation is tracked in this build, so the coroutine always yields none.
    co_return std::nullopt;
}

} // namespace kestrine
