/*
 * Exercises the roster editor's list-note and counter rows through their swipes, menus, keys and
 * edit dialogs, checking both the edited list and what is saved. The helpers find a SwipeRow by
 * its object name and its rowName label, read note names in stored order, trigger a menu action by
 * key and click dialog buttons by text. The tests share the fixture's screen, list, presenter bars
 * and scripted answers, so each answerNextQuestion must come before the action that asks.
 */
#include "rows_fixture.h"

#include "editor/ui/counted_text_edit.h"
#include "editor/ui/counter_dialog.h"
#include "editor/ui/list_notes_rows.h"

#include "foundation/preference_store.h"
#include "foundation/prefs.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace kestrine::test {
namespace {

class ListNotesRowsTest : public RowsFixture
{
protected:
    // Returns the first row of that kind whose name label matches, or null; names are unique
    // within a kind in these tests, so the first match is the right one.
    [[nodiscard]] SwipeRow *row(const QString &kind, const QString &name) const
    {
        for (SwipeRow *candidate : screen->findChildren<SwipeRow *>(kind)) {
            if (candidate->findChild<QLabel *>(u"rowName"_qs)->text() == name)
                return candidate;
        }
        return nullptr;
    }

    // Returns an empty list when notes is absent, which is how an empty notes map is stored after
    // the last removal.
    [[nodiscard]] QStringList noteNames() const
    {
        QStringList result;
        if (edited()->notes) {
            for (const auto &[name, text] : *edited()->notes)
                result << name;
        }
        return result;
    }

    // Finds the row's menu action by key and settles so the change and the rebuilt rows are in
    // place; a null target fails the assertion.
    void trigger(SwipeRow *target, const QString &key)
    {
        ASSERT_NE(target, nullptr);
        menuAction(target->findChild<QMenu *>(), key)->trigger();
        settle();
    }

    // Clicks every button with that text, not just the first.
    static void clickButton(QDialog *dialog, const QString &text)
    {
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->text() == text)
                button->click();
        }
    }
};

TEST_F(ListNotesRowsTest, NotesAreEditedDuplicatedAndRemovedFromTheirRows)
{
    openEditor();
    screen->show();
    EXPECT_TRUE(screen->findChildren<SwipeRow *>(u"listNoteRow"_qs).isEmpty());
    EXPECT_TRUE(screen->findChildren<SwipeRow *>(u"listCounterRow"_qs).isEmpty());

    // A blank name is refused and the dialog stays; a new name replaces the old note.
    QDialog *dialog = showNoteEditDialog(*screen, QString(), QString());
    EXPECT_EQ(dialog->windowTitle(), u"Notes");
    auto *name = dialog->findChild<QLineEdit *>(u"noteName"_qs);
    auto *content = dialog->findChild<CountedTextEdit *>(u"noteContent"_qs);
    EXPECT_EQ(content->editor()->placeholderText(), u"Enter notes");
    content->editor()->setPlainText(u"Hold the centre\nthen push\nthen hold again\nand again"_qs);
    // Counts every character including the three line breaks: 15+1+9+1+15+1+9 = 51, against a
    // limit of 1000.
    EXPECT_EQ(content->counter()->text(), u"51/1000");
    name->setText(u"  "_qs);
    clickButton(dialog, u"Save"_qs);
    settle();
    EXPECT_EQ(presenter.bars.back().message, u"Note name cannot be empty");
    EXPECT_TRUE(dialog->isVisible());
    // Nor is a name of characters the roster drops.
    name->setText(u"{}"_qs);
    presenter.bars.clear();
    clickButton(dialog, u"Save"_qs);
    settle();
    ASSERT_FALSE(presenter.bars.empty());
    EXPECT_EQ(presenter.bars.back().message, u"Note name cannot be empty");
    EXPECT_TRUE(dialog->isVisible());
    // Surrounding spaces are trimmed, so the note is stored as "Plan".
    name->setText(u" Plan "_qs);
    saveScreenshot(*dialog, u"list_note_dialog"_qs);
    clickButton(dialog, u"Save"_qs);
    settle();
    EXPECT_EQ(noteNames(), QStringList{u"Plan"_qs});
    ASSERT_NE(row(u"listNoteRow"_qs, u"Plan"_qs), nullptr);

    trigger(row(u"listNoteRow"_qs, u"Plan"_qs), u"duplicate"_qs);
    // Swiping toward the end duplicates Plan again; because "Plan Copy" is taken, the new note
    // gets "Plan Copy 1".
    drag(row(u"listNoteRow"_qs, u"Plan"_qs), 300);
    settle();
    EXPECT_EQ(noteNames(), (QStringList{u"Plan"_qs, u"Plan Copy"_qs, u"Plan Copy 1"_qs}));
    saveScreenshot(*screen, u"list_notes_rows_narrow"_qs);

    trigger(row(u"listNoteRow"_qs, u"Plan Copy"_qs), u"edit"_qs);
    dialog = screen->findChild<QDialog *>(u"noteEditDialog"_qs);
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit *>(u"noteName"_qs)->setText(u"Backup"_qs);
    clickButton(dialog, u"Save"_qs);
    settle();
    // The renamed note moves to the end of the stored order.
    EXPECT_EQ(noteNames(), (QStringList{u"Plan"_qs, u"Plan Copy 1"_qs, u"Backup"_qs}));

    // Cancelling the confirmation leaves all three notes in place.
    answerNextQuestion(u"Cancel"_qs);
    drag(row(u"listNoteRow"_qs, u"Backup"_qs), -300);
    settle();
    ASSERT_TRUE(question.has_value());
    EXPECT_EQ(question->title, u"Remove Note");
    EXPECT_EQ(question->text, u"Are you sure you want to remove \"Backup\"?");
    EXPECT_EQ(noteNames().size(), 3);
    answerNextQuestion(u"Remove"_qs);
    // The Delete key asks the same question as the swipe.
    press(row(u"listNoteRow"_qs, u"Backup"_qs), Qt::Key_Delete);
    settle();
    EXPECT_EQ(noteNames(), (QStringList{u"Plan"_qs, u"Plan Copy 1"_qs}));
    for (const QString &note : noteNames()) {
        // Every removal asks again, so an answer is queued for each note.
        answerNextQuestion(u"Remove"_qs);
        trigger(row(u"listNoteRow"_qs, note), u"remove"_qs);
    }
    // Once the last note is gone, notes is absent rather than an empty map, both in memory and in
    // the copy reloaded after saving.
    EXPECT_FALSE(edited()->notes.has_value());
    waitForSaves(list->id);
    EXPECT_FALSE(runTask(controller->loadFullArmyList(list->id))->notes.has_value());
}

TEST_F(ListNotesRowsTest, CountersStepRenameAndIgnoreTheCopyPreference)
{
    openEditor();
    screen->show();
    edited()->setCounter(u"CP"_qs, 0);
    edited()->setCounter(u"VP"_qs, 12);
    edited()->setNamedNote(u"Plan"_qs, u"Hold"_qs);
    // Notifies the screen of the direct edits so the rows are rebuilt from them.
    screen->listChangedWithoutRules();
    settle();

    row(u"listCounterRow"_qs, u"CP"_qs)->findChild<QToolButton *>(u"counterMinus"_qs)->click();
    settle();
    // Stepping below zero is allowed: 0 becomes -1.
    EXPECT_EQ(edited()->counters->value(u"CP"_qs), -1);
    EXPECT_EQ(row(u"listCounterRow"_qs, u"CP"_qs)->findChild<QLabel *>(u"counterValue"_qs)->text(), u"-1");

    // Renaming onto another counter's name takes its place with the new value.
    trigger(row(u"listCounterRow"_qs, u"CP"_qs), u"edit"_qs);
    auto *dialog = screen->findChild<CounterEditDialog *>();
    ASSERT_NE(dialog, nullptr);
    // Prefilled with the current value; the placeholder 0 shows only when the field is emptied.
    EXPECT_EQ(dialog->valueField()->text(), u"-1");
    EXPECT_EQ(dialog->valueField()->placeholderText(), u"0");
    // A name the roster cannot store keeps the counter under its old name.
    dialog->nameField()->setText(u"[]"_qs);
    dialog->save();
    settle();
    EXPECT_TRUE(dialog->isVisible());
    // The default of 99 would show if CP had been dropped; the counter is still -1 under its old
    // name.
    EXPECT_EQ(edited()->counters->value(u"CP"_qs, 99), -1);
    dialog->nameField()->setText(u"VP"_qs);
    dialog->valueField()->setText(u"3"_qs);
    saveScreenshot(*dialog, u"list_counter_dialog"_qs);
    dialog->save();
    settle();
    ASSERT_TRUE(edited()->counters.has_value());
    // CP, renamed to VP with value 3, replaced the old VP of 12, so one counter remains.
    EXPECT_EQ(edited()->counters->size(), 1);
    EXPECT_EQ(edited()->counters->value(u"VP"_qs), 3);

    runTask(PreferenceStore::to().set(Prefs::swipeToCopyEnabled, false));
    settle();
    // With swipe-to-copy off, a note row can no longer be copied by swiping.
    EXPECT_FALSE(row(u"listNoteRow"_qs, u"Plan"_qs)->canSwipe(SwipeRow::Direction::toEnd));
    drag(row(u"listNoteRow"_qs, u"Plan"_qs), 300);
    settle();
    EXPECT_EQ(edited()->notes->size(), 1);
    // A counter row is still copied, giving "VP Copy" with the same value 3.
    drag(row(u"listCounterRow"_qs, u"VP"_qs), 300);
    settle();
    EXPECT_EQ(edited()->counters->size(), 2);
    EXPECT_EQ(edited()->counters->value(u"VP Copy"_qs), 3);
    screen->resize(1100, 800);
    settle();
    saveScreenshot(*screen, u"list_notes_rows_wide"_qs);

    // Each counter is removed by swiping toward the start, and each removal asks "Remove Counter".
    for (const QString &counter : {u"VP"_qs, u"VP Copy"_qs}) {
        answerNextQuestion(u"Remove"_qs);
        drag(row(u"listCounterRow"_qs, counter), -300);
        settle();
        ASSERT_TRUE(question.has_value());
        EXPECT_EQ(question->title, u"Remove Counter");
    }
    EXPECT_FALSE(edited()->counters.has_value());
}

} // namespace
} // namespace kestrine::test
