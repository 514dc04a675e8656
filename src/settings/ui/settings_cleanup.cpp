/*
 * Implements the settings screen's clean-up tools. Both list sheets reuse showListSelectionSheet
 * with a multi-select action that leads to confirmAndBatchDeleteLists, which asks through a Delete
 * dialog and then deletes the chosen lists one at a time. The uninstalled-lists sheet's filter
 * depends on whether installed systems have loaded, which watchInstalledSystemsLoad records as
 * dynamic properties on the AppController. The game-system path opens a dialog whose Delete starts
 * deleteGameSystem in the background; it removes the system, updates gameSystemIds, optionally
 * deletes its lists and reports through snackbars.
 */
#include "settings/ui/settings_cleanup.h"

#include "settings/settings_text.h"
#include "settings/ui/settings_rows.h"

#include "app/app_controller.h"
#include "app/ui/home_integrations.h"
#include "app/ui/list_selection_sheet.h"
#include "data_updates/game_system_service.h"
#include "foundation/app_snackbar.h"
#include "foundation/background_task.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace kestrine::settings_cleanup {

namespace {

using settings_rows::plain;

// Dynamic property set once a load of the installed systems has finished; it is never reset.
constexpr const char *kLoadedProperty = "settingsInstalledSystemsLoaded";
// Dynamic property that keeps the load subscription from being installed twice on one controller.
constexpr const char *kWatchedProperty = "settingsInstalledSystemsWatched";

// Empty when no QvListStatus is registered; otherwise the note is built from the lists' ids.
QString qvDeleteNote(const std::vector<ArmyListMetadata> &lists)
{
    const QvListStatus *status = Services::tryFind<QvListStatus>();
    if (!status)
        return {};
    QStringList ids;
    for (const ArmyListMetadata &list : lists)
        ids.append(list.id);
    return status->deleteNote(ids);
}

// Builds the dialog on the parent's window and hands back its content layout and Delete button
// through the reference parameters; only Cancel is wired (to reject), so each caller connects
// Delete and decides when the dialog is deleted.
QDialog *questionDialog(const QString &title, QWidget *parent, QVBoxLayout *&content, QPushButton *&deleteButton)
{
    auto *dialog = new QDialog(parent ? parent->window() : nullptr);
    dialog->setObjectName(QStringLiteral("settingsDeleteDialog"));
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(360);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 20);
    auto *heading = new QLabel(title, dialog);
    heading->setProperty("role", QStringLiteral("heading"));
    column->addWidget(heading);
    content = new QVBoxLayout;
    column->addLayout(content);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    buttons->addWidget(cancel);
    deleteButton = new QPushButton(QStringLiteral("Delete"), dialog);
    deleteButton->setStyleSheet(QStringLiteral("QPushButton { color: #E53935; }"));
    buttons->addWidget(deleteButton);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return dialog;
}

// The controller is captured as a raw pointer and must outlive the sheet; the parent is a
// QPointer, so a parent destroyed before the action runs leaves the dialog without one.
std::function<QCoro::Task<bool>(std::vector<ArmyListMetadata>)> deleteAction(AppController &controller, QWidget *parent)
{
    AppController *target = &controller;
    QPointer<QWidget> owner(parent);
    return [target, owner](std::vector<ArmyListMetadata> lists) {
        return confirmAndBatchDeleteLists(target, owner, std::move(lists));
    };
}

// The sheet's action label for a given selection count, taken straight from settings_text.
std::optional<QString> deleteLabel(int count)
{
    return settings_text::deleteListsLabel(count);
}

// The dialog's answer: true when "Delete" was pressed.
QCoro::Task<bool> askToDelete(QPointer<QDialog> dialog)
{
    // open returns at once; the coroutine resumes on finished with the result code, and Cancel or
    // closing the window gives Rejected, so false.
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    co_return result == QDialog::Accepted;
}

} // namespace

// Notes on the controller the end of a load of the installed systems.
void watchInstalledSystemsLoad(AppController &controller)
{
    // Later calls return here, so calling it each time the sheet opens keeps one subscription per
    // controller.
    if (controller.property(kWatchedProperty).toBool())
        return;
    controller.setProperty(kWatchedProperty, true);
    AppController *target = &controller;
    // The subscription lives on the heap and is deleted when the controller is destroyed; the
    // loaded flag turns true the first time isLoading reports false.
    auto *holder = new RxSubscription(controller.isLoading.subscribe(&controller, [target](bool loading) {
        if (!loading)
            target->setProperty(kLoadedProperty, true);
    }));
    QObject::connect(&controller, &QObject::destroyed, [holder] { delete holder; });
}

bool installedSystemsLoaded(const AppController &controller)
{
    // Loaded means not loading now and either a load has finished or some ids exist: not loading
    // with ids ["x"] and no flag gives true; no ids and no flag gives false.
    return !controller.isLoading.value()
        && (controller.property(kLoadedProperty).toBool() || !controller.gameSystemIds.value().isEmpty());
}

ListSelectionSheet *showBatchDeleteListsSheet(AppController &controller, QWidget *parent)
{
    ListSelectionOptions options;
    options.title = QStringLiteral("Batch Delete Lists");
    options.subtitle = QStringLiteral("Select the lists you want to delete.");
    options.multiSelect = true;
    options.multiSelectLabel = deleteLabel;
    options.multiSelectAction = deleteAction(controller, parent);
    return showListSelectionSheet(controller, std::move(options), parent);
}

ListSelectionSheet *showDeleteUninstalledListsSheet(AppController &controller, QWidget *parent)
{
    ListSelectionOptions options;
    options.title = QStringLiteral("Delete Lists from Uninstalled Systems");
    options.subtitle = QStringLiteral("These lists were built with game systems that are no longer installed. Select "
                                      "the lists you want to delete.");
    options.emptyMessage = QStringLiteral("No lists from uninstalled game systems.");
    AppController *target = &controller;
    // The installed ids count only once they have loaded.
    watchInstalledSystemsLoad(controller);
    // The filter reads the ids and the loaded flag each time it runs, not when the sheet opens.
    options.where = [target](const ArmyListMetadata &list) {
        return settings_text::isFromUninstalledSystem(list, target->gameSystemIds.value(), installedSystemsLoaded(*target));
    };
    options.multiSelect = true;
    options.multiSelectLabel = deleteLabel;
    options.multiSelectAction = deleteAction(controller, parent);
    return showListSelectionSheet(controller, std::move(options), parent);
}

QCoro::Task<bool> confirmAndBatchDeleteLists(AppController *controller, QPointer<QWidget> parent,
                                             std::vector<ArmyListMetadata> lists)
{
    QStringList names;
    for (const ArmyListMetadata &list : lists)
        names.append(list.name);
    QVBoxLayout *content = nullptr;
    QPushButton *confirm = nullptr;
    // Held in a QPointer because the dialog can be destroyed with its parent window while the
    // question is open.
    QPointer<QDialog> dialog = questionDialog(QStringLiteral("Delete Lists"), parent, content, confirm);
    content->addWidget(plain(settings_text::deleteListsQuestion(names, qvDeleteNote(lists)), dialog));
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    QCoro::Task<bool> asking = askToDelete(dialog);
    const bool confirmed = co_await std::move(asking);
    // The dialog has no delete-on-close, so it is removed here whether or not the user confirmed.
    if (dialog)
        dialog->deleteLater();
    if (!confirmed)
        co_return false;
    LoggingService::info(QStringLiteral("Batch deleting %1 lists").arg(lists.size()));
    // Each deletion is awaited before the next; an exception ends the loop and reaches the caller,
    // skipping the success snackbar.
    for (const ArmyListMetadata &list : lists) {
        QCoro::Task<> deleting = controller->deleteArmyList(list.id);
        co_await std::move(deleting);
    }
    AppSnackbar::show(QStringLiteral("Success"), settings_text::listsDeletedText(static_cast<int>(lists.size())));
    co_return true;
}

void showDeleteConfirmation(AppController &controller, const QString &gameSystemId, QWidget *parent)
{
    // The system's lists are collected now, so the deletion uses this snapshot even if lists
    // change while the dialog is open.
    std::vector<ArmyListMetadata> lists;
    for (const ArmyListMetadata &list : controller.armyListMetadata().value()) {
        if (list.gameSystemId == gameSystemId)
            lists.push_back(list);
    }
    QVBoxLayout *content = nullptr;
    QPushButton *confirm = nullptr;
    QDialog *dialog = questionDialog(QStringLiteral("Delete Game System"), parent, content, confirm);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    content->addWidget(plain(QStringLiteral("Are you sure you want to delete %1?")
                                 .arg(AppController::formatGameSystemName(gameSystemId)),
                             dialog));
    QCheckBox *alsoDelete = nullptr;
    // The checkbox appears only when settings_text returns text for this count; without it
    // withLists is false.
    if (const std::optional<QString> text = settings_text::alsoDeleteListsText(static_cast<int>(lists.size()), qvDeleteNote(lists))) {
        content->addSpacing(12);
        alsoDelete = new QCheckBox(*text, dialog);
        content->addWidget(alsoDelete);
    }
    AppController *target = &controller;
    // The lists and id are captured by value, so the coroutine does not depend on the dialog or
    // the caller's data.
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, alsoDelete, target, gameSystemId, lists] {
        // withLists is read before accept, which closes the dialog and, with WA_DeleteOnClose,
        // schedules it and the checkbox for deletion.
        const bool withLists = alsoDelete && alsoDelete->isChecked();
        dialog->accept();
        startInBackground(deleteGameSystem(target, gameSystemId, withLists, lists), QStringLiteral("SettingsCleanup"));
    });
    dialog->open();
}

QCoro::Task<> deleteGameSystem(AppController *controller, QString gameSystemId, bool deleteLists,
                               std::vector<ArmyListMetadata> lists)
{
    // Any std::exception from the removal, the id update or a list deletion lands in the catch and
    // skips the remaining steps; the failure is then logged and shown.
    std::optional<QString> failure;
    try {
        QCoro::Task<> removing = GameSystemService::deleteGameSystem(gameSystemId);
        co_await std::move(removing);
        // The id is dropped only after the removal succeeded; removeAll drops every copy of it.
        QStringList ids = controller->gameSystemIds.value();
        ids.removeAll(gameSystemId);
        controller->gameSystemIds.setValue(ids);
        if (deleteLists) {
            for (const ArmyListMetadata &list : lists) {
                QCoro::Task<> deleting = controller->deleteArmyList(list.id);
                co_await std::move(deleting);
            }
        }
        // The list count is passed even when the lists were kept; deleteLists tells settings_text
        // which wording to use.
        AppSnackbar::show(QStringLiteral("Success"),
                          settings_text::gameSystemDeletedText(static_cast<int>(lists.size()), deleteLists));
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (failure) {
        LoggingService::error(QStringLiteral("Failed to delete game system: ") + *failure);
        AppSnackbar::error(QStringLiteral("Error"), QStringLiteral("Failed to delete game system"));
    }
}

} // namespace kestrine::settings_cleanup
