/*
 * Loads game-system data from the files of one directory. The first ".gst" file in name order
 * gives the game system, and every ".cat" file is parsed into a cache that listing and loading
 * catalogues both read. readDirectory fills that cache and reuses it while the directory is
 * unchanged and the cache is not empty. loadCatalogue then gathers the chosen catalogue's
 * libraries, which libraryCatalogues returns until the next successful load. The coroutines do all
 * their work before co_return, and a file that cannot be opened throws IoError.
 */
#include "rules/directory_catalogue_service.h"

#include "foundation/errors.h"
#include "gamedata/catalogue_parser.h"
#include "gamedata/game_system_parser.h"

#include <QDir>
#include <QFile>

namespace kestrine {

namespace {

// Reads the whole file at once. A file that cannot be opened throws IoError with its path.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Cannot read ") + path);
    return file.readAll();
}

} // namespace

void DirectoryCatalogueService::readDirectory(const QString &directory)
{
    // An empty directory is re-read on every call because the cache stays empty. Files are parsed
    // in name order, and _directory is updated only after all of them are parsed.
    if (directory == _directory && !_catalogues.empty())
        return;
    _catalogues.clear();
    const QDir dir(directory);
    for (const QString &name : dir.entryList({QStringLiteral("*.cat")}, QDir::Files, QDir::Name))
        _catalogues.push_back(CatalogueParser::parseCatalogue(QByteArrayView(readAll(dir.filePath(name)))));
    _directory = directory;
}

QCoro::Task<Shared<GameSystem>> DirectoryCatalogueService::loadGameSystem(QString gameSystemDirectory)
{
    const QDir dir(gameSystemDirectory);
    // Only the first ".gst" file by name is parsed; any others are ignored.
    const QStringList files = dir.entryList({QStringLiteral("*.gst")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        throw IoError(QStringLiteral("No game system file in ") + gameSystemDirectory);
    Shared<GameSystem> gameSystem =
        GameSystemParser::parseGameSystem(QByteArrayView(readAll(dir.filePath(files.front()))));
    co_return gameSystem;
}

QCoro::Task<QStringList> DirectoryCatalogueService::loadCatalogues(QString gameSystemDirectory)
{
    readDirectory(gameSystemDirectory);
    QStringList names;
    for (const auto &catalogue : _catalogues)
        names << catalogue->name;
    co_return names;
}

QCoro::Task<Shared<Catalogue>> DirectoryCatalogueService::loadCatalogue(QString gameSystemDirectory,
                                                                        QString catalogueName)
{
    readDirectory(gameSystemDirectory);
    Shared<Catalogue> found;
    // When names repeat, the last matching catalogue in file-name order wins.
    for (const auto &catalogue : _catalogues) {
        if (catalogue->name == catalogueName)
            found = catalogue;
    }
    if (!found)
        throw IoError(QStringLiteral("No catalogue named ") + catalogueName);
    SharedList<Catalogue> libraries;
    // Depth-first search over catalogue links, starting from the found catalogue. Its id starts in
    // seen, so it is never listed as its own library, and a target shared by several catalogues or
    // reached through a cycle is handled once. Every cached catalogue with the target id is added,
    // and targets missing from the directory are skipped.
    QSet<QString> seen{found->id};
    SharedList<Catalogue> pending{found};
    while (!pending.empty()) {
        const Shared<Catalogue> current = pending.back();
        pending.pop_back();
        for (const auto &link : current->catalogueLinks) {
            if (seen.contains(link->targetId))
                continue;
            seen.insert(link->targetId);
            for (const auto &catalogue : _catalogues) {
                if (catalogue->id == link->targetId) {
                    libraries.push_back(catalogue);
                    pending.push_back(catalogue);
                }
            }
        }
    }
    // Replaced only when the catalogue was found, so a throw above keeps the previous library
    // list.
    _libraries = libraries;
    co_return found;
}

} // namespace kestrine
