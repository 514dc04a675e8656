#pragma once

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace kestrine {

// A fraction from 0.0 to 1.0, or none while the total is unknown.
using DownloadProgress = std::function<void(std::optional<double>)>;

// The two file steps of the application's self-update: the download of the new AppImage and its
// checked swap onto the running one.
class DesktopSelfUpdater final
{
public:
    static constexpr std::chrono::milliseconds connectTimeout{30'000};
    static constexpr std::chrono::milliseconds idleTimeout{60'000};

    DesktopSelfUpdater() = delete;

    // Writes the body of a GET to the file, reporting at most one fraction per whole percent.
    // Throws IoError "Download failed (HTTP <status>)", "Downloaded file is empty" or
    // "Download incomplete (<received> of <length> bytes)"; the file is then deleted.
    static QCoro::Task<> download(QUrl address, QString file, DownloadProgress onProgress);

    // Refuses a file that is not an ELF program (FormatError "Downloaded file is not an AppImage")
    // or whose SHA-256 is not the published one (FormatError "Update could not be verified"), then
    // marks it executable and renames it onto the target in one step.
    static QCoro::Task<> replaceAppImage(QString newFile, QString targetPath, QString expectedSha256);

    // The SHA-256 of a file in lower-case hexadecimal, or none when it cannot be read.
    [[nodiscard]] static std::optional<QString> sha256Of(const QString &file);
};

} // namespace kestrine
