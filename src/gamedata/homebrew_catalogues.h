#pragma once

#include "gamedata/catalogue.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

// What a homebrew pack changes in the official libraries it extends.
class HomebrewOverlay
{
public:
    virtual ~HomebrewOverlay() = default;
    // The id of the official catalogue the pack extends, or none.
    [[nodiscard]] virtual std::optional<QString> baseCatalogueId() const = 0;
    // Patches one loaded library catalogue in place with the pack's content.
    virtual void applyToLibrary(Catalogue &library) = 0;
};

// The compiled homebrew catalogues below "homebrew/<system id>" of the application data directory.
class HomebrewPackStore
{
public:
    virtual ~HomebrewPackStore() = default;
    // Base names of the compiled catalogue files of the system.
    virtual QCoro::Task<QStringList> compiledCatalogueNames(QString systemId) = 0;
    // The compiled catalogue file whose base name is the name, or none.
    virtual QCoro::Task<std::optional<QString>> findCompiledByName(QString systemId, QString catalogueName) = 0;
    // The compiled catalogue file whose pack gives that catalogue id, or none.
    virtual QCoro::Task<std::optional<QString>> findCompiledByTargetId(QString systemId, QString catalogueId) = 0;
    // The pack's overlay of a compiled catalogue file and its parsed catalogue; null when the pack
    // cannot be read.
    virtual QCoro::Task<std::shared_ptr<HomebrewOverlay>> overlayFor(QString file,
                                                                   std::shared_ptr<const Catalogue> catalogue) = 0;
    // True when a list of that installed system and catalogue needs a pack that is not installed.
    [[nodiscard]] virtual bool isPackMissing(const QString &gameSystemName, const QString &catalogue) const = 0;
};

// True when a segment of the path is "homebrew".
[[nodiscard]] bool isHomebrewPath(const QString &path);

} // namespace kestrine
