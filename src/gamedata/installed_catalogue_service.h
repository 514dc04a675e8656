#pragma once

#include "gamedata/catalogue_service.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

class HomebrewPackStore;

// Finds and parses the installed data of one game system: the directory "BSData/<system id>" of
// the application data directory holds ".gst" and ".cat" files in XML and ".json" files in the
// JSON form, which is converted off the UI thread. Reads only, caches nothing; one load at a time
// per instance, since every loadCatalogue refills the library list.
class InstalledCatalogueService final : public CatalogueService
{
public:
    struct Options
    {
        // The directory holding the system directories; "<app data>/BSData" when unset.
        std::optional<QString> root;
        // Compiled homebrew catalogues; the registered store when null, none when neither.
        std::shared_ptr<HomebrewPackStore> homebrew;
    };

    InstalledCatalogueService();
    explicit InstalledCatalogueService(Options options);

    // Throws IoError "No .gst/.json game system file found" when the directory has none.
    QCoro::Task<Shared<GameSystem>> loadGameSystem(QString systemId) override;
    // ".cat" files and non-game-system ".json" files, then the compiled homebrew names.
    QCoro::Task<QStringList> loadCatalogues(QString systemId) override;
    // Throws IoError "No .cat file found" when the catalogue has no file; a file that does not
    // read throws the parser's error and leaves the library list as it was.
    QCoro::Task<Shared<Catalogue>> loadCatalogue(QString systemId, QString catalogueName) override;
    [[nodiscard]] SharedList<Catalogue> libraryCatalogues() const override { return _libraries; }
    // The text of a catalogue of the system "wh40k-11e_main", or none.
    QCoro::Task<std::optional<QString>> readCatalogueRaw(QString catalogueName) override;

    // The library by name, else by target id; the empty library placeholder when neither is found.
    QCoro::Task<Shared<Catalogue>> loadLibrary(QString systemId, QString libraryName, QString targetId);
    // The catalogue file of that id in the directory (or among the system's homebrew packs).
    QCoro::Task<std::optional<QString>> findCatalogueFileByTargetId(QString targetId, QString directory);

    // The library returned when a linked library cannot be found or read.
    [[nodiscard]] static std::shared_ptr<Catalogue> emptyLibrary();

private:
    struct LoadRun;

    QCoro::Task<QString> systemDirectory(QString systemId) const;
    QCoro::Task<std::optional<QString>> findCatalogueFile(QString directory, QString name);
    QCoro::Task<std::shared_ptr<Catalogue>> loadLibraryFile(QString directory, QString name,
                                                            QString targetId, LoadRun *run);
    QCoro::Task<std::shared_ptr<Catalogue>> libraryFromFile(QString file, LoadRun *run);
    [[nodiscard]] HomebrewPackStore *homebrew() const;

    Options _options;
    SharedList<Catalogue> _libraries;
};

} // namespace kestrine
