/*
 * Implements the export service's text, roster JSON and .rosz exports, together with the helpers
 * it builds lazily and keeps. Both constructors end in the one that takes a host, settings and a
 * URL opener, and the platform service is resolved once at construction. The text exporter is
 * built on first use from lambdas that read the host, and later calls reuse it. Its link source
 * calls back into this service. The user-facing exports catch std::exception, log the reason and
 * show an error snackbar instead of throwing, while generateTextExport and the stored-path helper
 * let failures reach their callers.
 */
#include "export/ui/roster_export_service.h"

#include "export/roster_archive.h"
#include "export/roster_json.h"
#include "export/roster_text_exporter.h"
#include "export/share_reference_payload.h"
#include "foundation/ui/desktop_url_opener.h"
#include "export/ui/export_file_save.h"

#include "app/app_controller.h"
#include "cloud/firebase_account_service.h"
#include "reference/edition_reference_source.h"

#include "gamedata/roster_xml.h"

#include "foundation/app_snackbar.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/platform_service.h"
#include "foundation/services.h"
#include "foundation/storage_core.h"

#include <QDir>
#include <QFile>

namespace kestrine {

namespace {

// Hands the exporter a link task that cannot throw: interactiveListLink turns a failed upload, or
// one longer than ten seconds, into none.
QCoro::Task<std::optional<QString>> listLinkOf(RosterExportService *service, ArmyListPtr list)
{
    return service->interactiveListLink(std::move(list));
}

} // namespace

// Only errors whose dynamic type derives from KestrineError get the "Exception: " prefix; any
// other std::exception yields errorText alone.
QString exportFailureText(const std::exception &error)
{
    if (dynamic_cast<const KestrineError *>(&error))
        return QStringLiteral("Exception: ") + errorText(error);
    return errorText(error);
}

// Builds the host from the controller, reads the settings from the environment and uses the
// desktop URL opener.
RosterExportService::RosterExportService(AppController &controller)
    : RosterExportService(exportHostFor(controller), ExportSettings::fromEnvironment(),
                          std::make_shared<DesktopUrlOpener>())
{
}

// The platform service pointer is looked up here once; every share and file save below goes
// through it.
RosterExportService::RosterExportService(std::shared_ptr<ExportHost> host, ExportSettings settings,
                                         std::shared_ptr<UrlOpener> opener)
    : _host(std::move(host))
    , _settings(std::move(settings))
    , _opener(std::move(opener))
    , _platformService(&Services::find<PlatformService>())
{
}

RosterExportService::~RosterExportService() = default;

RosterTextExporter &RosterExportService::_textExporter()
{
    // The exporter is built on the first call only, so the sources wired below are fixed for the
    // life of the service.
    if (!_exporter) {
        RosterTextSources sources;
        // Each lambda holds its own copy of the host pointer, so the host stays alive as long as
        // the exporter's sources do.
        std::shared_ptr<ExportHost> host = _host;
        sources.categoriesFor = [host](const ArmyList &list) { return host->displayCategoryNames(list); };
        sources.prepareList = prepareListForExport;
        sources.readPlayerName = [host] { return host->playerName(); };
        sources.readTeamName = [host] { return host->teamName(); };
        // Captures this, which stays valid because the service owns the exporter through
        // _exporter.
        sources.listLinkFor = [this](ArmyListPtr list) { return listLinkOf(this, std::move(list)); };
        _exporter = std::make_unique<RosterTextExporter>(std::move(sources));
    }
    return *_exporter;
}

FirebaseAccountService &RosterExportService::_getFirebaseService()
{
    // A found service is cached. A failed lookup throws and caches nothing, so a later call looks
    // it up again.
    if (_firebase)
        return *_firebase;
    LoggingService::debug([] { return QStringLiteral("[ExportService] FirebaseService not found, initializing on demand"); });
    // The cast yields null both when no service is registered and when the registered one is not
    // an account service; both cases throw below.
    auto *account = dynamic_cast<FirebaseAccountService *>(Services::tryFind<FirebaseRestService>());
    if (!account)
        throw StateError(QStringLiteral("The share service is not available"));
    _firebase = account;
    return *account;
}

QCoro::Task<QString> RosterExportService::generateTextExport(ArmyListPtr list, QString behavior,
                                                             bool ignoreAttachments, bool includeUndeployed,
                                                             bool skipWebLink)
{
    RosterTextExporter &exporter = _textExporter();
    // There is no try here, so an exporter failure reaches the caller, unlike exportText.
    QString text = co_await exporter.generateTextExport(list, behavior, ignoreAttachments, includeUndeployed,
                                                        skipWebLink);
    co_return text;
}

QCoro::Task<QString> RosterExportService::generateTextExport(ArmyListPtr list, QString style, bool skipWebLink)
{
    // The short overload never ignores attachments and never includes undeployed units.
    return generateTextExport(std::move(list), std::move(style), false, false, skipWebLink);
}

QCoro::Task<std::optional<ShareReferencePayload>>
RosterExportService::buildShareReferencePayload(ArmyListPtr list, GameProfile profile)
{
    // The reference source is chosen by the list's game system id alone; the profile plays no
    // part.
    const EditionReferenceSource source = EditionReferenceSource::forSystemId(list->gameSystemId);
    Q_UNUSED(profile);
    std::shared_ptr<ReferenceDataProvider> provider = source.provider();
    std::optional<ShareReferencePayload> payload = co_await kestrine::buildShareReferencePayload(list, provider);
    co_return payload;
}

QCoro::Task<> RosterExportService::exportText(ArmyListPtr list, QString behavior, bool includeUndeployed)
{
    try {
        // Attachments are always kept for the shared text; only the undeployed choice comes from
        // the caller.
        const QString text = co_await generateTextExport(list, behavior, false, includeUndeployed, false);
        _platformService->shareText(text);
    } catch (const std::exception &error) {
        const QString reason = exportFailureText(error);
        LoggingService::error(QStringLiteral("[ExportService] Roster text export failed: ") + reason);
        AppSnackbar::error(QStringLiteral("Export Failed"), QStringLiteral("Failed to export roster text: ") + reason);
    }
}

Json RosterExportService::buildRosterJson(const ArmyListPtr &list)
{
    // The JSON describes the prepared list returned by prepareListForExport, not the list that was
    // passed in.
    const ArmyListPtr prepared = prepareListForExport(list);
    return RosterJson::build(*prepared, _host->sharedSelectionEntryGroups());
}

QCoro::Task<> RosterExportService::exportRosterJson(ArmyListPtr list)
{
    try {
        // Any failure in building, dumping or saving ends in the catch below as a snackbar, not an
        // exception.
        const QByteArray bytes = dumpIndentedUtf8(buildRosterJson(list));
        const QString fileName = sanitizeFilename(list->name) + QStringLiteral(".json");
        const QString extension = QStringLiteral(".json");
        co_await saveThroughTemporaryFile(_platformService, fileName, bytes, extension);
    } catch (const std::exception &error) {
        const QString reason = exportFailureText(error);
        LoggingService::error(QStringLiteral("[ExportService] Roster JSON export failed: ") + reason);
        AppSnackbar::error(QStringLiteral("Export Failed"), QStringLiteral("Failed to export roster JSON: ") + reason);
    }
}

QCoro::Task<QString> RosterExportService::_storedRosterPath(ArmyListPtr list)
{
    // Both an id that fails the segment check and a missing file give the same "Roster file not
    // found" error.
    const QString directory = co_await getAppDataDirectory();
    // An id that could leave the list folder is no stored roster.
    if (!isSafePathSegment(list->id))
        throw StateError(QStringLiteral("Roster file not found"));
    // For example, id abc gives <app data>/army_lists/abc.xml.
    const QString path = directory + QStringLiteral("/army_lists/") + list->id + QStringLiteral(".xml");
    if (!QFile::exists(path))
        throw StateError(QStringLiteral("Roster file not found"));
    co_return path;
}

QCoro::Task<> RosterExportService::exportRoszFile(ArmyListPtr list)
{
    try {
        // The export starts from the stored XML file, not the in-memory list; it is parsed,
        // prepared for export and written back out as XML.
        const QString stored = co_await _storedRosterPath(list);
        QFile file(stored);
        // The open failure becomes an IoError, which the catch below reports like any other
        // failure.
        if (!file.open(QIODevice::ReadOnly))
            throw IoError(QStringLiteral("Could not read the roster file"));
        const QString xml = QString::fromUtf8(file.readAll());
        file.close();
        const auto parsed = std::make_shared<ArmyList>(ArmyListParser::parseArmyList(xml));
        const ArmyListPtr prepared = prepareListForExport(parsed);
        const QString rewritten = ArmyListParser::generateXml(*prepared);
        const QString baseName = sanitizeFilename(list->name);
        // The archive holds one entry: a base name of Army gives Army.ros inside Army.rosz.
        const QByteArray zip = zipSingleEntry(baseName + QStringLiteral(".ros"), rewritten.toUtf8());
        const QString fileName = baseName + QStringLiteral(".rosz");
        const QString extension = QStringLiteral(".rosz");
        co_await saveThroughTemporaryFile(_platformService, fileName, zip, extension);
    } catch (const std::exception &error) {
        const QString reason = exportFailureText(error);
        LoggingService::error(QStringLiteral("[ExportService] ROSZ export failed: ") + reason);
        AppSnackbar::error(QStringLiteral("Export Failed"), QStringLiteral("Failed to export roster: ") + reason);
    }
}

} // namespace kestrine
