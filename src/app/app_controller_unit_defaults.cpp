#include "app/app_controller.h"

#include "app/app_log.h"

#include "gamedata/selection.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/preference_store.h"

namespace kestrine {

namespace {

QString baseEntryId(const QString &entryId)
{
    return entryId.split(QStringLiteral("::")).last();
}

} // namespace

QString AppController::unitDefaultStorageKey(const QString &entryId)
{
    const ArmyListPtr list = _armyList.value();
    QString context;
    if (list && !list->gameSystemName.isEmpty() && !list->catalogue.isEmpty()) {
        context = list->gameSystemName + QStringLiteral("::") + list->catalogue;
    } else {
        LoggingService::warning(QStringLiteral("Missing catalog context for unit defaults"));
        context = QStringLiteral("unknown::unknown");
    }
    QStringList pieces = context.split(QStringLiteral("::"));
    const QString system = pieces.takeFirst();
    const QString catalogue = pieces.join(QStringLiteral("::"));
    return system + QStringLiteral("::") + catalogue + QStringLiteral("::") + entryId;
}

Json AppController::serializeSelectionConfig(const Selection &selection, bool isRoot)
{
    Json record = Json::object();
    const bool hasChildren = selection.selections && !selection.selections->empty();
    if (!isRoot) {
        record["entryId"] = selection.entryId;
        record["number"] = selection.number;
        record["entryGroupId"] = selection.entryGroupId.value_or(QString());
    }
    if (hasChildren) {
        Json children = Json::array();
        for (const auto &child : *selection.selections)
            children.push_back(serializeSelectionConfig(*child, false));
        record["childSelections"] = std::move(children);
    }
    if (isRoot) {
        if (selection.number != 1)
            record["number"] = selection.number;
        if (selection.notes && !selection.notes->isEmpty())
            record["notes"] = *selection.notes;
    }
    return record;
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
        co_await PreferenceStore::to().setEntry(Prefs::unitDefault, key, std::move(record));
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error saving unit default config: ") + errorText(error));
    }
}

std::optional<Json> AppController::getUnitDefaultConfig(const QString &entryId)
{
    std::optional<Json> stored = PreferenceStore::to().entryOf(Prefs::unitDefault, unitDefaultStorageKey(entryId));
    if (!stored || !stored->is_object())
        return std::nullopt;
    return stored;
}

bool AppController::hasUnitDefaultConfig(const QString &entryId)
{
    const std::optional<Json> record = getUnitDefaultConfig(entryId);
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
    Q_UNUSED(entry);
    Q_UNUSED(selection);
    // Putting a record onto a new unit needs the unit-default applier; until it is in place a new
    // unit keeps its catalogue defaults.
    co_return false;
}

} // namespace kestrine
