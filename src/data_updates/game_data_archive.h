#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace kestrine {

// Limits that keep a hostile or broken archive from filling the disk or the memory.
struct ArchiveLimits
{
    qint64 maxEntryBytes = 256LL * 1024 * 1024;
    qint64 maxTotalBytes = 2LL * 1024 * 1024 * 1024;
    int maxEntries = 200'000;
};

// The game-data files (regular entries ending ".cat", ".gst" or ".json") of a tar.gz repository
// archive, written below a staging directory without the archive's top-level directory.
class GameDataArchive final
{
public:
    using Progress = std::function<void(int done, int total)>;

    explicit GameDataArchive(QByteArray gzippedTar, ArchiveLimits limits = {});

    // The names of the game-data entries, in archive order. Throws FormatError on a broken archive.
    [[nodiscard]] QStringList gameDataEntries() const;

    // Writes every game-data entry whose cleaned path stays inside staging; entries with no path
    // left are skipped with a warning. Gives the number of files written; throws on failure.
    int extractTo(const QString &staging, const Progress &progress) const;

private:
    QByteArray _bytes;
    ArchiveLimits _limits;
};

[[nodiscard]] bool isGameDataFile(const QString &path);

} // namespace kestrine
