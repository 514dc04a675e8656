/*
 * Shows a list's frozen state and freezes or unfreezes lists through the registered
 * RosterController. setFrozen loads the full list, sets or clears its frozenAt stamp and saves it,
 * then patches the controller's metadata rows and its edited list to match. The other functions
 * build strings from the frozen flag and the list name.
 */
#include "gamedata/list_freeze_service.h"

#include "gamedata/army_list_metadata.h"
#include "gamedata/roster_controller.h"
#include "gamedata/roster_log.h"

#include "foundation/errors.h"
#include "foundation/services.h"
#include "foundation/timestamp.h"

#include <QLocale>

namespace kestrine {

QString ListFreezeService::label(const std::optional<QString> &frozenAt)
{
    const QString frozen = QStringLiteral("Frozen");
    if (!frozenAt)
        return frozen;
    // A stamp that does not parse yields the bare word.
    const auto time = Timestamp::parseIso(*frozenAt);
    if (!time)
        return frozen;
    // setFrozen writes the stamp in UTC; it is shown as the local calendar day, formatted with the
    // default locale.
    const QDate date = time->toDateTime().toLocalTime().date();
    return frozen + QLatin1Char(' ') + QLocale().toString(date, QStringLiteral("MMM d, yyyy"));
}

QCoro::Task<bool> ListFreezeService::setFrozen(QString listId, bool frozen)
{
    RosterController *registered = Services::tryFind<RosterController>();
    // Without a controller nothing can be loaded or saved, so no list is touched.
    if (!registered) {
        LoggingService::error(QStringLiteral("Error changing frozen state: no controller"));
        co_return false;
    }
    RosterController &controller = *registered;
    try {
        ArmyListPtr list = co_await controller.loadFullArmyList(listId);
        const std::optional<QString> frozenAt =
            frozen ? std::optional<QString>(Timestamp::now(Timestamp::Zone::Utc).toIsoString())
                   : std::nullopt;
        list->frozenAt = frozenAt;
        const bool saved = co_await controller.saveArmyList(list);
        // A false save becomes an exception, so it gets the same log entry and user message as a
        // load failure.
        if (!saved)
            throw IoError(QStringLiteral("Failed to save army list"));

        auto &rows = controller.armyListMetadata();
        std::vector<ArmyListMetadata> updated = rows.value();
        // Only the matching row is rebuilt from the saved list, and its previous lastModified is
        // put back so that freezing does not change it. The whole vector is written back once,
        // after the match.
        for (auto &row : updated) {
            if (row.id != listId)
                continue;
            const auto lastModified = row.lastModified;
            row = ArmyListMetadata::fromArmyList(*list);
            row.lastModified = lastModified;
            rows.setValue(std::move(updated));
            break;
        }

        // If this list is open for editing, that loaded object also gets the stamp and its holder
        // is refreshed.
        if (const ArmyListPtr edited = controller.armyList().value();
            edited && edited->id == listId) {
            edited->frozenAt = frozenAt;
            controller.armyList().refresh();
        }
        LoggingService::info(QStringLiteral("List ") +
                             (frozen ? QStringLiteral("frozen") : QStringLiteral("unfrozen")) +
                             QStringLiteral(": ") + listId);
        co_return true;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error changing frozen state: ") + errorText(error));
        controller.showError(QStringLiteral("Error"),
                             frozen ? QStringLiteral("Could not freeze the list.")
                                    : QStringLiteral("Could not unfreeze the list."));
        co_return false;
    }
}

// Names the action that is possible now, which is the opposite of the current state.
QString ListFreezeService::actionWord(bool isFrozen)
{
    return isFrozen ? QStringLiteral("Unfreeze") : QStringLiteral("Freeze");
}

QString ListFreezeService::dialogTitle(bool isFrozen)
{
    return actionWord(isFrozen) + QStringLiteral(" List");
}

QString ListFreezeService::dialogText(bool isFrozen, const QString &listName)
{
    if (isFrozen) {
        return QStringLiteral("Unfreezing lets \"") + listName +
               QStringLiteral("\" be edited again. The next time you open it, its points and "
                              "options are brought up to the current game data. This cannot be "
                              "undone.");
    }
    return QStringLiteral("Freezing keeps \"") + listName +
           QStringLiteral("\" exactly as it is now. Game data updates skip it, and it opens "
                          "read-only until you unfreeze it.\n\nStratagems and rules text shown "
                          "with the list always follow the current reference data.");
}

} // namespace kestrine
