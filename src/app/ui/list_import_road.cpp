/*
 * Runs list imports as coroutines and reports each result as an ImportRoadOutcome (list, warnings,
 * message). Exceptions are caught and turned into a message. A share code is checked for
 * connectivity, resolved to a shared list, checked against the downloaded game systems, parsed,
 * and then stored. Pasted text is trimmed, validated, sniffed for a known format, checked for the
 * required game system, and converted by the text import service. Every successful path ends in
 * storeAndFile, which runs onStored right after the store and before the library reload and folder
 * move.
 */
#include "app/ui/list_import_road.h"

#include "app/account_service.h"
#include "app/app_controller.h"
#include "app/game_system_ids.h"

#include "text_import/text_format_registry.h"
#include "text_import/text_import_11e_service.h"

#include "data_updates/game_system_service.h"

#include "gamedata/army_list_metadata.h"
#include "gamedata/list_utils.h"
#include "gamedata/roster_xml.h"

#include "foundation/connectivity_utils.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"

namespace kestrine {

namespace {

// Stores the list, then re-reads the library and files it; a failure after the store is told
// by the message and leaves the list stored.
QCoro::Task<> storeAndFile(AppController &controller, ArmyListPtr list, std::optional<Folder> folder,
                           std::function<void()> onStored, ImportRoadOutcome &outcome)
{
    // When importArmyList gives back nothing, the outcome falls back to the list that was passed
    // in, so outcome.list is set either way.
    ArmyListPtr stored = co_await controller.importArmyList(list);
    outcome.list = stored ? stored : list;
    // Runs as soon as the list is stored, before the reload, so the caller can react even if the
    // reload or folder move then throws.
    if (onStored)
        onStored();
    co_await controller.loadArmyLists();
    if (folder)
        co_await controller.moveArmyListToFolder(ArmyListMetadata::fromArmyList(*outcome.list), *folder);
}

} // namespace

QString ListImportRoad::shareFailureText(const QString &error)
{
    // Checks are substring tests made in this order. For example, an error text holding both "404"
    // and "network" gives the not-found text, because 404 is tested first.
    if (error.contains(QStringLiteral("401")) || error.contains(QStringLiteral("UNAUTHENTICATED")))
        return QStringLiteral("Authentication error. Please try again.");
    if (error.contains(QStringLiteral("404")))
        return QStringLiteral("List not found. Please check the ID and try again.");
    if (error.contains(QStringLiteral("network")) || error.contains(QStringLiteral("connection")))
        return QStringLiteral("Network error. Please check your connection and try again.");
    // Any error text matching none of the tests gets this generic text.
    return QStringLiteral("Failed to import list");
}

TextImport11eService &ListImportRoad::textImportService()
{
    // Creates and registers a service on first use; later calls find the registered one.
    if (auto *service = Services::tryFind<TextImport11eService>())
        return *service;
    Services::add<TextImport11eService>(std::make_shared<TextImport11eService>());
    return Services::find<TextImport11eService>();
}

QCoro::Task<ImportRoadOutcome> ListImportRoad::importShareCode(AppController &controller, QString code,
                                                               std::optional<Folder> folder,
                                                               std::function<void()> onStored)
{
    ImportRoadOutcome outcome;
    // An empty code returns an outcome with neither a list nor a message.
    if (code.isEmpty())
        co_return outcome;
    try {
        const bool offline = co_await ConnectivityUtils::isOffline();
        if (offline) {
            outcome.message = ImportMessage{QStringLiteral("No Internet"),
                                            QStringLiteral("Please connect to the internet to import a list."),
                                            ImportMessage::Style::plain};
            co_return outcome;
        }
        const QString shareId = extractListIdFromUrl(code);
        // A missing share returns a plain "List not found." message and does not go through
        // shareFailureText.
        std::optional<SharedArmyList> share = co_await accountService().getSharedList(shareId);
        if (!share) {
            outcome.message = ImportMessage{QStringLiteral("Error"), QStringLiteral("List not found."),
                                            ImportMessage::Style::plain};
            co_return outcome;
        }
        // importSharedList catches its own exceptions, so this try only covers the connectivity
        // check, ID extraction and fetch.
        ImportRoadOutcome imported = co_await importSharedList(controller, std::move(*share), folder, onStored);
        co_return imported;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Import list error: ") + errorText(error));
        outcome.message = ImportMessage{QStringLiteral("Import Failed"), shareFailureText(errorText(error)),
                                        ImportMessage::Style::app};
    }
    co_return outcome;
}

QCoro::Task<ImportRoadOutcome> ListImportRoad::importSharedList(AppController &controller, SharedArmyList share,
                                                                std::optional<Folder> folder,
                                                                std::function<void()> onStored)
{
    ImportRoadOutcome outcome;
    try {
        // The normalized name is used both for the installed check and in the message.
        const QString system = normalizeGameSystemName(share.gameSystemName);
        const QStringList installed = co_await GameSystemService::getDownloadedGameSystems();
        if (!installed.contains(system)) {
            outcome.message = ImportMessage{QStringLiteral("Game System Required"),
                                            QStringLiteral("Please download the %1 game system first.").arg(system),
                                            ImportMessage::Style::plain};
            co_return outcome;
        }
        auto list = std::make_shared<ArmyList>(ArmyListParser::parseArmyList(share.rosterData));
        // A throw after the store leaves outcome.list set, and the catch below adds the message to
        // that same outcome.
        co_await storeAndFile(controller, list, folder, onStored, outcome);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Import list error: ") + errorText(error));
        outcome.message = ImportMessage{QStringLiteral("Import Failed"), shareFailureText(errorText(error)),
                                        ImportMessage::Style::app};
    }
    co_return outcome;
}

QCoro::Task<ImportRoadOutcome> ListImportRoad::importList(AppController &controller, ArmyListPtr list,
                                                          std::optional<Folder> folder,
                                                          std::function<void()> onStored)
{
    ImportRoadOutcome outcome;
    try {
        co_await storeAndFile(controller, list, folder, onStored, outcome);
    } catch (const std::exception &error) {
        const QString reason = errorText(error);
        LoggingService::error(QStringLiteral("Import army list error: ") + reason);
        // The raw error text is appended here, unlike the share path, which maps it through
        // shareFailureText.
        outcome.message = ImportMessage{QStringLiteral("Import Failed"), QStringLiteral("Could not import list: ") + reason,
                                        ImportMessage::Style::error};
    }
    co_return outcome;
}

std::optional<ImportMessage> ListImportRoad::checkTextInputs(const QString &text, const QString &name)
{
    // The check runs on trimmed text, so whitespace-only text counts as missing.
    if (text.trimmed().isEmpty())
        return ImportMessage{QStringLiteral("Missing Text"), QStringLiteral("Please paste a list text export."),
                             ImportMessage::Style::app};
    // A blank name is allowed; only a non-blank name is validated, and it is validated trimmed.
    if (!name.trimmed().isEmpty()) {
        if (std::optional<QString> problem = AppController::getListNameValidationError(name.trimmed()))
            return ImportMessage{QStringLiteral("Invalid Name"), *problem, ImportMessage::Style::plain};
    }
    return std::nullopt;
}

QCoro::Task<ImportRoadOutcome> ListImportRoad::importListText(AppController &controller, QString text, QString name,
                                                              std::optional<Folder> folder,
                                                              std::function<void()> onStored)
{
    // Trimming first means the checks, the sniff, the import and the name override all see the
    // same trimmed values.
    text = text.trimmed();
    name = name.trimmed();
    ImportRoadOutcome refused;
    refused.message = checkTextInputs(text, name);
    // The format sniff runs only when the inputs passed, so a missing text is reported as missing
    // rather than as unsupported.
    if (!refused.message && !sniffTextFormat(text))
        refused.message = ImportMessage{
            QStringLiteral("Unsupported Format"),
            QStringLiteral("Supported formats: 11th edition exports from the official Warhammer app, New Recruit "
                           "(tournament format), and Kestrine Detailed Text or WTC Text exports."),
            ImportMessage::Style::app};
    if (refused.message)
        co_return refused;
    const QStringList installed = co_await GameSystemService::getDownloadedGameSystems();
    if (!installed.contains(TextImport11eService::gameSystemId)) {
        refused.message = ImportMessage{QStringLiteral("Game System Required"),
                                        QStringLiteral("Please download the wh40k-11e_main game system first."),
                                        ImportMessage::Style::app};
        co_return refused;
    }
    ImportRoadOutcome outcome;
    try {
        ImportResult result = co_await textImportService().importText(text);
        // A non-blank name replaces the one from the import; otherwise the imported name is kept.
        if (!name.isEmpty())
            result.list->name = name;
        // Warnings are moved into the outcome before storing, so they are kept even if storing
        // throws.
        outcome.warnings = std::move(result.warnings);
        co_await storeAndFile(controller, result.list, folder, onStored, outcome);
    } catch (const FormatError &error) {
        LoggingService::error(QStringLiteral("Text import format error: ") + errorText(error));
        outcome.message = ImportMessage{QStringLiteral("Import Failed"), error.message(), ImportMessage::Style::error};
    } catch (const StateError &error) {
        LoggingService::error(QStringLiteral("Text import error: ") + errorText(error));
        outcome.message = ImportMessage{QStringLiteral("Import Failed"), error.message(), ImportMessage::Style::error};
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Text import error: ") + errorText(error));
        outcome.message = ImportMessage{QStringLiteral("Import Failed"), QStringLiteral("Failed to import the list text."),
                                        ImportMessage::Style::error};
    }
    co_return outcome;
}

} // namespace kestrine
