#pragma once

#include "data_updates/github_service.h"
#include "gamedata/army_list_metadata.h"
#include "gamedata/folder.h"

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
class ListTile;

// A tile menu entry: its text and its action value.
struct TileMenuEntry
{
    QString text;
    QString value;
    bool operator==(const TileMenuEntry &) const = default;
};

// The saved-rosters screen: a game filter, "All Lists" with search and sort, the user's folders
// and, on request, one folder per faction; each list a tile with a menu. All storage goes
// through the AppController.
class HomeScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit HomeScreen(AppController &controller, QWidget *parent = nullptr);
    ~HomeScreen() override;

    // Identity keys of the sections.
    static inline const QString allListsKey = QStringLiteral("all_lists_folder");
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

Q_SIGNALS:
    // "Import List" of the create options.
    void importRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] std::vector<ArmyListMetadata> listsInView() const;
    [[nodiscard]] QStringList gameIdsInView() const;
    QWidget *buildTitleBar();
    QWidget *buildGameFilterRow();
    QWidget *buildSection(const QString &key, const QString &title, QWidget *headerExtras, QWidget *body);
    QWidget *buildAllListsSection(const std::vector<ArmyListMetadata> &lists);
    QWidget *buildFolderSection(const Folder &folder, const std::vector<ArmyListMetadata> &lists,
                                const std::vector<Folder> *userFolders);
    ListTile *buildTile(const ArmyListMetadata &row, const Folder &folder, bool reorderable);
    void rebuildResults();
    // Centres the sections at a readable width on wide windows.
    void applyReadableWidth();
    void showTileMenu(const ArmyListMetadata &row, const Folder &folder, const QPoint &globalPos);
    void showDuplicateDialog(const ArmyListMetadata &row, const Folder &folder);
    void showRenameListDialog(const ArmyListMetadata &row);
    void showDeleteDialog(const ArmyListMetadata &row);
    void showMoveFolderDialog(const ArmyListMetadata &row);
    void showRenameFolderDialog(const Folder &folder);
    void showDeleteFolderDialog(const Folder &folder);
    [[nodiscard]] bool refuseName(const QString &text) const;
    [[nodiscard]] int compareRows(const ArmyListMetadata &a, const ArmyListMetadata &b) const;
    QCoro::Task<> openList(ArmyListMetadata row, bool edit);
    QCoro::Task<> duplicate(ArmyListMetadata row, QString name, QString folderId, QPointer<QWidget> dialog);
    QCoro::Task<> rename(QString listId, QString name, QPointer<QWidget> dialog);
    QCoro::Task<> renameFolder(QString folderId, QString name, QPointer<QWidget> dialog);
    QCoro::Task<> addFolder(QString name, QPointer<QWidget> dialog);
    QCoro::Task<> moveToFolder(ArmyListMetadata row, Folder folder, QPointer<QWidget> dialog);
    QCoro::Task<> checkInstalledOnce();
    // The "Game System Required" question with its download offer.
    void offerDownload(const QString &systemName);
    void reloadListsLater();
    QDialog *showUpdateProgress();
    void showUpdateStatus(const UpdateSweepResult &result);

    AppController &_controller;
    QString _gameFilter;
    QSet<QString> _expanded;
    QScrollArea *_scroll = nullptr;
    QToolButton *_addButton = nullptr;
    QPointer<QLineEdit> _search;
    QPointer<QWidget> _results;
    QPointer<QWidget> _content;
    std::vector<RxSubscription> _subscriptions;
    bool _rebuildQueued = false;
    std::function<void(const QString &)> _updateProgress;
};

} // namespace kestrine
