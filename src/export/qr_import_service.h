#pragma once

#include "gamedata/army_list.h"
#include "gamedata/shared_army_list.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kestrine {

// The share client the QR import fetches through: the registered account service's
// getSharedList, or a stand-in in tests.
using SharedListFetch = std::function<QCoro::Task<std::optional<SharedArmyList>>(QString shareId)>;

// Turns a scanned share link or bare share id into the list of that share. Stores nothing; the
// home screen imports the list and the set-opponent dialog keeps it with the remembered share's
// owner. Every failure ends in a message bar and no list.
class QrImportService final
{
public:
    explicit QrImportService(SharedListFetch fetch = {});

    QCoro::Task<ArmyListPtr> importListFromQrCode(QString scannedText);
    QCoro::Task<ArmyListPtr> importOpponentListFromQrCode(QString scannedText);

    // The share fetched by the latest import, or none.
    [[nodiscard]] const std::optional<SharedArmyList> &lastSharedList() const { return _lastSharedList; }

    // The message bar text for a failure's text, by the first matching rule.
    [[nodiscard]] static QString failureMessage(const QString &errorText);

private:
    SharedListFetch _fetch;
    std::optional<SharedArmyList> _lastSharedList;
};

} // namespace kestrine
