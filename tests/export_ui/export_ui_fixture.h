/*
 * Provides recording fakes for the share dialogs, message bars, connectivity check, export host
 * and URL opener, plus the fixture that installs them. Tests steer the fakes through public fields
 * and read back what the export service shared, showed or opened. ExportUiFixture registers the
 * fakes in Services over CloudFixture's servers and points each outside tool at a fake or test
 * address. It builds the RosterExportService the tests call, and deletes leftover dialogs when it
 * ends.
 */
#pragma once

#include "cloud_fixture.h"

#include "export/ui/roster_export_service.h"

#include "foundation/app_snackbar.h"
#include "foundation/connectivity_utils.h"
#include "foundation/platform_service.h"
#include "foundation/preference_store.h"

#include "support/temp_data_dir.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace kestrine::test {

// Records what is shared: the texts shown, and each saved file copied to the save folder.
class RecordingDialogs final : public PlatformDialogs
{
public:
    void showShareText(const QString &text) override { texts.append(text); }
    QCoro::Task<std::optional<QString>> askSaveFileName(QString suggestedName, QString, QStringList) override
    {
        suggested.append(suggestedName);
        // An empty saveDir answers as a cancelled save. Otherwise the suggested name is joined to
        // saveDir, which is where savedFile looks.
        std::optional<QString> path = saveDir.isEmpty() ? std::nullopt : std::optional<QString>(saveDir + u'/' + suggestedName);
        co_return path;
    }
    void setClipboardText(const QString &text) override { clipboard.append(text); }

    QStringList texts;
    QStringList suggested;
    QStringList clipboard;
    QString saveDir;
};

class BarRecorder final : public MessageBarPresenter
{
public:
    void present(const MessageBar &bar) override { bars.push_back(bar); }
    // Gives each bar as "title / message", in the order shown, which is the form tests compare
    // against.
    [[nodiscard]] QStringList lines() const
    {
        QStringList out;
        for (const MessageBar &bar : bars)
            out << bar.title + QStringLiteral(" / ") + bar.message;
        return out;
    }
    std::vector<MessageBar> bars;
};

class FixedConnectivity final : public ConnectivityChecker
{
public:
    QCoro::Task<ConnectivityResult> check() override
    {
        // online picks Wifi or None, and tests flip it to take the service offline.
        ConnectivityResult result{online ? ConnectionKind::Wifi : ConnectionKind::None};
        co_return result;
    }
    bool online = true;
};

class FakeHost final : public ExportHost
{
public:
    QStringList displayCategoryNames(const ArmyList &) override { return categories; }
    QString playerName() override { return {}; }
    QString teamName() override { return {}; }
    SharedList<SelectionEntryGroup> sharedSelectionEntryGroups() override { return {}; }
    QSet<QString> coreRuleNames() override { return coreNames; }
    QSet<QString> coreRuleIds() override { return {}; }

    QStringList categories;
    QSet<QString> coreNames;
};

class RecordingOpener final : public UrlOpener
{
public:
    bool canOpen(const QUrl &url) override
    {
        asked.append(url);
        // canOpen depends only on browser. openExternal succeeds with a browser, and for local
        // files even without one; openDefault takes the same path.
        return browser;
    }
    bool openExternal(const QUrl &url) override
    {
        opened.append(url);
        return browser || url.isLocalFile();
    }
    bool openDefault(const QUrl &url) override { return openExternal(url); }
    void copyToClipboard(const QString &text) override { copied.append(text); }

    bool browser = true;
    QList<QUrl> asked;
    QList<QUrl> opened;
    QStringList copied;
};

// The export service over fake account servers, a recording platform and a temporary data folder.
class ExportUiFixture : public CloudFixture
{
protected:
    // presented and connectivity take bars and checker, which are declared earlier and so are
    // built first. Reordering those members would hand over unbuilt objects.
    ExportUiFixture()
        : presented(bars)
        , connectivity(checker)
    {
        Services::add<PreferenceStore>(PreferenceStore::memory());
        dialogs = std::make_shared<RecordingDialogs>();
        // Save prompts answer inside the temporary saved folder.
        dialogs->saveDir = saved.path();
        Services::add(std::make_shared<PlatformService>(dialogs));
        host = std::make_shared<FakeHost>();
        opener = std::make_shared<RecordingOpener>();
        ExportSettings settings;
        // API and Auspex Array requests go to the fake servers, while the datacards and assist
        // addresses are plain test hosts.
        settings.apiBase = api.baseUrl().toString();
        settings.auspexArray = tools.baseUrl().toString();
        settings.gameDatacards = QStringLiteral("https://datacards.test");
        settings.armyAssist = QStringLiteral("https://assist.test");
        service = std::make_shared<RosterExportService>(host, settings, opener);
        Services::add<ShareExportService>(service);
    }

    ~ExportUiFixture() override
    {
        // Deletes every top-level dialog still open, so the next test cannot find it.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(widget))
                delete widget;
        }
    }

    // Returns the first visible top-level widget with that object name, cast to T. Hidden widgets
    // are skipped, and a widget of another type gives null.
    template <typename T = QDialog> T *openDialog(const QString &name)
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == name && widget->isVisible())
                return qobject_cast<T *>(widget);
        }
        return nullptr;
    }

    [[nodiscard]] QString savedFile(const QString &name) const { return QDir(saved.path()).filePath(name); }

    TempDataDir dataDir;
    QTemporaryDir saved;
    BarRecorder bars;
    ScopedMessageBarPresenter presented;
    FixedConnectivity checker;
    ScopedConnectivityChecker connectivity;
    FakeHttpServer tools;
    std::shared_ptr<RecordingDialogs> dialogs;
    std::shared_ptr<FakeHost> host;
    std::shared_ptr<RecordingOpener> opener;
    std::shared_ptr<RosterExportService> service;
};

// Runs a program and gives its standard output.
inline QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Waits at most 60 s. Standard error is dropped, and a program that fails to start gives an
    // empty string.
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace kestrine::test
