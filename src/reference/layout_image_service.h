#pragma once

#include "foundation/maker_api_settings.h"
#include "reference/layout_image.h"

#include <QList>
#include <QStringList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace kestrine {

class HttpClient;
template <typename Value> class SharedRun;

// The mission layout pictures of the maker's API server, kept in "layouts11e/" of the application
// data directory. A refresh downloads a newly published set, resumes an interrupted one, and only
// advances the local version once every picture arrived. Never fails towards its callers.
class LayoutImageService
{
public:
    static constexpr std::chrono::milliseconds kTimeout{60'000};

    explicit LayoutImageService(MakerApiSettings settings = {}, std::chrono::milliseconds timeout = kTimeout);
    virtual ~LayoutImageService();
    LayoutImageService(const LayoutImageService &) = delete;
    LayoutImageService &operator=(const LayoutImageService &) = delete;

    // The layouts of the local manifest; an absent manifest is looked for again on the next call.
    QCoro::Task<QList<LayoutImage>> loadLayouts();
    // The layouts of the pair in either order, by letter; none when either name is empty.
    QCoro::Task<QList<LayoutImage>> layoutsForDispositions(QString yours, QString opponents);
    // Those of layoutsForDispositions whose picture is on disk.
    QCoro::Task<QList<LayoutImage>> availableLayoutsForDispositions(QString yours, QString opponents);
    QCoro::Task<std::optional<LayoutImage>> findByBaseImage(QString baseImage);
    // Also finds a layout no longer in the manifest by its derived picture name.
    QCoro::Task<bool> hasLocalImageFor(QString baseImage);
    // The cache file named by the measurement image, existing or not; none for an unsafe name.
    QCoro::Task<std::optional<QString>> localFileFor(LayoutImage layout);
    // Refreshes when the local manifest has no layouts.
    QCoro::Task<> ensureDownloaded();
    // True when a refresh ran its download steps, even when some pictures failed; false when
    // nothing was due or the refresh failed. One refresh at a time: callers share the running one.
    virtual QCoro::Task<bool> checkForUpdate();

private:
    struct Listing;

    QCoro::Task<QString> cacheDir();
    QCoro::Task<std::optional<Listing>> fetchListing();
    QCoro::Task<QByteArray> downloadFile(QString address);
    QCoro::Task<QList<std::pair<QString, QString>>> downloadImages(QString directory, QList<std::pair<QString, QString>> files);
    QCoro::Task<> writePendingState(QString directory, QString version, QStringList names);
    QCoro::Task<bool> refresh();
    QCoro::Task<> runShared(std::shared_ptr<SharedRun<bool>> run);

    MakerApiSettings _maker;
    std::chrono::milliseconds _timeout;
    std::unique_ptr<HttpClient> _http;
    std::optional<QList<LayoutImage>> _layouts;
    std::shared_ptr<SharedRun<bool>> _running;
    // Expires with the service, for refreshes still running.
    std::shared_ptr<bool> _alive;
};

} // namespace kestrine
