#pragma once

#include "rules/catalogue_service.h"

#include <QHash>

namespace kestrine {

// Reads the game system and catalogues of one game-system directory (".gst" and ".cat" files).
class DirectoryCatalogueService final : public CatalogueService
{
public:
    QCoro::Task<Shared<GameSystem>> loadGameSystem(QString gameSystemDirectory) override;
    QCoro::Task<QStringList> loadCatalogues(QString gameSystemDirectory) override;
    QCoro::Task<Shared<Catalogue>> loadCatalogue(QString gameSystemDirectory, QString catalogueName) override;
    [[nodiscard]] SharedList<Catalogue> libraryCatalogues() const override { return _libraries; }

private:
    void readDirectory(const QString &directory);

    QString _directory;
    SharedList<Catalogue> _catalogues;
    SharedList<Catalogue> _libraries;
};

} // namespace kestrine
