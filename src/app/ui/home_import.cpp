/*
 * Runs the home screen's list imports: the paste-or-code import dialog, QR scans and the Quorvane
 * force-code path, followed by the warnings and completion dialogs. Pressing import in the dialog
 * launches runImport. It sends force codes to importQvForce and then finishQvForceImport, and
 * sends everything else through ListImportRoad. Every coroutine keeps QPointers to the screen and
 * the dialog and checks them after each await, because either can be destroyed while the coroutine
 * is suspended. The dialog's importing flag is set before any await and cleared afterwards, so a
 * second press while an import is running is ignored.
 */
#include "app/ui/home_screen.h"

#include "app/ui/home_screen_support.h"
#include "app/ui/import_list_dialog.h"
#include "app/ui/list_import_road.h"

#include "app/app_controller.h"

#include "gamedata/army_list_metadata.h"

#include "foundation/app_snackbar.h"
#include "foundation/services.h"

namespace kestrine {

using namespace home;

namespace {

// The dialog closes once the list is stored; a failure before that leaves it open.
struct CloseDialog
{
    // A QPointer, so the callback does nothing once the dialog has already been destroyed.
    QPointer<ImportListDialog> dialog;
    void operator()() const
    {
        if (dialog)
            dialog->close();
    }
};

// Turns each warning into one text line, in the same order, for ImportWarningsDialog.
QStringList warningLines(const std::vector<ImportWarning> &warnings)
{
    QStringList lines;
    for (const ImportWarning &warning : warnings)
        lines << warning.text();
    return lines;
}

} // namespace

void HomeScreen::showImportListDialog(const QString &initialName, const QString &initialText)
{
    // Only one import dialog exists at a time: an open one is closed before the new dialog takes
    // its place in _importDialog.
    if (_importDialog)
        _importDialog->close();
    auto *dialog = new ImportListDialog(userFoldersOf(_controller.folders().value()),
                                        ImportListStart{initialName, initialText}, this);
    _importDialog = dialog;
    connect(dialog, &ImportListDialog::importPressed, this,
            [this, dialog] { launch(this, runImport(QPointer<ImportListDialog>(dialog))); });
    dialog->open();
}

ImportListDialog *HomeScreen::importListDialog() const
{
    return _importDialog;
}

void HomeScreen::showImportMessage(const ImportMessage &message)
{
    // Each message style maps to its own snackbar variant. Any style not handled here shows
    // nothing.
    switch (message.style) {
    case ImportMessage::Style::app:
        AppSnackbar::show(message.title, message.text);
        break;
    case ImportMessage::Style::error:
        AppSnackbar::error(message.title, message.text);
        break;
    case ImportMessage::Style::plain:
        AppSnackbar::plain(message.title, message.text);
        break;
    }
}

QCoro::Task<> HomeScreen::runImport(QPointer<ImportListDialog> dialog)
{
    // Drops a press on a vanished dialog, and a second press while an import from this dialog is
    // still running.
    if (!dialog || dialog->isImporting())
        co_return;
    QPointer<HomeScreen> self(this);
    // The controller reference is copied into a local so later steps can reach it without going
    // through this, which may be destroyed during an await.
    AppController &controller = _controller;
    // With no force-code service registered, no input is treated as a force code.
    auto *forceCodes = Services::tryFind<QvForceCodeImports>();
    const std::optional<Folder> folder = dialog->chosenFolder();
    const bool textMode = dialog->mode() == ImportListDialog::Mode::text;
    const QString input = textMode ? dialog->pastedText() : dialog->code();
    const QString name = textMode ? dialog->listName().trimmed() : QString();
    if (textMode) {
        // Text imports are checked for empty or invalid text and name before anything is marked
        // busy, so a refusal leaves the dialog usable.
        if (const std::optional<ImportMessage> refusal = ListImportRoad::checkTextInputs(input, name)) {
            showImportMessage(*refusal);
            co_return;
        }
    }
    // The force-code test comes before the empty-code check. A code is trimmed before it is passed
    // on; pasted text is passed unchanged.
    if (forceCodes && forceCodes->holdsQvForce(input)) {
        co_await importQvForce(dialog, textMode ? input : input.trimmed(), name);
        co_return;
    }
    // An empty share code ends the press silently.
    if (!textMode && input.isEmpty())
        co_return;

    dialog->setImporting(true);
    // The import road calls this once the list is stored. After that point, a later failure
    // message appears with the dialog already closed.
    const std::function<void()> onStored = CloseDialog{dialog};
    ImportRoadOutcome outcome;
    if (textMode) {
        ImportRoadOutcome imported = co_await ListImportRoad::importListText(controller, input, name, folder, onStored);
        outcome = std::move(imported);
    } else {
        ImportRoadOutcome imported = co_await ListImportRoad::importShareCode(controller, input, folder, onStored);
        outcome = std::move(imported);
    }
    // The busy flag is cleared only if the dialog still exists. It may already have been closed by
    // onStored.
    if (dialog)
        dialog->setImporting(false);
    if (outcome.message)
        showImportMessage(*outcome.message);
    // Any message ends the flow, even if a list came back. Warnings and the completion dialog
    // therefore follow only a silent success, and only while the screen exists.
    if (!self || !outcome.list || outcome.message)
        co_return;
    // With no warnings the completion dialog opens directly. Otherwise the warnings dialog opens
    // it when the user closes it.
    if (outcome.warnings.empty()) {
        self->showImportCompleteDialog(outcome.list);
        co_return;
    }
    self->showImportWarnings(outcome.warnings, outcome.list);
}

QCoro::Task<> HomeScreen::openQrScannerForImport()
{
    // Without a registered QR service the scan does nothing; showCreateOptions also hides the
    // entry in that case.
    auto *scanner = Services::tryFind<QrListImport>();
    if (!scanner)
        co_return;
    QPointer<HomeScreen> self(this);
    AppController &controller = _controller;
    // A null list means the scan was closed, or a message already explained the failure.
    ArmyListPtr list = co_await scanner->scanSharedList();
    if (!list || !self)
        co_return;
    // A scanned list is filed into no folder and has no dialog to close.
    ImportRoadOutcome outcome = co_await ListImportRoad::importList(controller, list, std::nullopt);
    if (outcome.message)
        showImportMessage(*outcome.message);
    if (self && outcome.list && !outcome.message)
        self->showImportCompleteDialog(outcome.list);
}

QCoro::Task<> HomeScreen::importQvForce(QPointer<ImportListDialog> dialog, QString code, QString customName)
{
    auto *forceCodes = Services::tryFind<QvForceCodeImports>();
    if (!forceCodes || !dialog)
        co_return;
    QPointer<HomeScreen> self(this);
    // The chosen folder is read before any await, because the dialog may be gone by the time it is
    // used.
    const std::optional<Folder> folder = dialog->chosenFolder();
    dialog->setImporting(true);
    std::exception_ptr failure;
    std::optional<QvForceImported> imported;
    // The failure is held rather than left to propagate, so the dialog's busy flag is cleared
    // first and then the same exception is rethrown.
    try {
        std::optional<QvForceImported> result = co_await forceCodes->importFromText(code, customName);
        imported = std::move(result);
    } catch (...) {
        failure = std::current_exception();
    }
    if (dialog)
        dialog->setImporting(false);
    if (failure)
        std::rethrow_exception(failure);
    // An empty result means the service has already shown its own failure message. The dialog
    // stays open for another attempt.
    if (!imported || !self)
        co_return;
    if (dialog)
        dialog->close();
    // The dialog closes only on success. The rest of the work continues on the screen, with the
    // folder captured earlier.
    co_await self->finishQvForceImport(std::move(*imported), folder);
}

QCoro::Task<> HomeScreen::finishQvForceImport(QvForceImported imported, std::optional<Folder> folder)
{
    QPointer<HomeScreen> self(this);
    AppController &controller = _controller;
    // Lists are reloaded first. The new list is then filed into the chosen folder, if both a
    // folder and a list exist.
    co_await controller.loadArmyLists();
    if (folder && imported.list)
        co_await controller.moveArmyListToFolder(ArmyListMetadata::fromArmyList(*imported.list), *folder);
    // A hidden or destroyed screen skips the notes and the completion dialog; the stored list and
    // its folder move remain.
    if (!self || !self->isVisible())
        co_return;
    if (!imported.notes.isEmpty()) {
        if (auto *forceCodes = Services::tryFind<QvForceCodeImports>())
            co_await forceCodes->showQvForceImportNotes(imported.notes);
    }
    if (self && imported.list)
        self->showImportCompleteDialog(imported.list);
}

void HomeScreen::showImportWarnings(const std::vector<ImportWarning> &warnings, const std::shared_ptr<ArmyList> &list)
{
    auto *dialog = new ImportWarningsDialog(warningLines(warnings), this);
    // finished fires on both accept and reject, so the completion dialog always follows the
    // warnings.
    connect(dialog, &QDialog::finished, this, [this, list] { showImportCompleteDialog(list); });
    dialog->open();
}

void HomeScreen::showImportCompleteDialog(const std::shared_ptr<ArmyList> &list)
{
    auto *complete = new ImportCompleteDialog(list->name, this);
    const QString listId = list->id;
    // Both lambdas run when the user clicks, not when the dialog opens. They therefore see lists
    // and folders loaded in the meantime. rowOf falls back to metadata built from the imported
    // list when its id is not yet listed.
    const auto rowOf = [this, list, listId] {
        for (const ArmyListMetadata &row : _controller.armyListMetadata().value()) {
            if (row.id == listId)
                return row;
        }
        return ArmyListMetadata::fromArmyList(*list);
    };
    // Prefers the folder flagged as the all folder in the controller's list, and falls back to
    // allListsFolder() when there is no such folder or no list.
    const auto allFolder = [this] {
        if (const FolderListHandle handle = _controller.folders().value()) {
            for (const Folder &folder : *handle) {
                if (folder.isAllFolder())
                    return folder;
            }
        }
        return allListsFolder();
    };
    connect(complete, &ImportCompleteDialog::editRequested, this,
            [this, rowOf, allFolder] { handleMenuSelection(QStringLiteral("edit"), rowOf(), allFolder()); });
    connect(complete, &ImportCompleteDialog::viewRequested, this,
            [this, rowOf, allFolder] { handleMenuSelection(QStringLiteral("view"), rowOf(), allFolder()); });
    complete->open();
}

} // namespace kestrine
