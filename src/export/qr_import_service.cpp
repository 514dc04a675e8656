/*
 * Imports an army list from a scanned QR share. importListFromQrCode checks connectivity, extracts
 * the share id, fetches the share through the injected fetch, checks that the share's game system
 * is downloaded, then parses the roster. Each early failure shows an error message bar and returns
 * an empty ArmyListPtr. Exceptions are caught, logged, and turned into a user message by
 * failureMessage. The fetched share stays readable through lastSharedList after the call.
 */
#include "export/qr_import_service.h"

#include "app/game_system_ids.h"
#include "cloud/firebase_account_service.h"
#include "data_updates/game_system_service.h"

#include "gamedata/list_utils.h"
#include "gamedata/roster_xml.h"

#include "foundation/app_snackbar.h"
#include "foundation/connectivity_utils.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"

namespace kestrine {

namespace {

// The default fetch requires the registered FirebaseRestService to be a FirebaseAccountService;
// otherwise it throws StateError, which the import catches and reports as "Import Failed".
QCoro::Task<std::optional<SharedArmyList>> fetchFromAccount(QString shareId)
{
    auto *account = dynamic_cast<FirebaseAccountService *>(Services::tryFind<FirebaseRestService>());
    if (!account)
        throw StateError(QStringLiteral("The share service is not available"));
    std::optional<SharedArmyList> share = co_await account->getSharedList(shareId);
    co_return share;
}

void showBar(const QString &title, const QString &message, std::chrono::milliseconds duration, bool error)
{
    MessageBar bar;
    bar.style = error ? MessageBar::Style::Error : MessageBar::Style::Normal;
    bar.title = title;
    bar.message = message;
    bar.duration = duration;
    AppSnackbar::present(bar);
}

} // namespace

QrImportService::QrImportService(SharedListFetch fetch)
    : _fetch(fetch ? std::move(fetch) : SharedListFetch(fetchFromAccount))
{
}

// Rules are checked in order and matching is case-sensitive: "404 network" gives "List not found",
// and "Network down" matches no rule and gives the generic text.
QString QrImportService::failureMessage(const QString &errorText)
{
    if (errorText.contains(QStringLiteral("401")) || errorText.contains(QStringLiteral("UNAUTHENTICATED")))
        return QStringLiteral("Authentication error. Please try again.");
    if (errorText.contains(QStringLiteral("404")))
        return QStringLiteral("List not found. Please check the QR code and try again.");
    if (errorText.contains(QStringLiteral("network")) || errorText.contains(QStringLiteral("connection")))
        return QStringLiteral("Network error. Please check your connection and try again.");
    return QStringLiteral("Failed to import list from QR code");
}

QCoro::Task<ArmyListPtr> QrImportService::importListFromQrCode(QString scannedText)
{
    // Cleared first so that a failed import never leaves an earlier share visible.
    _lastSharedList.reset();
    try {
        const bool offline = co_await ConnectivityUtils::isOffline();
        if (offline) {
            showBar(QStringLiteral("No Internet"), QStringLiteral("Please connect to the internet to import a list."),
                    std::chrono::seconds(4), true);
            co_return ArmyListPtr();
        }
        const QString shareId = extractListIdFromUrl(scannedText);
        std::optional<SharedArmyList> share = co_await _fetch(shareId);
        if (!share) {
            showBar(QStringLiteral("Error"), QStringLiteral("List not found."), std::chrono::seconds(4), true);
            co_return ArmyListPtr();
        }
        // Stored as soon as it is fetched, so it stays set even when the game system check or the
        // parse below fails.
        _lastSharedList = share;
        // The share's name is normalized before it is compared with the names of downloaded game
        // systems.
        const QString system = normalizeGameSystemName(share->gameSystemName);
        const QStringList installed = co_await GameSystemService::getDownloadedGameSystems();
        if (!installed.contains(system)) {
            showBar(QStringLiteral("Game System Required"),
                    QStringLiteral("Please download the %1 game system first.").arg(system), std::chrono::seconds(4), true);
            co_return ArmyListPtr();
        }
        ArmyListPtr list = std::make_shared<ArmyList>(ArmyListParser::parseArmyList(share->rosterData));
        co_return list;
    } catch (const std::exception &error) {
        const QString reason = errorText(error);
        LoggingService::error(QStringLiteral("QR import error: ") + reason);
        showBar(QStringLiteral("Import Failed"), failureMessage(reason), std::chrono::seconds(4), true);
    }
    // Reached only after a caught exception.
    co_return ArmyListPtr();
}

QCoro::Task<ArmyListPtr> QrImportService::importOpponentListFromQrCode(QString scannedText)
{
    // Same path as a normal import; callers differ only in what they do with the list and
    // lastSharedList.
    return importListFromQrCode(std::move(scannedText));
}

} // namespace kestrine
