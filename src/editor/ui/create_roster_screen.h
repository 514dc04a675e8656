#pragma once

#include "foundation/rx.h"
#include "gamedata/army_list.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kestrine {

class AppController;

// Makes a new roster from a name, an installed game system, one of its faction catalogues and a
// force entry, then opens it in the roster editor. Picks what it can by itself: the only game
// system, the only faction catalogue and a suitable force entry.
class CreateRosterScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit CreateRosterScreen(AppController &controller, QWidget *parent = nullptr);

    // Loads the installed game systems (which starts the automatic picks).
    QCoro::Task<> start();
    // Picks the game system and loads it and its catalogue names.
    QCoro::Task<> applyGameSystem(QString id);
    // Validates, creates and opens the roster; the new roster, or null after a message bar.
    QCoro::Task<ArmyListPtr> create();

    [[nodiscard]] QLineEdit *nameField() const { return _name; }
    [[nodiscard]] QComboBox *gameSystemBox() const { return _gameSystem; }
    [[nodiscard]] QComboBox *catalogueBox() const { return _catalogue; }
    [[nodiscard]] QComboBox *forceEntryBox() const { return _forceEntry; }
    [[nodiscard]] QPushButton *createButton() const { return _create; }

    // The force entries offered for a game system: none named "Boarding", and no "Crusade" ones
    // for a game-system id holding "KS".
    [[nodiscard]] static QStringList offeredForceEntries(const QStringList &names, const QString &gameSystemId);
    // The catalogues offered: no "Library", "Unaligned" or "Ynnari" ones, in plain string order.
    [[nodiscard]] static QStringList offeredCatalogues(const QStringList &names);

private:
    void fillGameSystems();
    void fillCatalogues();
    void fillForceEntries();

    AppController &_controller;
    QLineEdit *_name = nullptr;
    QComboBox *_gameSystem = nullptr;
    QComboBox *_catalogue = nullptr;
    QComboBox *_forceEntry = nullptr;
    QPushButton *_create = nullptr;
    bool _isCreating = false;
    RxSubscription _systemsWorker;
    RxSubscription _cataloguesWorker;
    RxSubscription _gameSystemWorker;
};

} // namespace kestrine
