#pragma once

#include "data_updates/direct_source.h"
#include "data_updates/github_service.h"
#include "data_updates/listing_source.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>

namespace kestrine {

class HomebrewPackStore;

// The registry of the game systems installed below "BSData": listing (cached per thread until
// invalidated), catalogue names, last download time, deletion, clean-up of duplicates and
// staging directories, and the foreground installs from each kind of source.
class GameSystemService final
{
public:
    explicit GameSystemService(std::shared_ptr<GitHubService> gitHubService);

    [[nodiscard]] GitHubService &gitHubService() const { return *_gitHubService; }

    // Directory names below "BSData" except staging ones; [] (not cached) on error.
    static QCoro::Task<QStringList> getDownloadedGameSystems();
    // Empties the cache and tells the installed-systems listener.
    static void invalidateDownloadedGameSystems();
    // Deletes staging directories and the older copies of one system written with and without its
    // "_main" or "_master" suffix; never throws.
    static QCoro::Task<> cleanupDuplicateGameSystems();
    // ".cat" and non-game-system ".json" names, then compiled homebrew names; [] without the directory.
    static QCoro::Task<QStringList> getCataloguesForGameSystem(QString systemId, HomebrewPackStore *homebrew = nullptr);
    // "d MMM yyyy HH:mm" of the last download, "Never" or "Unknown".
    static QCoro::Task<QString> getLastDownloadedTime(QString systemId);
    static QCoro::Task<QString> getGameSystemDirectory(QString systemId);
    // Throws FormatError "Invalid game system id" for an id that is not one directory of BSData.
    static QCoro::Task<> deleteGameSystem(QString systemId);

    // "owner/repository" and a branch.
    QCoro::Task<> downloadGameSystem(QString repositoryPath, QString branch, ProgressCallback progress);
    QCoro::Task<> downloadGameSystemFromR2(R2Sentinel sentinel, ProgressCallback progress);
    QCoro::Task<> downloadGameSystemDirect(DirectSourceEntry entry, ProgressCallback progress);

    // The listing settings of downloadGameSystemFromR2 (the public site by default).
    ListingSettings listingSettings;

private:
    std::shared_ptr<GitHubService> _gitHubService;
};

} // namespace kestrine
