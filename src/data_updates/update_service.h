#pragma once

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kestrine {

struct UpdateCheckResult
{
    // The installed version ("" when the check failed with an error).
    QString currentVersion;
    // The published newest version ("" when it could not be read).
    QString latestVersion;
    bool updateAvailable = false;
};

// Where releases are published; the values are settings.
struct UpdateSettings
{
    QUrl latestVersionUrl{QStringLiteral("https://raw.githubusercontent.com/kestrine-app/kestrine/main/latest-version.txt")};
    // Release assets are below "<base>/v<version>/".
    QString releaseDownloadBase = QStringLiteral("https://github.com/kestrine-app/kestrine/releases/download");
    // The code host's API and the repository whose release records carry the asset digests.
    QString apiBase = QStringLiteral("https://api.github.com");
    QString releaseRepository = QStringLiteral("kestrine-app/kestrine");
};

// What the self-update needs of the platform; the defaults are the real ones.
struct UpdatePlatform
{
    // The installed version from the package information.
    std::function<QString()> installedVersion;
    // The running AppImage ($APPIMAGE), or none.
    std::function<std::optional<QString>()> appImagePath;
    // Starts the program detached without arguments; false when it could not be started.
    std::function<bool(const QString &)> startDetached;
    // Ends the application with the exit code.
    std::function<void(int)> exit;

    static UpdatePlatform system();
};

using UpdateProgress = std::function<void(const QString &, std::optional<double>)>;

// Finds a newer release of the application and, on Linux, replaces the running AppImage by it
// after checking its published SHA-256, then starts it and quits.
class UpdateService final
{
public:
    static constexpr const char *assetName = "kestrine-x86_64.AppImage";

    explicit UpdateService(UpdateSettings settings = {}, UpdatePlatform platform = UpdatePlatform::system());

    // Never throws; a failure gives no update.
    QCoro::Task<UpdateCheckResult> checkForUpdates() const;
    // Throws the error that stopped the update; the running AppImage is then unchanged and the
    // staging file "<AppImage>.new" removed. On success the application quits.
    QCoro::Task<> startLinuxUpdate(QString version, UpdateProgress onProgress) const;
    [[nodiscard]] std::optional<QString> linuxAppImagePath() const { return _platform.appImagePath(); }
    // The former install folder after a relocation; always none on Linux.
    QCoro::Task<std::optional<QString>> takeWindowsMovedFrom() const;

    [[nodiscard]] static bool isNewerVersion(const QString &latest, const QString &current);
    // A release version that may form a download address.
    [[nodiscard]] static bool isValidVersionText(const QString &version);
    // Three-part versions get ".0".
    [[nodiscard]] static QString normalizeInstalledVersion(const QString &version);

private:
    QCoro::Task<QString> publishedDigest(QString version) const;

    UpdateSettings _settings;
    UpdatePlatform _platform;
};

} // namespace kestrine
