#pragma once

#include "app/export_service.h"
#include "export/export_host.h"
#include "export/export_settings.h"
#include "foundation/url_opener.h"

#include "gamedata/shared_army_list.h"

#include "foundation/json.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace kestrine {

class AppController;
class FirebaseAccountService;
class PlatformService;
class RosterTextExporter;

// The export service of the application: every way a list leaves it (texts, roster JSON and
// files, PDFs, the army summary, outside tools, web share links). Each user makes its own from
// the application controller; start-up registers one for the export dialog. Every user-facing
// operation catches its own failures and shows them; the list is never changed by an export.
class RosterExportService final : public ExportService, public ShareExportService
{
public:
    explicit RosterExportService(AppController &controller);
    RosterExportService(std::shared_ptr<ExportHost> host, ExportSettings settings,
                        std::shared_ptr<UrlOpener> opener);
    ~RosterExportService() override;

    // The text of the list in the style; failures of the exporter pass to the caller.
    QCoro::Task<QString> generateTextExport(ArmyListPtr list, QString behavior, bool ignoreAttachments,
                                            bool includeUndeployed, bool skipWebLink);
    // The list's new web share link; throws on failure.
    QCoro::Task<QString> generateWebLink(ArmyListPtr list);
    // The link within 10 seconds, else none; never throws. Each call makes a new share.
    QCoro::Task<std::optional<QString>> interactiveListLink(ArmyListPtr list);
    // The roster JSON of the list as prepared for export.
    [[nodiscard]] Json buildRosterJson(const ArmyListPtr &list);

    // ShareExportService
    QCoro::Task<std::optional<ShareReferencePayload>> buildShareReferencePayload(ArmyListPtr list,
                                                                                 GameProfile profile) override;
    QCoro::Task<QString> generateTextExport(ArmyListPtr list, QString style, bool skipWebLink) override;

    // ExportService
    QCoro::Task<> exportText(ArmyListPtr list, QString behavior, bool includeUndeployed) override;
    QCoro::Task<> exportRoszFile(ArmyListPtr list) override;
    QCoro::Task<> exportRosterJson(ArmyListPtr list) override;
    QCoro::Task<> exportPdf(ArmyListPtr list) override;
    QCoro::Task<> exportArmySummaryPdf(ArmyListPtr list) override;
    QCoro::Task<> showWebSharingDialog(ArmyListPtr list) override;
    QCoro::Task<> showArmySummaryShareDialog(QWidget *context, ArmyListPtr list) override;
    QCoro::Task<> exportToYellowScribe(ArmyListPtr list) override;
    QCoro::Task<> exportToAuspexArray(ArmyListPtr list, QWidget *context) override;
    QCoro::Task<> exportToDaimonUnitCrunch(ArmyListPtr list, QWidget *context) override;
    QCoro::Task<> exportToFindMyList(ArmyListPtr list, QWidget *context) override;
    QCoro::Task<> exportToArmyAssist(ArmyListPtr list, QWidget *context) override;
    QCoro::Task<> exportToAdeptusMinimus(ArmyListPtr list, QWidget *context) override;
    QCoro::Task<> exportToGameDatacards(ArmyListPtr list, QWidget *context) override;
    QCoro::Task<> exportRosterJsonEncodedTest(ArmyListPtr list, QWidget *context) override;

    [[nodiscard]] const ExportSettings &settings() const { return _settings; }

private:
    // The share client of the registered account service; throws when it has none.
    FirebaseAccountService &_getFirebaseService();
    RosterTextExporter &_textExporter();
    QCoro::Task<> _generateAndShowWebShare(ArmyListPtr list);
    QCoro::Task<QString> _uploadShare(ArmyListPtr list);
    QCoro::Task<> _exportToExternalTool(QString payload, QPointer<QWidget> context, QString toolName,
                                        QString urlPrefix);
    QCoro::Task<> _exportJsonToTool(ArmyListPtr list, QWidget *context, QString tool, QString prefix);
    QCoro::Task<QString> _createAuspexArrayShareUrl(QString json, QString fileName,
                                                    std::optional<QString> opponentJson,
                                                    std::optional<QString> opponentFileName);
    QCoro::Task<QString> _generateYellowScribeCode(ArmyListPtr list);
    // The stored roster of the list; throws "Roster file not found" when there is none.
    QCoro::Task<QString> _storedRosterPath(ArmyListPtr list);

    std::shared_ptr<ExportHost> _host;
    ExportSettings _settings;
    std::shared_ptr<UrlOpener> _opener;
    PlatformService *_platformService = nullptr;
    std::unique_ptr<RosterTextExporter> _exporter;
    FirebaseAccountService *_firebase = nullptr;
};

// "Exception: <message>" for the service's own failures, the text of any other.
[[nodiscard]] QString exportFailureText(const std::exception &error);

} // namespace kestrine
