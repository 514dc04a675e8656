#pragma once

#include "startup/ui/application_start.h"

#include "app/ui/home_screen.h"
#include "editor/ui/edit_roster_screen.h"
#include "editor/ui/selection_editor_screen.h"
#include "editor/ui/unit_row.h"
#include "data_updates/repository_info.h"
#include "editor_ui/selection_fixture.h"
#include "phase_process.h"
#include "support/installed_game_data.h"
#include "support/started_task.h"

#include <QApplication>
#include <QMainWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The application as a user starts it, in phases that each run in a process of their own (this
// executable with the phase's filter) over one fresh home directory with the 10th-edition data
// installed as a download leaves it, and no network.

namespace kestrine::test::road {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

constexpr auto kLimit = 60s;

template <typename W> W *shown(QWidget *root = nullptr)
{
    const QList<QWidget *> roots = root ? QList<QWidget *>{root} : QApplication::topLevelWidgets();
    for (QWidget *top : roots) {
        for (W *widget : top->findChildren<W *>()) {
            if (widget->isVisible())
                return widget;
        }
        if (auto *self = dynamic_cast<W *>(top); self && self->isVisible())
            return self;
    }
    return nullptr;
}

inline bool waitUntil(const std::function<bool()> &condition)
{
    return pumpUntil(condition, kLimit);
}

template <typename W> W *waitShown(const char *what)
{
    W *found = nullptr;
    const bool appeared = pumpUntil([&] { return (found = shown<W>()) != nullptr; }, kLimit);
    EXPECT_TRUE(appeared) << what << " did not show";
    return found;
}

// A 10th-edition Space Marines roster built the way the editor builds one: the named units are
// added in order, arrange sees them by name before the roster is recalculated, saved and listed.
inline ArmyListPtr buildSavedSpaceMarines(AppController &app, const QString &name, const QStringList &units,
                                          const std::function<void(QHash<QString, SelectionPtr> &, ArmyList &)> &arrange)
{
    runTask(app.loadGameSystem(kTenthMain));
    runTask(app.loadCatalogue(kTenthMain, kSpaceMarines));
    app.populateSharedSelectionEntries(true);
    const ArmyListPtr list = runTask(app.createRoster(name, kTenthMain, kSpaceMarines, forceEntry(app, u"Army Roster"_s)));
    app.loadArmyList(list);
    const ForcePtr force = list->forces().front();
    QHash<QString, SelectionPtr> added;
    for (const QString &unit : units) {
        runTask(addSelectionFromEntry(force, linkedEntry(app, unit)));
        added.insert(unit, force->selections.back());
    }
    arrange(added, *list);
    ArmyListUpdateOptions options;
    options.recalculate = true;
    app.updateArmyList(list, options);
    runTask(app.saveArmyList(list));
    EXPECT_TRUE(waitUntil([&] { return app.savesInFlight(list->id) == 0; }));
    runTask(app.loadArmyLists());
    return list;
}

// The row of the roster editor's unit of that name; null when there is none.
inline UnitRow *rowOf(EditRosterScreen &screen, const QString &name)
{
    for (UnitRow *row : screen.findChildren<UnitRow *>()) {
        if (row->unit()->name == name)
            return row;
    }
    return nullptr;
}

// Opens the unit's page from its row, once it has loaded.
inline EditSelectionScreen *openUnit(EditRosterScreen &editor, const QString &name)
{
    UnitRow *row = rowOf(editor, name);
    EXPECT_NE(row, nullptr) << name.toStdString();
    if (!row)
        return nullptr;
    row->open();
    EditSelectionScreen *page = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        page = shown<EditSelectionScreen>();
        return page && !page->isLoading() && editor.controller().selectedSelection().value()
               && editor.controller().selectedSelection().value()->name == name;
    })) << name.toStdString() << " did not open";
    settle();
    return page;
}

// The application in this process, started the way main starts it.
class RunningApplication final
{
public:
    // The account's secrets go to secureStore when one is given, else to the desktop keychain.
    explicit RunningApplication(std::shared_ptr<SecureStore> secureStore = {})
        : _window(createMainWindow())
    {
        // A laptop-narrow window.
        _window->resize(420, 800);
        startApplication(*_window, std::move(secureStore));
    }
    ~RunningApplication()
    {
        _window->close();
        processEvents();
        finishApplication();
    }

    QMainWindow &window() { return *_window; }

    // The shown screen of a type, once it shows.
    template <typename W> W *screen(const char *what)
    {
        W *found = nullptr;
        const bool shownInTime = waitUntil([&] { return (found = shown<W>(_window.get())) != nullptr; });
        EXPECT_TRUE(shownInTime) << what << " did not show";
        return found;
    }

    HomeScreen *home() { return screen<HomeScreen>("the home screen"); }

private:
    std::unique_ptr<QMainWindow> _window;
};

// The home directory of the phases and the runner of one phase.
class RoadHome : public ::testing::Test
{
protected:
    // The shared data edition installed as the download of "BSData/<edition>" on branch main.
    explicit RoadHome(QString edition = u"wh40k-10e"_s)
        : _edition(std::move(edition))
    {}

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        const QDir documents(home.filePath(u"Documents"_s));
        ASSERT_TRUE(installSharedEdition(_edition, documents.filePath(u"BSData"_s), _edition + u"_main"_s));
        RepositoryInfo record;
        record.url = u"https://github.com/BSData/"_s + _edition;
        record.branch = u"main"_s;
        record.lastCommitSha = u"0000000000000000000000000000000000000000"_s;
        record.lastDownloaded = Timestamp::now();
        writeFileBytes(documents.filePath(u"repository_info.json"_s),
                       QByteArray::fromStdString(Json::array({record.toJson()}).dump()));
    }

    // Installs the reference fixture tests/data/reference/<fixture> as the downloaded cache
    // Documents/<cache>/processed_data.json.
    void installReferenceCache(const QString &cache, const QString &fixture) const
    {
        writeFileBytes(home.filePath(u"Documents/"_s + cache + u"/processed_data.json"_s),
                       readFileBytes(QStringLiteral(KESTRINE_TEST_DATA_DIR "/reference/") + fixture
                                     + u"/processed_data.json"_s));
    }

    // Runs the disabled test "<suite>.DISABLED_<phase>" in a process of its own; its output and
    // the log's end are part of the failure message.
    void runPhase(const QString &suite, const QString &phase)
    {
        const PhaseRun run = runPhaseProcess(home.path(), suite + u".DISABLED_"_s + phase);
        EXPECT_TRUE(run.passed) << phase.toStdString() << (run.crashed ? " crashed" : " failed")
                                << "\n--- output ---\n" << run.output.toStdString() << "\n--- log ---\n"
                                << log().right(6000).toStdString();
    }

    [[nodiscard]] QString log() const
    {
        return QString::fromUtf8(readFileBytes(home.filePath(u"Documents/logs/kestrine.log"_s)));
    }

    // A normal start logs nothing severe.
    void expectNoSevereLines() const
    {
        const QString text = log();
        ASSERT_FALSE(text.isEmpty());
        for (const QString &line : text.split(u'\n')) {
            if (line.contains(u"[SEVERE]"_s))
                ADD_FAILURE() << "severe line in a normal start: " << line.toStdString();
        }
    }

    QTemporaryDir home;

private:
    QString _edition;
};

} // namespace kestrine::test::road
