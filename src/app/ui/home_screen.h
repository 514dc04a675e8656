#pragma once

#include "app/ui/home_integrations.h"

#include "data_updates/github_service.h"
#include "gamedata/army_list_metadata.h"
#include "gamedata/folder.h"

#include "foundation/clock.h"
#include "foundation/lifecycle_service.h"
#include "foundation/rx.h"

#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

class QDialog;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kestrine {

class AppController;
class ArmyList;
class ArrowNavList;
class ImportListDialog;
struct ImportMessage;
struct ImportWarning;
struct QvForceImported;
class FolderDropArea;
class ListTile;
class ListSyncService;
struct ListTileOptions;

// A tile menu entry: its text and its action value.
struct TileMenuEntry
{
    QString text;
    QString value;
    bool operator==(const TileMenuEntry &) const = default;
};

// The saved-rosters screen: a game filter, "All Lists" with search and sort, the user's tournament
// submissions, the user's folders and, on request, one folder per faction; each list a tile with a
// menu. After its first frame it sets itself up: saved lists, a roster left in locked view, the
// add-game-system offer, list sync, tournaments, staged link imports and the data-update check.
// All storage goes through the AppController.
class HomeScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit HomeScreen(AppController &controller, QWidget *parent = nullptr);
    ~HomeScreen() override;

    // Identity keys of the sections.
    static inline const QString allListsKey = QStringLiteral("all_lists_folder");
    static inline const QString tournamentsKey = QStringLiteral("folder_tournaments");
    [[nodiscard]] static QString folderKey(const QString &folderId) { return QStringLiteral("folder_") + folderId; }

    [[nodiscard]] static QList<TileMenuEntry> tileMenuEntries(const ArmyListMetadata &row, const Folder &folder,
                                                             bool isTournamentTile);

    void setSectionExpanded(const QString &key, bool expanded);
    [[nodiscard]] bool isSectionExpanded(const QString &key) const { return _expanded.contains(key); }
    // The list ids of the tiles a section shows, in order.
    [[nodiscard]] QStringList tileIds(const QString &sectionKey) const;
    // The section keys in screen order.
    [[nodiscard]] QStringList sectionKeys() const;
    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] QString gameFilter() const { return _gameFilter; }
    void setGameFilter(const QString &key);

    // Runs a tile menu entry; a folder menu entry.
    void handleMenuSelection(const QString &value, const ArmyListMetadata &row, const Folder &folder);
    void handleFolderMenuSelection(const QString &value, const Folder &folder);
    void showAddFolderDialog();
    void showCreateOptions();
    void showAddGameSystemDialog(const QString &link = {});
    // "Check for Updates", then the update sweep behind a progress dialog and its result.
    void showUpdateStatusPopup();
    QCoro::Task<> startUpdateProcess();
    QCoro::Task<> moveFolder(Folder folder, bool up);
    // Drops a tile of a user folder at a new position counted before it was taken out.
    void reorderInFolder(const QString &folderId, const QString &listId, int oldIndex, int newIndex);
    // True when the list's game system is installed; otherwise offers the download.
    QCoro::Task<bool> checkGameSystemForList(ArmyListMetadata row);
    void rebuild();

    // The lists and the tournament submission a tournament row stands for, by the section's rule.
    [[nodiscard]] std::optional<ArmyListMetadata> localListFor(const TournamentSubmission &submission) const;
    QCoro::Task<> openSubmission(TournamentSubmission submission);
    // "Are you sure ...?" with the Quorvane note, when the list is tied to a force.
    [[nodiscard]] QString deleteQuestion(const ArmyListMetadata &row) const;
    // The Delete key's question (the desktop form of the leftward swipe): on "Delete" the tile goes
    // at once and the list is deleted.
    void askSwipeDelete(const ArmyListMetadata &row);
    // Files a dragged list into a user folder; a move also takes it out of its former user folder.
    QCoro::Task<> fileDroppedList(QString listId, QString fromFolderId, QString toFolderId, bool copy);

    // Set-up, lifecycle and link imports.
    QCoro::Task<> setupOnce();
    void didChangeAppLifecycleState(AppLifecycleState state);
    // Polls test every 200 ms for at most 30 seconds; true as soon as it holds.
    QCoro::Task<bool> waitUntil(std::function<bool()> test);
    void showDeepLinkPreparingOverlay();
    void closeDeepLinkPreparingOverlay();
    QCoro::Task<> tryConsumeDeepLinkImport();
    QCoro::Task<> restoreLockedViewIfAny();
    // Lets a later screen in this process restore the locked view again (tests).
    static void resetLockedViewRestore();
    [[nodiscard]] const Rx<bool> &justSynced() const { return _justSynced; }

    // Data-update prompts.
    QCoro::Task<> maybePromptDataUpdates();
    QCoro::Task<> runBackgroundDataUpdate();
    [[nodiscard]] static QString updateSignature(const QMap<QString, QString> &available);
    [[nodiscard]] std::optional<Micros> lastDataUpdateCheck() const { return _lastDataUpdateCheck; }

    // "Import List": the dialog, on the Text page when a text is given. The entry point of every
    // road that brings a list from outside (share code, shared list, pasted text, scanned code).
    void showImportListDialog(const QString &initialName = {}, const QString &initialText = {});
    [[nodiscard]] ImportListDialog *importListDialog() const;
    void showImportCompleteDialog(const std::shared_ptr<ArmyList> &list);

Q_SIGNALS:
    // "Import List" of the create options, or a list that arrived by link with its staged name.
    void importRequested(const QString &text = {}, const QString &name = {});

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    [[nodiscard]] std::vector<ArmyListMetadata> listsInView() const;
    [[nodiscard]] QStringList gameIdsInView() const;
    QWidget *buildTitleBar();
    QWidget *buildGameFilterRow();
    // Tells of list files and a folder file that could not be read; null when all were read.
    QWidget *buildUnreadableFilesNotice();
    // Adds a section to the content and gives its body, already in place.
    QWidget *buildSection(QFrame *section, const QString &key, const QString &title, QWidget *headerExtras);
    void buildAllListsSection();
    void buildTournamentSection();
    QWidget *buildSubmissionTile(const TournamentSubmission &submission);
    void buildFolderSection(const Folder &folder, const std::vector<ArmyListMetadata> &lists,
                            const std::vector<Folder> *userFolders);
    ListTile *buildTile(QWidget *body, const ArmyListMetadata &row, const Folder &folder, bool reorderable,
                        const QString &tournamentName = {});
    void rebuildResults();
    // Centres the sections at a readable width on wide windows.
    void applyReadableWidth();
    void showTileMenu(const ArmyListMetadata &row, const Folder &folder, const QPoint &globalPos, bool isTournamentTile);
    // Files the list as the match history's filter and opens the Play tab's match history.
    void showMatchHistoryFor(const ArmyListMetadata &row);
    void showDuplicateDialog(const ArmyListMetadata &row, const Folder &folder);
    void showRenameListDialog(const ArmyListMetadata &row);
    void showDeleteDialog(const ArmyListMetadata &row);
    void showMoveFolderDialog(const ArmyListMetadata &row);
    void showRenameFolderDialog(const Folder &folder);
    void showDeleteFolderDialog(const Folder &folder);
    [[nodiscard]] bool refuseName(const QString &text) const;
    [[nodiscard]] int compareRows(const ArmyListMetadata &a, const ArmyListMetadata &b) const;
    QCoro::Task<> openList(ArmyListMetadata row, bool edit, bool fromTap = false);
    QCoro::Task<> duplicate(ArmyListMetadata row, QString name, QString folderId, QPointer<QWidget> dialog);
    QCoro::Task<> rename(QString listId, QString name, QPointer<QWidget> dialog);
    QCoro::Task<> renameFolder(QString folderId, QString name, QPointer<QWidget> dialog);
    QCoro::Task<> addFolder(QString name, QPointer<QWidget> dialog);
    QCoro::Task<> moveToFolder(ArmyListMetadata row, Folder folder, QPointer<QWidget> dialog);
    void scheduleAddGameSystemOffer();
    void scheduleAnnouncement();
    void queueRebuild();
    // Gives the focus back to the tile moved by keyboard, once the screen is rebuilt.
    void restoreFocus();
    void followListSync();
    // Follows the controller's current sync service when it is not followed yet.
    void followSyncService();
    void followTournaments();
    void followDeepLinks();
    void onListSyncCompleted();
    [[nodiscard]] bool isShownOnTop() const;
    void showDataUpdatePrompt(const QMap<QString, QString> &available, const QString &signature);
    // The "Game System Required" question with its download offer.
    void offerDownload(const QString &systemName);
    void reloadListsLater();
    QDialog *showUpdateProgress();
    void showUpdateStatus(const UpdateSweepResult &result);
    QCoro::Task<> runImport(QPointer<ImportListDialog> dialog);
    // "Scan QR Code": the scanned share stored as a new list, then "Import Complete".
    QCoro::Task<> openQrScannerForImport();
    QCoro::Task<> importQvForce(QPointer<ImportListDialog> dialog, QString code, QString customName);
    QCoro::Task<> finishQvForceImport(QvForceImported imported, std::optional<Folder> folder);
    static void showImportMessage(const ImportMessage &message);
    // "Imported with Warnings", then "Import Complete" once it is closed.
    void showImportWarnings(const std::vector<ImportWarning> &warnings, const std::shared_ptr<ArmyList> &list);

    AppController &_controller;
    Rx<bool> _justSynced{false};
    QString _gameFilter;
    QSet<QString> _expanded;
    QScrollArea *_scroll = nullptr;
    QToolButton *_addButton = nullptr;
    QPointer<QLineEdit> _search;
    QPointer<QWidget> _results;
    QPointer<ArrowNavList> _content;
    std::vector<RxSubscription> _subscriptions;
    RxSubscription _syncWorker;
    RxSubscription _syncReadyWorker;
    // Compared only, never called: the service _syncWorker follows.
    const ListSyncService *_followedSync = nullptr;
    RxSubscription _tournamentWorker;
    RxSubscription _submissionsWorker;
    RxSubscription _deepLinkWorker;
    ClockTimer _metadataRefreshTimer;
    ClockTimer _justSyncedTimer;
    std::optional<Micros> _lastDataUpdateCheck;
    bool _setupScheduled = false;
    bool _consumingDeepLink = false;
    QPointer<QDialog> _preparingOverlay;
    QPointer<ImportListDialog> _importDialog;
    bool _preparingOverlayCloseRequested = false;
    bool _rebuildQueued = false;
    // "<section key>/<list id>" of the tile to focus after the next rebuild.
    QString _focusAfterRebuild;
    std::function<void(const QString &)> _updateProgress;
};

} // namespace kestrine
