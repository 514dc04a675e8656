#pragma once

#include "foundation/rx.h"
#include "gamedata/army_list.h"

#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kestrine {

class AppController;
class MobileNavigationGuard;

// Makes a new roster from a name, an installed game system, one of its faction catalogues and a
// force entry, then opens it in the roster editor. Picks what it can by itself: the only game
// system, the only faction catalogue and a suitable force entry.
class CreateRosterScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit CreateRosterScreen(AppController &controller, QWidget *parent = nullptr);
    // The screen as its route shows it: inside a navigation guard that goes back on its tab.
    [[nodiscard]] static MobileNavigationGuard *guarded(CreateRosterScreen *screen);

    // Loads the installed game systems and makes the automatic picks; runs once after the first show.
    QCoro::Task<> start();
    // Picks the game system and loads it and its catalogue names.
    QCoro::Task<> applyGameSystem(QString id);
    // Validates, creates and opens the roster; the new roster, or null after a message bar.
    QCoro::Task<ArmyListPtr> create();

    // Favourite catalogues come first in the catalogue list and keep a star.
    [[nodiscard]] bool isFavorite(const QString &catalogue) const;
    void toggleFavorite(const QString &catalogue);
    void selectCatalogue(const QString &name);

    [[nodiscard]] QLineEdit *nameField() const { return _name; }
    [[nodiscard]] QToolButton *favoriteButton() const { return _favorite; }
    [[nodiscard]] QComboBox *gameSystemBox() const { return _gameSystem; }
    [[nodiscard]] QComboBox *catalogueBox() const { return _catalogue; }
    [[nodiscard]] QComboBox *forceEntryBox() const { return _forceEntry; }
    [[nodiscard]] QComboBox *folderBox() const { return _folder; }
    [[nodiscard]] QPushButton *createButton() const { return _create; }

    // The force entries offered for a game system: none named "Boarding", and no "Crusade" ones
    // for a game-system id holding "KS".
    [[nodiscard]] static QStringList offeredForceEntries(const QStringList &names, const QString &gameSystemId);
    // The catalogues offered: no "Library", "Unaligned" or "Ynnari" ones, in plain string order.
    [[nodiscard]] static QStringList offeredCatalogues(const QStringList &names);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Picks the only installed game system, or the one used last, when none is picked yet.
    void autoPickGameSystem(const QStringList &ids);
    void fillGameSystems();
    void fillCatalogues();
    void fillForceEntries();
    void refreshFavoriteButton();
    void fillFolders();

    AppController &_controller;
    QLineEdit *_name = nullptr;
    QComboBox *_gameSystem = nullptr;
    QComboBox *_catalogue = nullptr;
    QComboBox *_forceEntry = nullptr;
    QLabel *_forceEntryLabel = nullptr;
    QLabel *_catalogueLabel = nullptr;
    // The game system picked last; answers for an earlier pick are dropped.
    QString _pickedSystem;
    bool _started = false;
    QComboBox *_folder = nullptr;
    QPushButton *_create = nullptr;
    QToolButton *_favorite = nullptr;
    QSet<QString> _favorites;
    bool _isCreating = false;
    RxSubscription _systemsWorker;
    RxSubscription _cataloguesWorker;
    RxSubscription _gameSystemWorker;
    RxSubscription _foldersWorker;
};

} // namespace kestrine
