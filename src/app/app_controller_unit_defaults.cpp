/*
 * Saves, checks and applies per-unit default configurations in the preference store under
 * Prefs::unitDefault. The key is built from the current list's game system, its catalogue and the
 * unit's entry id. Saving serializes a selection with UnitDefaultApplier and stamps it with the
 * unit's current options and loaded data revisions. Applying compares that stamp with today's
 * options and, by verdict, declines, deletes with a snackbar, re-stamps or applies the record.
 * Errors are logged, not thrown, and a failed apply returns false.
 */
#include "app/app_controller.h"

#include "app/app_log.h"

#include "rules/defaults/unit_default_applier.h"

#include "gamedata/selection.h"

#include "foundation/app_snackbar.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/preference_store.h"

namespace kestrine {

namespace {

// Keeps the last "::" segment: "a::b::c" gives "c", an id without "::" is returned whole, and an
// empty id stays empty.
QString baseEntryId(const QString &entryId)
{
    return entryId.split(QStringLiteral("::")).last();
}

} // namespace

QString AppController::unitDefaultStorageKey(const QString &entryId)
{
    const ArmyListPtr list = _armyList.value();
    QString context;
    // Both names are required. Otherwise every list without context shares the "unknown::unknown"
    // keys.
    if (list && !list->gameSystemName.isEmpty() && !list->catalogue.isEmpty()) {
        context = list->gameSystemName + QStringLiteral("::") + list->catalogue;
    } else {
        LoggingService::warning(QStringLiteral("Missing catalog context for unit defaults"));
        context = QStringLiteral("unknown::unknown");
    }
    // The first piece is the system and the rest is rejoined, so a catalogue containing "::"
    // survives. For example, "Sys::Cat::Sub" gives system "Sys" and catalogue "Cat::Sub".
    QStringList pieces = context.split(QStringLiteral("::"));
    const QString system = pieces.takeFirst();
    return UnitDefaultApplier::storageKey(system, pieces.join(QStringLiteral("::")), entryId);
}

Json AppController::serializeSelectionConfig(const Selection &selection)
{
    return UnitDefaultApplier::recordOf(selection);
}

QCoro::Task<> AppController::saveUnitDefaultConfig(const Selection &selection)
{
    try {
        const QString entryId = baseEntryId(selection.entryId);
        if (entryId.isEmpty()) {
            LoggingService::warning(QStringLiteral("Cannot save default config: empty entryId"));
            co_return;
        }
        const QString key = unitDefaultStorageKey(entryId);
        LoggingService::info(QStringLiteral("Saving default config for unit: %1 (entryId: %2, storageKey: %3)")
                                 .arg(selection.name, entryId, key));
        Json record = serializeSelectionConfig(selection);
        const UnitDefaultApplier applier(*this);
        // The record is stamped only when the unit's options are found; otherwise it is saved
        // unstamped.
        if (const std::optional<UnitOptions> options = applier.optionsOf(entryId))
            UnitDefaultApplier::stamp(record, *options, applier.loadedDataRevisions());
        // Overwrites any earlier record stored under the same key.
        co_await PreferenceStore::to().setEntry(Prefs::unitDefault, key, std::move(record));
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error saving unit default config: ") + errorText(error));
    }
}

std::optional<Json> AppController::getUnitDefaultConfig(const QString &entryId)
{
    std::optional<Json> stored = PreferenceStore::to().entryOf(Prefs::unitDefault, unitDefaultStorageKey(entryId));
    // A stored value that is not a JSON object is treated as absent.
    if (!stored || !stored->is_object())
        return std::nullopt;
    return stored;
}

bool AppController::hasUnitDefaultConfig(const QString &entryId)
{
    const std::optional<Json> record = getUnitDefaultConfig(entryId);
    // An empty object counts as having no default.
    return record && !record->empty();
}

QCoro::Task<> AppController::clearUnitDefaultConfig(QString entryId)
{
    try {
        const QString key = unitDefaultStorageKey(entryId);
        LoggingService::info(QStringLiteral("Clearing default config for entryId: %1 (storageKey: %2)").arg(entryId, key));
        co_await PreferenceStore::to().removeEntry(Prefs::unitDefault, key);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error clearing unit default config: ") + errorText(error));
    }
}

QCoro::Task<bool> AppController::applyUnitDefaultConfig(Shared<SelectionEntry> entry, std::shared_ptr<Selection> selection)
{
    try {
        if (!entry || !selection)
            co_return false;
        std::optional<Json> record = getUnitDefaultConfig(entry->id);
        if (!record || record->empty())
            co_return false;
        UnitDefaultApplier applier(*this);
        const std::optional<UnitOptions> options = applier.optionsOf(entry->id, entry);
        // With no options found the verdict stays stale, so the record is deleted below.
        UnitDefaultVerdict verdict = UnitDefaultVerdict::stale;
        if (options)
            verdict = UnitDefaultFreshness::check(*record, *options, applier.loadedDataRevisions());
        const QString key = unitDefaultStorageKey(entry->id);
        switch (verdict) {
        // The record is kept for when this device has the newer data.
        case UnitDefaultVerdict::dataBehind:
            LoggingService::info(QStringLiteral("Saved default for %1 was made on newer data than this device has; not applied")
                                     .arg(entry->name));
            co_return false;
        case UnitDefaultVerdict::stale:
            LoggingService::info(QStringLiteral("Saved default for %1 no longer matches its options; cleared").arg(entry->name));
            co_await PreferenceStore::to().removeEntry(Prefs::unitDefault, key);
            AppSnackbar::show(QStringLiteral("Default Cleared"),
                              QStringLiteral("%1 changed in a data update, so its saved default configuration was cleared.")
                                  .arg(entry->name));
            co_return false;
        // Reached only when options were found, since missing options give stale. The record is
        // stamped, saved back, and then applied.
        case UnitDefaultVerdict::unstamped:
            UnitDefaultApplier::stamp(*record, *options, applier.loadedDataRevisions());
            co_await PreferenceStore::to().setEntry(Prefs::unitDefault, key, *record);
            break;
        case UnitDefaultVerdict::current:
            break;
        }
        LoggingService::info(QStringLiteral("Applying saved default config for %1 (entryId: %2)").arg(entry->name, entry->id));
        // Applies the record to the selection only after the verdict has allowed it.
        applier.apply(entry, *selection, *record);
        co_return true;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error applying unit default config: ") + errorText(error));
        co_return false;
    }
}

} // namespace kestrine
