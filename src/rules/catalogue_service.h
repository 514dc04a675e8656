#pragma once

#include "gamedata/catalogue.h"
#include "gamedata/game_system.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kestrine {

// Finds and reads installed game data; each host holds its own.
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
};

} // namespace kestrine
