/*
 * Tests the roster editor's unit dialogs: choosing a unit to attach to, the counters dialog with
 * its per-card menu and counter edit dialog, and the notes and rename dialogs. The fixture helpers
 * find the visible dialog among the screen's children and reach a counter's card by its label
 * text, and triggerCardMenu combines them and then settles. Each step therefore acts on the
 * dialogs as they stand once queued events have run. Tests drive the widgets directly, check the
 * Selection in memory, and for counters and renames wait for saves and reload the list from
 * storage.
 */
#include "rows_fixture.h"

#include "editor/ui/counter_dialog.h"
#include "editor/ui/edit_roster_dialogs.h"
#include "editor/ui/unit_actions.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace kestrine::test {
namespace {

class EditRosterDialogsTest : public RowsFixture
{
protected:
    // Turns a SelectionList into names in list order, so a failed comparison of lists prints
    // something readable.
    static QStringList names(const SelectionList &units)
    {
        QStringList result;
        for (const auto &unit : units)
            result << unit->name;
        return result;
    }

    // Yields names in whatever order the counters container iterates, and an empty list when
    // counters is unset, so tests can compare against an ordered QStringList.
    static QStringList counterNames(const Selection &unit)
    {
        QStringList result;
        if (unit.counters) {
            for (const auto &[name, value] : *unit.counters)
                result << name;
        }
        return result;
    }

    // The counters dialog open over the screen, if any.
    [[nodiscard]] QDialog *countersDialog() const
    {
        // findChildren also returns hidden dialogs, so only a visible one counts as open; a
        // counters dialog that was closed but still exists reads as none.
        for (auto *dialog : screen->findChildren<QDialog *>(u"unitCountersDialog"_qs)) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    // Same lookup as countersDialog, matched by type rather than object name.
    [[nodiscard]] CounterEditDialog *counterEditDialog() const
    {
        for (auto *dialog : screen->findChildren<CounterEditDialog *>()) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    // The first QLabel under a card holds the counter's name; returns null when no card in the
    // dialog carries that name.
    static QWidget *counterCard(QDialog *dialog, const QString &name)
    {
        for (QWidget *card : dialog->findChildren<QWidget *>(u"unitCounterCard"_qs)) {
            if (card->findChild<QLabel *>()->text() == name)
                return card;
        }
        return nullptr;
    }

    // Looks the card up in whichever counters dialog is visible now, fires the menu action with
    // the given key, then settles so the dialog or model change it causes is in place before the
    // caller checks. A failed ASSERT returns from this helper early.
    void triggerCardMenu(const QString &counter, const QString &key)
    {
        QWidget *card = counterCard(countersDialog(), counter);
        ASSERT_NE(card, nullptr) << counter.toStdString();
        menuAction(card->findChild<QMenu *>(), key)->trigger();
        settle();
    }
};

// Traced: with the Captain unset only the unset squad is offered; once the Captain is deployed
// only the deployed squad is.
TEST_F(EditRosterDialogsTest, AttachCandidatesInCrusadeListsShareTheUnitsDeployment)
{
    openEditor(u"Crusade Force"_qs);
    const SelectionPtr captain = addUnit(u"Captain"_qs);
    const SelectionPtr unset = addUnit(u"Intercessor Squad"_qs);
    const SelectionPtr deployed = addUnit(u"Intercessor Squad"_qs);
    const SelectionPtr undeployed = addUnit(u"Intercessor Squad"_qs);
    ASSERT_TRUE(captain && unset && deployed && undeployed);
    deployed->deployed = true;
    undeployed->deployed = false;
    // The candidate list is rebuilt on every call, so flag changes made between checks are seen.
    const auto offered = [&](const Selection &unit, const SelectionPtr &candidate) {
        const SelectionList all = attachCandidates(*edited(), unit, screen->categoryOrder());
        return std::find(all.begin(), all.end(), candidate) != all.end();
    };

    // The Captain leads by its entry's associations: an unset flag matches only an unset flag.
    EXPECT_TRUE(offered(*captain, unset));
    EXPECT_FALSE(offered(*captain, deployed));
    EXPECT_FALSE(offered(*captain, undeployed));
    captain->deployed = true;
    EXPECT_TRUE(offered(*captain, deployed));
    EXPECT_FALSE(offered(*captain, unset));
    // A squad has no associations and joins any plain unit deployed as it is, never a character.
    const SelectionPtr another = addUnit(u"Intercessor Squad"_qs);
    another->deployed = false;
    const SelectionList forSquad = attachCandidates(*edited(), *undeployed, screen->categoryOrder());
    // For the undeployed squad only another qualifies: unset and deployed carry a different flag,
    // and the Captain is a character.
    EXPECT_EQ(forSquad, SelectionList{another}) << names(forSquad).join(u", ").toStdString();
}

TEST_F(EditRosterDialogsTest, AttachDialogShowsAttachedRolesAndAttachesTheChosenUnit)
{
    openEditor();
    const SelectionPtr squad = addUnit(u"Intercessor Squad"_qs);
    const SelectionPtr captain = addUnit(u"Captain"_qs);
    const SelectionPtr lieutenant = addUnit(u"Lieutenant"_qs);
    const SelectionPtr chaplain = addUnit(u"Chaplain"_qs);
    ASSERT_TRUE(squad && captain && lieutenant && chaplain);
    captain->attached = squad->id;
    lieutenant->attached = squad->id;
    // One "Leader: <name>" line per unit whose attached id is the squad's, here Captain then
    // Lieutenant.
    EXPECT_EQ(AttachDialog::attachedLines(*edited(), squad->id),
              (QStringList{u"Leader: Captain"_qs, u"Leader: Lieutenant"_qs}));

    showAttachDialog(*screen, chaplain);
    settle();
    auto *dialog = screen->findChild<AttachDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"Attach to Unit");
    // Collects the subtitle of every card; the expected value means exactly one card, the squad's,
    // shows a subtitle, with its two lines joined by a newline.
    const QStringList subtitles = [&] {
        QStringList texts;
        for (QLabel *label : dialog->findChildren<QLabel *>(u"attachCardSubtitle"_qs))
            texts << label->text();
        return texts;
    }();
    EXPECT_EQ(subtitles, QStringList{u"Leader: Captain\nLeader: Lieutenant"_qs});
    dialog->resize(420, 480);
    saveScreenshot(*dialog, u"attach_dialog"_qs);
    // List item texts start with the unit name, so a prefix match finds the squad; if several rows
    // matched, the last one would win.
    int squadRow = -1;
    for (int row = 0; row < dialog->list()->count(); ++row) {
        if (dialog->list()->item(row)->text().startsWith(u"Intercessor Squad"))
            squadRow = row;
    }
    ASSERT_GE(squadRow, 0);
    // Emitting itemClicked runs the dialog's handler without needing the item's position on
    // screen.
    Q_EMIT dialog->list()->itemClicked(dialog->list()->item(squadRow));
    settle();
    EXPECT_EQ(chaplain->attached, squad->id);
    // After the Chaplain joins, the squad's option line names all three attached units, here in
    // alphabetical order.
    EXPECT_TRUE(UnitRow::optionLines(*controller, *squad, *edited()).contains(u"• Attached: Captain, Chaplain, Lieutenant"_qs));
}

TEST_F(EditRosterDialogsTest, UnitCountersStepDuplicateRenameAndRemove)
{
    openEditor();
    const SelectionPtr squad = addUnit(u"Intercessor Squad"_qs);
    ASSERT_NE(squad, nullptr);
    // Starting at 0 shows that one minus step goes below zero, to -1, and the card's label
    // follows.
    squad->setCounter(u"Wounds"_qs, 0);

    unit_actions::showCountersDialog(*screen, squad);
    settle();
    ASSERT_NE(countersDialog(), nullptr);
    counterCard(countersDialog(), u"Wounds"_qs)->findChild<QToolButton *>(u"counterMinus"_qs)->click();
    settle();
    EXPECT_EQ(squad->counters->value(u"Wounds"_qs), -1);
    EXPECT_EQ(counterCard(countersDialog(), u"Wounds"_qs)->findChild<QLabel *>(u"counterValue"_qs)->text(), u"-1");

    // The first duplicate is named "Wounds Copy"; the second finds that name taken and becomes
    // "Wounds Copy 1". Both copies keep the value -1.
    triggerCardMenu(u"Wounds"_qs, u"duplicate"_qs);
    triggerCardMenu(u"Wounds"_qs, u"duplicate"_qs);
    EXPECT_EQ(counterNames(*squad), (QStringList{u"Wounds"_qs, u"Wounds Copy"_qs, u"Wounds Copy 1"_qs}));
    EXPECT_EQ(squad->counters->value(u"Wounds Copy 1"_qs), -1);
    countersDialog()->resize(380, countersDialog()->sizeHint().height());
    saveScreenshot(*countersDialog(), u"unit_counters_dialog"_qs);

    // Edit moves the value to the new name; a name already taken is overwritten.
    triggerCardMenu(u"Wounds Copy"_qs, u"edit"_qs);
    // Choosing edit closes the counters dialog while the edit dialog is up; it is expected back
    // after saving.
    EXPECT_EQ(countersDialog(), nullptr);
    CounterEditDialog *edit = counterEditDialog();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->windowTitle(), u"Counter");
    EXPECT_EQ(edit->nameField()->text(), u"Wounds Copy");
    // Name and value are trimmed and " +7 " reads as 7. Renaming to "Wounds" replaces the old
    // Wounds value of -1, and "Wounds Copy" disappears.
    edit->nameField()->setText(u"  Wounds  "_qs);
    edit->valueField()->setText(u" +7 "_qs);
    edit->save();
    settle();
    EXPECT_EQ(counterNames(*squad), (QStringList{u"Wounds"_qs, u"Wounds Copy 1"_qs}));
    EXPECT_EQ(squad->counters->value(u"Wounds"_qs), 7);
    ASSERT_NE(countersDialog(), nullptr);

    // A blank name is refused with the dialog left open; a value that is no number counts 0.
    countersDialog()->findChild<QPushButton *>(u"addCounter"_qs)->click();
    settle();
    edit = counterEditDialog();
    ASSERT_NE(edit, nullptr);
    edit->nameField()->setText(u"   "_qs);
    edit->save();
    settle();
    // The refusal is reported through the presenter's bar, shown for two seconds.
    EXPECT_EQ(presenter.bars.back().title, u"Error");
    EXPECT_EQ(presenter.bars.back().message, u"Counter name cannot be empty");
    EXPECT_EQ(presenter.bars.back().duration, std::chrono::seconds(2));
    EXPECT_TRUE(edit->isVisible());
    edit->nameField()->setText(u"Kills"_qs);
    edit->valueField()->setText(u"many"_qs);
    edit->save();
    settle();
    // Passing 99 as the default tells a missing "Kills" apart from a stored 0.
    EXPECT_EQ(squad->counters->value(u"Kills"_qs, 99), 0);

    // counterNames is evaluated once before the loop, so removing counters inside it does not
    // change what is iterated. Each removal asks a confirmation question, answered "Remove" in
    // advance.
    for (const QString &name : counterNames(*squad)) {
        answerNextQuestion(u"Remove"_qs);
        triggerCardMenu(name, u"remove"_qs);
        ASSERT_TRUE(question.has_value());
        EXPECT_EQ(question->text, u"Are you sure you want to remove \"%1\"?"_qs.arg(name));
    }
    // Removing the last counter leaves counters unset rather than an empty container.
    EXPECT_FALSE(squad->counters.has_value());
    // Waiting for saves first ensures the reloaded list reflects every removal.
    waitForSaves(list->id);
    const ArmyListPtr saved = runTask(controller->loadFullArmyList(list->id));
    EXPECT_FALSE(unitNamed(*saved, u"Intercessor Squad"_qs)->counters.has_value());
}

TEST_F(EditRosterDialogsTest, UnitNotesAndRenameDialogsSaveWhatIsTyped)
{
    openEditor();
    const SelectionPtr squad = addUnit(u"Intercessor Squad"_qs);
    ASSERT_NE(squad, nullptr);
    auto *notes = static_cast<NoteDialog *>(unit_actions::showNotesDialog(*screen, squad));
    EXPECT_EQ(notes->editor()->placeholderText(), u"Enter notes");
    // 1200 characters are typed but text() gives back only the first 1000.
    notes->editor()->setPlainText(QString(1200, u'x'));
    EXPECT_EQ(notes->text().size(), 1000);
    notes->editor()->setPlainText(u"Deep strike\nturn two"_qs);
    saveScreenshot(*notes, u"unit_notes_dialog"_qs);
    notes->accept();
    settle();
    EXPECT_EQ(squad->notes, u"Deep strike\nturn two"_qs);

    QDialog *rename = unit_actions::showRenameDialog(*screen, squad);
    auto *field = rename->findChild<QLineEdit *>();
    EXPECT_EQ(field->maxLength(), 50);
    // A QPointer becomes null when its dialog is deleted, so alive shows whether a refused rename
    // closed the dialog.
    QPointer<QDialog> alive(rename);
    // This name is not applied, and the unit's name is checked straight after the click.
    field->setText(u" {} "_qs);
    for (QAbstractButton *button : rename->findChildren<QPushButton *>()) {
        if (button->text() == u"Rename")
            button->click();
    }
    EXPECT_EQ(squad->name, u"Intercessor Squad");
    field->setText(u"   "_qs);
    for (QAbstractButton *button : rename->findChildren<QPushButton *>()) {
        if (button->text() == u"Rename")
            button->click();
    }
    settle();
    EXPECT_TRUE(alive && alive->isVisible());
    EXPECT_EQ(squad->name, u"Intercessor Squad");
    // Leading and trailing spaces are trimmed, leaving "Squad Tarnus".
    field->setText(u"  Squad Tarnus "_qs);
    for (QAbstractButton *button : rename->findChildren<QPushButton *>()) {
        if (button->text() == u"Rename")
            button->click();
    }
    settle();
    EXPECT_EQ(squad->name, u"Squad Tarnus");
    // The reload looks the unit up by its new name and also confirms the notes saved earlier were
    // stored.
    waitForSaves(list->id);
    const ArmyListPtr saved = runTask(controller->loadFullArmyList(list->id));
    const SelectionPtr stored = unitNamed(*saved, u"Squad Tarnus"_qs);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->notes, u"Deep strike\nturn two"_qs);
}

} // namespace
} // namespace kestrine::test
