/*
 * Sets the integration visibility flags from remote config. Each check looks up the Firebase
 * account service, reads config/<id> with a time limit bound to _context, and writes the visible
 * flag and, where present, the eleventh flag. A missing service, a timeout or an exception each
 * drive the flags toward false, and an expired _context stops any write. refreshExportVisibility
 * skips the work while offline and otherwise awaits seven of the checks one after another; the
 * Quillbrook and Orbit Desk checks are not part of it.
 */
#include "cloud/integration_visibility.h"

#include "app/time_limit.h"
#include "cloud/cloud_failure_log.h"
#include "cloud/firebase_account_service.h"
#include "foundation/connectivity_utils.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"

#include <QPointer>

namespace kestrine {

namespace {

// Renders a bool as "true" or "false" for the completion log line.
QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QCoro::Task<> FirestoreIntegrationVisibility::checkIntegrationConfig(Rx<bool> *visible, QString id,
                                                                     QString label,
                                                                     Rx<bool> *eleventh)
{
    // The switches belong to this service; a check still running when it goes leaves them alone.
    const QPointer<QObject> alive(&_context);
    try {
        LoggingService::info(QStringLiteral("Checking ") + label + QStringLiteral(" config..."));
        // Yields null either when no FirebaseRestService is registered or when the registered one
        // is not a FirebaseAccountService. Both cases take the default-to-false path.
        auto *account = dynamic_cast<FirebaseAccountService *>(
            Services::tryFind<FirebaseRestService>());
        if (!account) {
            LoggingService::warning(QStringLiteral("Firebase service not available, defaulting ")
                                    + label + QStringLiteral(" to false"));
            visible->setValue(false);
            // eleventh is null for switches that have no 11th flag (Quillbrook and Orbit Desk), so
            // it is written only when given.
            if (eleventh)
                eleventh->setValue(false);
            co_return;
        }
        auto read = account->getIntegrationConfig(id, label);
        const std::optional<FirebaseAccountService::IntegrationConfig> answer =
            co_await withinTimeLimit(std::move(read), kCheckLimit, &_context);
        // Returns without writing if _context was destroyed during the wait, because the flags
        // belong to the same object.
        if (!alive)
            co_return;
        // On a timeout, the default-constructed IntegrationConfig's values are written.
        FirebaseAccountService::IntegrationConfig config;
        if (answer)
            config = *answer;
        else
            LoggingService::warning(label + QStringLiteral(" config check timed out at app "
                                                           "controller level, defaulting to false"));
        visible->setValue(config.visible);
        if (eleventh)
            eleventh->setValue(config.eleventh);
        LoggingService::info(label + QStringLiteral(" config check completed: visible=")
                             + flagText(config.visible) + QStringLiteral(", 11th=")
                             + flagText(config.eleventh));
    } catch (const std::exception &error) {
        // The same lifetime guard applies on the exception path before any flag is touched.
        if (!alive)
            co_return;
        logCloudFailure(QStringLiteral("Error checking ") + label + QStringLiteral(" config: "), error);
        visible->setValue(false);
        if (eleventh)
            eleventh->setValue(false);
    }
}

QCoro::Task<> FirestoreIntegrationVisibility::checkArmyAssistConfig()
{
    // Each wrapper binds one config id and log label to its own pair of flags.
    return checkIntegrationConfig(&_armyAssistVisible, QStringLiteral("armyassist"),
                                  QStringLiteral("Army Assist"), &_armyAssistEleventh);
}

QCoro::Task<> FirestoreIntegrationVisibility::checkWar40kConfig()
{
    return checkIntegrationConfig(&_war40kVisible, QStringLiteral("war40k"),
                                  QStringLiteral("WAR 40K"), &_war40kEleventh);
}

QCoro::Task<> FirestoreIntegrationVisibility::checkAuspexArrayConfig()
{
    return checkIntegrationConfig(&_auspexArrayVisible, QStringLiteral("auspexarray"),
                                  QStringLiteral("Auspex Array"), &_auspexArrayEleventh);
}

QCoro::Task<> FirestoreIntegrationVisibility::checkAdeptusMinimusConfig()
{
    return checkIntegrationConfig(&_adeptusMinimusVisible, QStringLiteral("adeptusminimus"),
                                  QStringLiteral("Adeptus Minimus"), &_adeptusMinimusEleventh);
}

QCoro::Task<> FirestoreIntegrationVisibility::checkDaimonUnitCrunchConfig()
{
    return checkIntegrationConfig(&_daimonUnitCrunchVisible, QStringLiteral("daimonunitcrunch"),
                                  QStringLiteral("Daimon (UnitCrunch)"), &_daimonUnitCrunchEleventh);
}

QCoro::Task<> FirestoreIntegrationVisibility::checkGameDatacardsConfig()
{
    return checkIntegrationConfig(&_gameDatacardsVisible, QStringLiteral("gamedatacards"),
                                  QStringLiteral("Game Datacards"), &_gameDatacardsEleventh);
}

QCoro::Task<> FirestoreIntegrationVisibility::checkFindMyListConfig()
{
    return checkIntegrationConfig(&_findMyListVisible, QStringLiteral("findmylist"),
                                  QStringLiteral("Find My List"), &_findMyListEleventh);
}

QCoro::Task<> FirestoreIntegrationVisibility::checkQuillbrookConfig()
{
    // Passes no eleventh flag, so only the visible switch is set.
    return checkIntegrationConfig(&_quillbrookVisible, QStringLiteral("quillbrook"),
                                  QStringLiteral("Quillbrook"), nullptr);
}

QCoro::Task<> FirestoreIntegrationVisibility::checkOrbitDeskConfig()
{
    return checkIntegrationConfig(&_orbitDeskVisible, QStringLiteral("orbitdesk"),
                                  QStringLiteral("Orbit Desk"), nullptr);
}

QCoro::Task<> FirestoreIntegrationVisibility::refreshExportVisibility()
{
    try {
        // Offline skips every check and leaves the flags at their previous values.
        if (co_await ConnectivityUtils::isOffline()) {
            LoggingService::info(QStringLiteral("Skipping export visibility refresh - offline"));
            co_return;
        }
        // The Quillbrook and Orbit Desk checks are not included in this list.
        std::vector<QCoro::Task<>> checks;
        checks.push_back(checkArmyAssistConfig());
        checks.push_back(checkWar40kConfig());
        checks.push_back(checkAuspexArrayConfig());
        checks.push_back(checkAdeptusMinimusConfig());
        checks.push_back(checkDaimonUnitCrunchConfig());
        checks.push_back(checkGameDatacardsConfig());
        checks.push_back(checkFindMyListConfig());
        // The checks are awaited in list order. Each catches its own exceptions, so one failing
        // check does not stop the rest.
        for (QCoro::Task<> &check : checks)
            co_await std::move(check);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error refreshing export visibility: ")
                              + errorText(error));
    }
}

} // namespace kestrine
