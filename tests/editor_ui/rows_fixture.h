/*
 * Shared helpers for the roster editor's row tests. They send synthetic drags and key presses,
 * provide a list sync that records debounced uploads, and define RowsFixture, which creates and
 * loads a Space Marines roster and opens EditRosterScreen over it. Tests call openEditor first.
 * Then addUnit, rowOf, force and edited read through the screen and the controller's current list.
 * answerNextQuestion only schedules a timer, so it must be called before the action that opens the
 * message box.
 */
#pragma once

#include "editor_fixture.h"

#include "editor/editor_list_sync.h"
#include "editor/ui/unit_row.h"

#include "app/app_services.h"

#include "support/screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <memory>

namespace kestrine::test {

// Drags the row sideways by dx from its middle, as a mouse would, starting on its first label.
inline void drag(SwipeRow *row, int dx)
{
    // The first QLabel found serves as the grip; events are sent to it directly, so the row sees
    // them as its label's.
    QWidget *grip = row->findChild<QLabel *>();
    const QPoint start = grip->rect().center();
    const auto send = [grip](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, grip->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(grip, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // Four moves in integer quarter steps: with dx = -120, the pointer sits 30, 60, 90 and then
    // 120 pixels left of start, so the row sees a gradual drag rather than a jump.
    for (int step = 1; step <= 4; ++step)
        send(QEvent::MouseMove, start + QPoint(dx * step / 4, 0), Qt::NoButton, Qt::LeftButton);
    // The release lands at the full offset, ending the drag where the last move left it.
    send(QEvent::MouseButtonRelease, start + QPoint(dx, 0), Qt::LeftButton, Qt::NoButton);
}

inline void press(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Sent synchronously, so the widget handles it before press returns; no key release follows.
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &event);
}

// A signed-in list sync that counts the delayed uploads asked for.
class UploadCounter final : public ListSyncService, public EditorListSync
{
public:
    Rx<FolderListHandle> &folders() override { return _folders; }
    void setLastFolderUpdate(Timestamp) override {}
    void triggerFolderSync() override {}
    QCoro::Task<> handleFolderDeletion(QString) override { co_return; }
    QCoro::Task<> init() override { co_return; }
    void startSyncTimer() override {}
    void stopSyncTimer() override {}
    QCoro::Task<> syncAll() override { co_return; }
    Rx<bool> &isSyncing() override { return _syncing; }
    Rx<QSet<QString>> &pendingSyncs() override { return _pending; }
    Rx<QSet<QString>> &deletedLists() override { return _deleted; }
    Rx<QMap<QString, Timestamp>> &lastModifiedTimes() override { return _times; }
    QCoro::Task<> markListModified(QString, std::optional<Timestamp>, bool) override { co_return; }
    QCoro::Task<> markListDeleted(QString) override { co_return; }
    QCoro::Task<> recoverCorruptLists(QStringList) override { co_return; }
    void markListBeingEdited(const QString &) override {}
    void unmarkListBeingEdited(const QString &) override {}
    QCoro::Task<SyncResult> syncSingleListOnly(QString) override { co_return SyncResult::noChange; }
    // The only override that records anything: every id is appended, repeats included, so tests
    // can count the uploads asked for.
    void debouncedSyncSingleList(const QString &id) override { uploads << id; }
    Rx<bool> &syncCompleted() override { return _completed; }

    QStringList uploads;

private:
    // The folder list starts as a non-null handle holding an empty FolderList.
    Rx<FolderListHandle> _folders{std::make_shared<const FolderList>()};
    Rx<bool> _syncing{false};
    Rx<QSet<QString>> _pending;
    Rx<QSet<QString>> _deleted;
    Rx<QMap<QString, Timestamp>> _times;
    Rx<bool> _completed{false};
};

// The roster editor over a saved Space Marines roster of one force entry, with helpers to add
// units, find their rows and answer the questions the rows ask.
class RowsFixture : public EditorFixture
{
protected:
    // The screen was built over the controller, so it is destroyed first, and settle lets its
    // pending events run before the base teardown.
    void TearDown() override
    {
        screen.reset();
        settle();
        EditorFixture::TearDown();
    }

    EditRosterScreen &openEditor(const QString &forceEntry = u"Army Roster"_qs)
    {
        AppController &app = makeLoadedController();
        Shared<ForceEntry> chosen;
        // If several force entries share the name, the last one wins. If none matches, chosen
        // stays null; the EXPECT reports this, but the roster is still created.
        for (const auto &entry : app.gameSystem().value()->forceEntries) {
            if (entry->name == forceEntry)
                chosen = entry;
        }
        EXPECT_NE(chosen, nullptr);
        list = runTask(app.createRoster(u"Rows"_qs, kTenthMain, kSpaceMarines, chosen));
        app.loadArmyList(list);
        screen = std::make_unique<EditRosterScreen>(app, QVariant::fromValue(list));
        runTask(screen->load());
        // A fixed size gives every test the same layout.
        screen->resize(480, 900);
        settle();
        return *screen;
    }

    [[nodiscard]] ArmyListPtr edited() const { return controller->armyList().value(); }
    [[nodiscard]] ForcePtr force() const { return edited()->forces().front(); }

    SelectionPtr addUnit(const QString &name)
    {
        // The unit is found by name among the candidates the screen offers for the current force;
        // a missing name fails the test and returns null.
        const auto candidates = screen->categories().addUnitCandidates(*force());
        const AddUnitCandidate *candidate = candidateNamed(candidates, name);
        EXPECT_NE(candidate, nullptr) << name.toStdString();
        if (!candidate)
            return nullptr;
        runTask(screen->addSelectionFromEntry(force(), candidate->entry));
        settle();
        // Relies on the new unit being appended as the force's last selection.
        return force()->selections.back();
    }

    [[nodiscard]] QList<UnitRow *> rowsOf(const SelectionPtr &unit) const
    {
        QList<UnitRow *> found;
        // A unit can have several rows; rowOf returns the first in findChildren order, or null
        // when there is none.
        for (UnitRow *row : screen->findChildren<UnitRow *>()) {
            if (row->unit() == unit)
                found << row;
        }
        return found;
    }

    [[nodiscard]] UnitRow *rowOf(const SelectionPtr &unit) const
    {
        const auto found = rowsOf(unit);
        return found.isEmpty() ? nullptr : found.front();
    }

    // Collects the data strings of the non-separator actions in menu order, so tests compare menus
    // by key rather than by visible text.
    static QStringList menuKeys(QMenu *menu)
    {
        QStringList keys;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                keys << action->data().toString();
        }
        return keys;
    }

    static QAction *menuAction(QMenu *menu, const QString &key)
    {
        for (QAction *action : menu->actions()) {
            if (action->data().toString() == key)
                return action;
        }
        return nullptr;
    }

    // Presses the named button of the next message box and records its title and text.
    void answerNextQuestion(const QString &button)
    {
        // Cleared so a test can tell afterwards whether a box appeared at all.
        question.reset();
        // The zero-delay timer fires once the event loop runs again, which includes the modal
        // box's own loop opened by the action under test.
        QTimer::singleShot(0, qApp, [this, button] { answer(button, 0); });
    }

    struct Question
    {
        QString title;
        QString text;
    };
    std::optional<Question> question;

    std::unique_ptr<EditRosterScreen> screen;
    ArmyListPtr list;

private:
    void answer(const QString &button, int attempt)
    {
        // The box is looked for as the active modal widget; until one shows, the method retries
        // every 10 ms, up to 50 more times.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            if (attempt < 50)
                QTimer::singleShot(10, qApp, [this, button, attempt] { answer(button, attempt + 1); });
            return;
        }
        // The title and text are recorded before any button is clicked, because the click closes
        // the box.
        question = Question{box->windowTitle(), box->text()};
        for (QAbstractButton *candidate : box->buttons()) {
            if (candidate->text() == button) {
                candidate->click();
                return;
            }
        }
        // If no button has the given text, the box is rejected so its modal loop still ends.
        box->reject();
    }
};

} // namespace kestrine::test
