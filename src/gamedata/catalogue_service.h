#pragma once

#include "gamedata/catalogue.h"
#include "gamedata/game_system.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine {

// Finds and reads installed game data; each host holds its own. A game-system directory is the
// name of a system's directory below "BSData" (its installed id).
class CatalogueService
{
public:
    virtual ~CatalogueService() = default;

    virtual QCoro::Task<Shared<GameSystem>> loadGameSystem(QString gameSystemDirectory) = 0;
    // The names of the catalogues of the game system.
    virtual QCoro::Task<QStringList> loadCatalogues(QString gameSystemDirectory) = 0;
    // Loads the catalogue and the library catalogues it links.
    virtual QCoro::Task<Shared<Catalogue>> loadCatalogue(QString gameSystemDirectory,
                                                         QString catalogueName) = 0;
    [[nodiscard]] virtual SharedList<Catalogue> libraryCatalogues() const = 0;
    // The raw text of a catalogue of the installed 11th-edition system; none when not found.
    virtual QCoro::Task<std::optional<QString>> readCatalogueRaw(QString catalogueName);
};

} // namespace kestrine
