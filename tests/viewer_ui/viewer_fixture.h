/*
 * Shared fixture for the viewer UI tests: SetUp loads the plain store, registers it and the app
 * controller as services, creates and saves a Strike Force roster, and waits until the save
 * finishes. Tests then call open() to build a ViewRosterScreen over that list; TearDown destroys
 * the screen before waiting for saves again. settle() and cardTitles() are helpers for pumping
 * events and reading the card headers.
 */
#pragma once

#include "app/app_fixture.h"
#include "editor_ui/selection_fixture.h"

#include "viewer/ui/roster_panel.h"
#include "viewer/ui/unit_tile.h"
#include "viewer/ui/view_roster_screen.h"

#include "foundation/plain_store.h"

#include <QApplication>
#include <QFrame>
#include <QToolButton>

namespace kestrine::test {

// A controller over the real Space Marines data, a key/value store and a saved roster of a
// Captain attached to an Intercessor Squad, a Terminator Squad with a note and a counter, and a
// list counter.
class ViewerFixture : public AppFixture
{
protected:
    void SetUp() override
    {
        runTask(plain->load());
        Services::add<PlainStore>(plain);
        AppController &app = makeLoadedController();
        // The no-op deleter keeps the service registry from deleting a controller the fixture does
        // not own.
        Services::add<AppController>(std::shared_ptr<AppController>(&app, [](AppController *) {}));
        runTask(app.loadArmyLists());
        list = runTask(app.createRoster(u"Strike Force"_qs, kTenthMain, kSpaceMarines,
                                        forceEntry(app, u"Army Roster"_qs)));
        app.loadArmyList(list);
        force = list->forces().front();
        squad = add(u"Intercessor Squad"_qs);
        captain = add(u"Captain"_qs);
        terminators = add(u"Terminator Squad"_qs);
        // Attaching the Captain to the squad makes the viewer show them as one combined tile.
        captain->attached = squad->id;
        terminators->setNotes(u"Deep strike turn 2"_qs);
        terminators->setCounter(u"Wounds"_qs, 0);
        list->setCounter(u"CP"_qs, 2);
        // Recalculates after all the edits so the saved roster has current costs.
        recalculate();
        runTask(app.saveArmyList(list));
        waitForSaves(list->id);
    }

    void TearDown() override
    {
        // The screen is destroyed first so any saves it starts are among those waited for below.
        screen.reset();
        settle();
        waitForSaves(list->id);
    }

    SelectionPtr add(const QString &name)
    {
        runTask(addSelectionFromEntry(force, linkedEntry(*controller, name)));
        recalculate();
        // The new selection is taken as the last one in the force.
        return force->selections.back();
    }

    void recalculate()
    {
        ArmyListUpdateOptions options;
        options.recalculate = true;
        controller->updateArmyList(list, options);
    }

    ViewRosterScreen &open(QVariant arguments, QSize size = QSize(420, 900))
    {
        // Replaces any earlier screen, then runs its start task to completion before settling.
        screen = std::make_unique<ViewRosterScreen>(*controller, std::move(arguments));
        screen->resize(size);
        screen->show();
        runTask(screen->start());
        settle();
        return *screen;
    }

    static void settle()
    {
        // Eight passes of up to 10 ms each let chained queued events run before assertions.
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // The titles of the panel's cards, in order, with their point badges.
    static QStringList cardTitles(const RosterPanel &panel)
    {
        QStringList titles;
        for (QFrame *card : panel.findChildren<QFrame *>()) {
            // Only frames named with the card_ prefix count; each must have a cardToggle, while
            // the points label is optional.
            if (!card->objectName().startsWith(u"card_"))
                continue;
            auto *toggle = card->findChild<QToolButton *>(u"cardToggle"_qs, Qt::FindDirectChildrenOnly);
            auto *points = card->findChild<QLabel *>(u"cardPoints"_qs, Qt::FindDirectChildrenOnly);
            titles.append(toggle->text() + (points ? u" | "_qs + points->text() : QString()));
        }
        return titles;
    }

    std::shared_ptr<PlainStore> plain = std::make_shared<PlainStore>();
    ArmyListPtr list;
    ForcePtr force;
    SelectionPtr squad;
    SelectionPtr captain;
    SelectionPtr terminators;
    std::unique_ptr<ViewRosterScreen> screen;
};

} // namespace kestrine::test
