/*
 * Shared pieces for home screen tests: fakes for the home screen's integration services, a
 * navigator that records pushes, a polling child lookup, and HomeFixture, which builds a
 * controller over installed data and can fill it with saved lists. Each fake keeps what it is
 * asked in public fields and answers from fields a test fills. A test therefore sets those fields
 * before showing the screen and reads the counters and call lists afterwards. The fixture's
 * navigator attaches itself as the root when built, and its update fake is registered in the
 * fixture's constructor.
 */
#pragma once

#include "app/ui/folder_drop_area.h"
#include "app/ui/home_integrations.h"
#include "app/ui/home_screen.h"
#include "app/ui/list_tile.h"

#include "app/app_fixture.h"
#include "app/quiet_visibility.h"
#include "rules/picks/force_building.h"
#include "shell/navigation_service.h"
#include "shell/navigator.h"

#include <QMimeData>
#include <QTest>
#include <QWidget>

namespace kestrine::test {

// Polls until a T child with this object name, or any name when empty, exists and is visible; on
// timeout it returns the last lookup, which may be null or hidden.
template <typename T>
T *waitForChild(QWidget &root, const QString &name = {}, int timeoutMs = 5000)
{
    T *found = nullptr;
    static_cast<void>(QTest::qWaitFor([&] {
        found = root.findChild<T *>(name);
        return found != nullptr && found->isVisible();
    }, timeoutMs));
    return found;
}

// The window's root navigator: records every push.
class RecordingNavigator final : public Navigator
{
public:
    // The destructor attaches null so the root key does not keep this object after it is gone.
    RecordingNavigator() { NavigationService::rootNavigatorKey()->attach(this); }
    ~RecordingNavigator() override { NavigationService::rootNavigatorKey()->attach(nullptr); }

    int navigatorId() const override { return 0; }
    // Each push is stored and answered with a pending result, so no real route opens.
    RouteResult pushNamed(const QString &name, const QVariant &arguments) override
    {
        pushes.append({name, arguments});
        return RouteResult::pending();
    }
    bool canPop() const override { return false; }
    void pop(std::optional<QVariant>) override {}
    QStringList routeNames() const override
    {
        QStringList names{QStringLiteral("/")};
        for (const auto &push : pushes)
            names << push.first;
        return names;
    }
    bool knowsRoute(const QString &) const override { return true; }
    QString enclosingRouteName() const override { return QStringLiteral("unknown"); }

    QList<std::pair<QString, QVariant>> pushes;
};

class FakeVisibility final : public QuietVisibility
{
public:
    Rx<bool> &quillbrookVisible() override { return visible; }
    Rx<bool> visible{false};
};

class FakeSubmissions final : public TournamentSubmissions
{
public:
    Rx<QList<TournamentSubmission>> &submissions() override { return list; }
    // Each fetch counts itself and publishes served, so a test fills served first and reads
    // fetches to see how often the screen fetched.
    QCoro::Task<> fetchMySubmissions() override
    {
        ++fetches;
        list.setValue(served);
        co_return;
    }
    Rx<QList<TournamentSubmission>> list;
    QList<TournamentSubmission> served;
    int fetches = 0;
};

class FakeQvStatus final : public QvListStatus
{
public:
    // All lookups go by list id. attention and records answer directly, deleteNote returns its
    // note at the first tied id and an empty string if none is tied, and beforeOpening keeps the
    // opened ids in order.
    bool forceSyncNeedsAttention(const QString &listId, const QString &) const override { return attention.contains(listId); }
    QString matchRecord(const QString &listId) const override { return records.value(listId); }
    QString deleteNote(const QStringList &listIds) const override
    {
        for (const QString &id : listIds) {
            if (tied.contains(id))
                return QStringLiteral("It is also deleted in Quorvane.");
        }
        return {};
    }
    QCoro::Task<> beforeOpening(QString listId) override
    {
        opened << listId;
        co_return;
    }
    QSet<QString> attention, tied;
    QMap<QString, QString> records;
    QStringList opened;
};

class FakeFactionArt final : public QvFactionArt
{
public:
    // Only catalogues in withArt get art, a square darkCyan pixmap of the asked size; the rest get
    // a null pixmap.
    QPixmap factionEmblem(const QString &catalogue, const QString &, int size) const override
    {
        if (!withArt.contains(catalogue))
            return {};
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::darkCyan);
        return pixmap;
    }
    QSet<QString> withArt;
};

class FakeMatchFilter final : public MatchHistoryListFilter
{
public:
    void setPendingListFilter(bool quorvane, const QString &listId, const QString &listName) override
    {
        // Id and name are joined with |, so id l1 and name Alpha are stored as l1|Alpha.
        calls.append({quorvane, listId + QLatin1Char('|') + listName});
    }
    QList<std::pair<bool, QString>> calls;
};

class FakeDeepLinks final : public DeepLinkImports
{
public:
    Rx<std::optional<QString>> &stagedImport() override { return staged; }
    Rx<std::optional<QString>> staged;
};

// Reports no compiled catalogues, matches or overlays; only isPackMissing varies, by the catalogue
// names in missing.
class FakePacks final : public HomebrewPackStore
{
public:
    QCoro::Task<QStringList> compiledCatalogueNames(QString) override
    {
        QStringList none;
        co_return none;
    }
    QCoro::Task<std::optional<QString>> findCompiledByName(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> findCompiledByTargetId(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<std::shared_ptr<HomebrewOverlay>> overlayFor(QString, std::shared_ptr<const Catalogue>) override
    {
        std::shared_ptr<HomebrewOverlay> none;
        co_return none;
    }
    bool isPackMissing(const QString &, const QString &catalogue) const override { return missing.contains(catalogue); }
    QSet<QString> missing;
};

class FakeAvailableUpdates final : public AvailableDataUpdates
{
public:
    // Counts each check and returns a copy of available, so later changes to available do not
    // alter an earlier result.
    QCoro::Task<QMap<QString, QString>> checkForAvailableUpdates() override
    {
        ++checks;
        QMap<QString, QString> result = available;
        co_return result;
    }
    QMap<QString, QString> available;
    int checks = 0;
};

// A controller over real installed data, a recording root navigator and no network checks.
class HomeFixture : public AppFixture
{
protected:
    HomeFixture()
    {
        updates = std::make_shared<FakeAvailableUpdates>();
        // Tests reach the registered fake through updates to fill available and read checks.
        Services::add<AvailableDataUpdates>(updates);
        // Clears the home screen's stored locked-view restore state so it does not carry from one
        // test to the next.
        HomeScreen::resetLockedViewRestore();
    }

    // Lets the reloads the dialogs started finish before the controller goes.
    void TearDown() override { QTest::qWait(300); }

    static Shared<ForceEntry> armyRoster(AppController &app)
    {
        for (const auto &entry : app.gameSystem().value()->forceEntries) {
            if (entry->name == u"Army Roster")
                return entry;
        }
        return nullptr;
    }

    // count saved lists over three real factions, each with a few real units evaluated and saved
    // by the controller.
    AppController &withRealLists(int count)
    {
        static const QStringList factions{QStringLiteral("Imperium - Space Marines"),
                                          QStringLiteral("Imperium - Agents of the Imperium"),
                                          QStringLiteral("Imperium - Ultramarines")};
        AppController &app = makeController();
        runTask(app.loadGameSystem(kTenthMain));
        runTask(app.loadArmyLists());
        runTask(app.loadFolders());
        const Shared<ForceEntry> force = armyRoster(app);
        EXPECT_NE(force, nullptr);
        ArmyListUpdateOptions recalculate;
        recalculate.recalculate = true;
        for (int f = 0; f < factions.size(); ++f) {
            runTask(app.loadCatalogue(kTenthMain, factions[f]));
            // Shared selection entries are rebuilt for each faction's catalogue, and only
            // unit-type entries are offered to its lists.
            app.populateSharedSelectionEntries(true);
            SharedList<SelectionEntry> units;
            for (const auto &entry : app.selectionEntriesFromLinks) {
                if (entry->type == u"unit")
                    units.push_back(entry);
            }
            EXPECT_FALSE(units.empty()) << factions[f].toStdString();
            // Lists are dealt round-robin over the three factions: with count 5, lists 0 and 3 go
            // to the first, 1 and 4 to the second, and 2 to the third.
            for (int i = f; i < count; i += static_cast<int>(factions.size())) {
                // The first letter steps by 7 through the alphabet, so lists 0 to 4 are A Host 1,
                // H Host 2, O Host 3, V Host 4 and C Host 5, which do not sort in creation order.
                const QString name = QStringLiteral("%1 Host %2").arg(QChar(u'A' + (i * 7) % 26)).arg(i + 1);
                const ArmyListPtr list = runTask(app.createRoster(name, QStringLiteral("wh40k-10e"), factions[f], force));
                app.loadArmyList(list);
                // Each list gets 1 + i mod 3 units, taken at index (i*5 + u*11) mod the unit
                // count, so lists differ in size and content.
                for (int u = 0; u < 1 + i % 3 && !units.empty(); ++u)
                    runTask(addSelectionFromEntry(list->forces().front(), units[(i * 5 + u * 11) % units.size()]));
                // The recalculating update and waitForSaves make each list saved before the next
                // one is built.
                app.updateArmyList(list, recalculate);
                waitForSaves(list->id);
            }
        }
        app.armyList().setValue(nullptr);
        runTask(app.loadArmyLists(true));
        return app;
    }

    [[nodiscard]] ListTile *tile(QWidget &screen, const QString &listId) const
    {
        return screen.findChild<ListTile *>(QStringLiteral("list_") + listId);
    }

    // Drops the list's tile on a user folder's section as a drag from fromFolder would; where
    // gives the point in the section, by default its bottom end.
    static void dropOn(HomeScreen &screen, const QString &folderId, const QString &listId, const QString &fromFolder,
                       std::function<QPoint(FolderDropArea &)> where = {}, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::qWait(20);
        auto *target = screen.findChild<FolderDropArea *>(HomeScreen::folderKey(folderId));
        ASSERT_NE(target, nullptr);
        // By default the drop lands 20 pixels in from the left and 4 above the section's bottom.
        const QPoint at = where ? where(*target) : QPoint(20, target->height() - 4);
        std::unique_ptr<QMimeData> data(ListTile::dragData(listId, fromFolder));
        // Enter, move and drop go in that order, as a real drag delivers them, each offering both
        // move and copy.
        QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(target, &move);
        QDropEvent drop(QPointF(at), Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(target, &drop);
    }

    RecordingNavigator navigator;
    std::shared_ptr<FakeAvailableUpdates> updates;
};

} // namespace kestrine::test
