#pragma once

#include "foundation/storage_core.h"

#include <QString>
#include <QTemporaryDir>

namespace kestrine::test {

// A fresh, empty application data directory for the lifetime of this object: installs a resolver
// that returns it (with nothing cached) and restores the previous resolver and cache after.
class TempDataDir final
{
public:
    TempDataDir();
    ~TempDataDir();
    TempDataDir(const TempDataDir &) = delete;
    TempDataDir &operator=(const TempDataDir &) = delete;

    [[nodiscard]] QString path() const { return _dir.path(); }
    // path() joined with a relative path.
    [[nodiscard]] QString filePath(const QString &relative) const { return _dir.filePath(relative); }

private:
    QTemporaryDir _dir;
    AppDataDirectoryState _previous;
};

} // namespace kestrine::test
