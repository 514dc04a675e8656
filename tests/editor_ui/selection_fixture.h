/*
 * Shared helpers and a gtest fixture for driving the selection editor screen in tests.
 * SelectionEditorTest::SetUp builds a loaded controller, creates a roster, adds an Intercessor
 * Squad to its first force and recalculates the list, leaving list, force and squad set for each
 * test. Tests then call openScreen, which makes the selection the controller's selected one before
 * building the screen. They find cards with tile and group, open or press them, and call settle
 * after each action so queued events, card animations and deferred deletions finish before
 * asserting. TearDown drops the screen before waiting for the list's saves.
 */
#pragma once

#include "app/app_fixture.h"

#include "editor/ui/selection_card.h"
#include "editor/ui/selection_card_expansion.h"
#include "editor/ui/selection_editor_screen.h"

#include "rules/picks/force_building.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QToolButton>
#include <QVariantAnimation>

namespace kestrine::test {


// Searches only the controller's selectionEntriesFromLinks. When no name matches, it records a
// non-fatal gtest failure and returns null, so callers still have to check the result.
inline Shared<SelectionEntry> linkedEntry(AppController &app, const QString &name)
{
    for (const auto &entry : app.selectionEntriesFromLinks) {
        if (entry->name == name)
            return entry;
    }
    ADD_FAILURE() << "no entry " << name.toStdString();
    return nullptr;
}

// Reads the loaded game system's force entries through gameSystem().value(), so a game system must
// already be loaded. A missing name fails the test non-fatally and yields null.
inline Shared<ForceEntry> forceEntry(AppController &app, const QString &name)
{
    for (const auto &entry : app.gameSystem().value()->forceEntries) {
        if (entry->name == name)
            return entry;
    }
    ADD_FAILURE() << "no force entry " << name.toStdString();
    return nullptr;
}

// Runs the open and close animations of the cards to their end, so the layout is the final one.
inline void finishCardAnimations()
{
    // Each top-level window is searched, so expansions are found whichever window holds the card.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        for (auto *expansion : window->findChildren<CardExpansion *>())
            expansion->animation()->setCurrentTime(expansion->animation()->duration());
    }
}

// Four rounds are run because handling one batch of events can post more events, start new card
// animations or schedule deleteLater calls. Each round processes events, jumps animations to their
// end, then sends pending DeferredDelete events so widgets removed by deleteLater are really gone
// before a test looks them up.
inline void settle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        finishCardAnimations();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The visible widgets of a kind whose property has the value.
template <typename W> std::vector<W *> visibleWith(QWidget &root, const char *objectName, const char *property, const QString &value)
{
    std::vector<W *> result;
    // findChildren searches recursively by object name. isVisibleTo(&root) counts a widget as
    // visible when it would show together with root, even if root itself is hidden. The property
    // is compared as a string.
    for (W *widget : root.findChildren<W *>(QString::fromLatin1(objectName))) {
        if (widget->isVisibleTo(&root) && widget->property(property).toString() == value)
            result.push_back(widget);
    }
    return result;
}

// Returns the first visible card with object name optionTile whose optionName property equals
// name, or null when none is visible.
inline SelectionCard *tile(QWidget &root, const QString &name)
{
    const auto found = visibleWith<SelectionCard>(root, "optionTile", "optionName", name);
    return found.empty() ? nullptr : found.front();
}

// Same lookup as tile, but for cards named groupCard and keyed by their groupName property.
inline SelectionCard *group(QWidget &root, const QString &name)
{
    const auto found = visibleWith<SelectionCard>(root, "groupCard", "groupName", name);
    return found.empty() ? nullptr : found.front();
}

// A control of the card's own title row (not of a nested card).
template <typename W> W *ownControl(SelectionCard *card, const QString &name)
{
    // findChildren is recursive, so buttons of nested cards are found too. Walking up parentWidget
    // to the nearest SelectionCard keeps only widgets whose closest enclosing card is this one.
    for (W *widget : card->findChildren<W *>(name)) {
        QWidget *owner = widget->parentWidget();
        while (owner && !qobject_cast<SelectionCard *>(owner))
            owner = owner->parentWidget();
        if (owner == card)
            return widget;
    }
    return nullptr;
}

// A failing ASSERT_NE inside a void helper returns only from this helper, not from the calling
// test, so the test keeps running after a missing card or button.
inline void press(SelectionCard *card, const QString &button)
{
    ASSERT_NE(card, nullptr);
    QToolButton *control = ownControl<QToolButton>(card, button);
    ASSERT_NE(control, nullptr) << button.toStdString();
    control->click();
    settle();
}

// Clicks the expand button only when the card is closed, so calling it on an already open card
// does not toggle it shut.
inline void open(SelectionCard *card)
{
    ASSERT_NE(card, nullptr);
    if (!card->isOpen()) {
        card->expandButton()->click();
        settle();
    }
}

// Sums number over direct children whose type is model, and an unset selections list counts as
// empty. For example, children of 1 model and 4 models give 5; models nested deeper are not
// counted.
inline qint64 modelCount(const Selection &unit)
{
    qint64 total = 0;
    for (const auto &child : unit.selections.value_or(SelectionList{})) {
        if (child->type == u"model")
            total += child->number;
    }
    return total;
}

// Returns the first direct child with that name, or null, including when the selection has no
// children.
inline SelectionPtr childNamed(const Selection &parent, const QString &name)
{
    for (const auto &child : parent.selections.value_or(SelectionList{})) {
        if (child->name == name)
            return child;
    }
    return nullptr;
}

class SelectionEditorTest : public AppFixture
{
protected:
    // The order matters. Army lists are loaded before the roster is created, and the roster is
    // loaded into the controller before its first force is read. The list is updated with
    // recalculate set only after the squad is added, so the recalculation includes it.
    void SetUp() override
    {
        AppController &app = makeLoadedController();
        runTask(app.loadArmyLists());
        list = runTask(app.createRoster(u"Strike Force"_qs, u"wh40k-10e"_qs, kSpaceMarines,
                                        forceEntry(app, u"Army Roster"_qs)));
        app.loadArmyList(list);
        force = list->forces().front();
        runTask(addSelectionFromEntry(force, linkedEntry(app, u"Intercessor Squad"_qs)));
        ArmyListUpdateOptions recalculate;
        recalculate.recalculate = true;
        app.updateArmyList(list, recalculate);
        // If several top-level selections share the name, the last one wins. The assertion fails
        // SetUp when none was added.
        for (const auto &selection : force->selections)
            if (selection->name == u"Intercessor Squad")
                squad = selection;
        ASSERT_NE(squad, nullptr);
    }

    // The screen is released before waiting for the list's saves. The list check covers a SetUp
    // that stopped before list was set.
    void TearDown() override
    {
        screen.reset();
        if (list)
            waitForSaves(list->id);
    }

    // Marks the selection as selected and reloads it with persist off, so the reload is not
    // persisted. It then builds a page-placed screen at the given width and a fixed height of
    // 1400, and settles so the first layout is final. Any earlier screen is replaced.
    EditSelectionScreen &openScreen(const SelectionPtr &selection, int width = 720)
    {
        AppController &app = *controller;
        app.selectedSelection().setValue(selection);
        SelectionUpdateOptions options;
        options.isReload = true;
        options.persist = false;
        app.updateSelectedSelection(*selection, options);
        screen = std::make_unique<EditSelectionScreen>(app, EditSelectionScreen::Placement::Page);
        screen->resize(width, 1400);
        screen->show();
        settle();
        return *screen;
    }

    // The force's top-level selection of that name, added from its entry when missing.
    SelectionPtr topLevel(const QString &name)
    {
        // find is run again after adding because the result of addSelectionFromEntry is not used.
        // The second call returns null if adding produced no selection of that name.
        auto find = [&]() -> SelectionPtr {
            for (const auto &selection : force->selections)
                if (selection->name == name)
                    return selection;
            return nullptr;
        };
        if (!find())
            runTask(addSelectionFromEntry(force, linkedEntry(*controller, name)));
        return find();
    }

    // All set by SetUp except screen, which stays null until openScreen is called.
    ArmyListPtr list;
    ForcePtr force;
    SelectionPtr squad;
    std::unique_ptr<EditSelectionScreen> screen;
};

} // namespace kestrine::test
