/*
 * Keeps the disposition of 11th-edition rosters in step with their detachments, using the
 * edition's reference data provider. Each change is saved with default options and then refreshes
 * the roster's metadata row; the edited roster's observers are refreshed and, where shown, its
 * constraints are re-validated. The metadata backfill fills dispositions into library rows from
 * their single detachment without loading the lists. Reference lookups that throw are logged as
 * warnings, not rethrown.
 */
#include "app/app_controller.h"

#include "rules/reference/detachment_reference.h"
#include "rules/engine/detachment_utils.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"

namespace kestrine {

namespace {

bool isEleventhEdition(const QString &gameSystemId)
{
    const Edition edition = EditionUtils::editionFor(gameSystemId);
    // An unknown edition never counts as eleventh, even if its id matches.
    return !edition.isUnknown && edition.id == Edition::eleventh().id;
}

bool isEmpty(const std::optional<QString> &text)
{
    // Treats an absent disposition and an empty one the same.
    return !text || text->isEmpty();
}

} // namespace

std::shared_ptr<ReferenceDataProvider> AppController::providerForEdition(const QString &gameSystemId)
{
    auto *providers = Services::tryFind<ReferenceProviders>();
    // Null when no `ReferenceProviders` service is registered; that null is passed on to
    // `DetachmentUtils` as it stands.
    return providers ? providers->providerFor(EditionUtils::editionFor(gameSystemId).id) : nullptr;
}

QCoro::Task<> AppController::ensureDispositionSelected(std::shared_ptr<ArmyList> list)
{
    // Never replaces a disposition that is already chosen, and does nothing outside 11th edition.
    if (!isEleventhEdition(list->gameSystemId) || !isEmpty(list->disposition))
        co_return;
    try {
        const std::shared_ptr<ReferenceDataProvider> provider = providerForEdition(list->gameSystemId);
        const std::optional<QString> resolved = co_await DetachmentUtils::resolveListDisposition(*list, provider);
        // An empty resolution leaves the disposition untouched.
        if (resolved && !resolved->isEmpty())
            list->disposition = resolved;
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("Failed to auto-select disposition: ") + errorText(error));
    }
}

QCoro::Task<> AppController::backfillDispositionOnLoad(std::shared_ptr<ArmyList> list)
{
    // The snapshot makes sure only a real change, to a non-empty value, leads to a save.
    const std::optional<QString> before = list->disposition;
    co_await ensureDispositionSelected(list);
    if (list->disposition == before || isEmpty(list->disposition))
        co_return;
    // Only observers of the edited roster need to see the change.
    if (_armyList.value() == list)
        _armyList.refresh();
    const SaveOptions saveOptions;
    co_await saveArmyList(list, saveOptions);
    refreshListMetadataFor(*list);
}

QCoro::Task<> AppController::setDisposition(std::optional<QString> value)
{
    const ArmyListPtr list = _armyList.value();
    if (list->disposition == value)
        co_return;
    list->disposition = value;
    _armyList.refresh();
    constraintViolations.setValue(_constraints->validateArmyList(*list));
    const SaveOptions saveOptions;
    co_await saveArmyList(list, saveOptions);
    refreshListMetadataFor(*list);
}

QCoro::Task<> AppController::syncDispositionToDetachments(std::shared_ptr<ArmyList> list)
{
    if (!isEleventhEdition(list->gameSystemId))
        co_return;
    try {
        const std::shared_ptr<ReferenceDataProvider> provider = providerForEdition(list->gameSystemId);
        QStringList allowed;
        for (const QString &name : DetachmentUtils::selectedDetachmentNames(*list)) {
            // Collects the dispositions of all selected detachments without repeats, in the order
            // first met; for example, detachments giving [X, Y] and [Y, Z] yield [X, Y, Z].
            const QStringList dispositions = co_await DetachmentUtils::dispositionsForDetachment(name, provider);
            for (const QString &disposition : dispositions) {
                if (!allowed.contains(disposition))
                    allowed << disposition;
            }
        }
        std::optional<QString> wanted;
        // Keeps the current disposition while it is still allowed; otherwise it takes the only
        // allowed one, or clears it. With allowed [X] and current Z, the result is X; with [X, Y]
        // and current Z, it is cleared.
        if (!isEmpty(list->disposition) && allowed.contains(*list->disposition))
            wanted = list->disposition;
        else if (allowed.size() == 1)
            wanted = allowed.first();
        // An unchanged result skips the save.
        if (wanted == list->disposition)
            co_return;
        list->disposition = wanted;
        if (_armyList.value() == list) {
            _armyList.refresh();
            constraintViolations.setValue(_constraints->validateArmyList(*list));
        }
        const SaveOptions saveOptions;
        co_await saveArmyList(list, saveOptions);
        refreshListMetadataFor(*list);
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("Failed to sync disposition to detachments: ") + errorText(error));
    }
}

QCoro::Task<> AppController::backfillMetadataDispositions()
{
    try {
        // One 11th-edition provider serves every row.
        const std::shared_ptr<ReferenceDataProvider> provider = providerForEdition(Edition::eleventh().id);
        const std::vector<ArmyListMetadata> snapshot = _armyListMetadata.value();
        bool changed = false;
        for (const auto &row : snapshot) {
            if (row.gameSystemId.isEmpty() || !EditionUtils::baseIdOf(row.gameSystemId).contains(QStringLiteral("wh40k-11e")))
                continue;
            // Skips rows that already have a disposition, have no detachment, or list several
            // detachments (a comma in `detachments`).
            if (!isEmpty(row.disposition) || isEmpty(row.detachment) ||
                row.detachments.value_or(QString()).contains(QLatin1Char(',')))
                continue;
            const std::optional<QString> disposition =
                co_await DetachmentUtils::dispositionForDetachment(*row.detachment, provider);
            if (!disposition || disposition->isEmpty())
                continue;
            // Re-reads the rows after the await because they may have changed meanwhile, and
            // matches the row by id.
            std::vector<ArmyListMetadata> rows = _armyListMetadata.value();
            for (auto &current : rows) {
                if (current.id == row.id) {
                    current.disposition = disposition;
                    _armyListMetadata.setValue(std::move(rows));
                    changed = true;
                    break;
                }
            }
        }
        // The extra refresh notifies observers once after all rows are updated.
        if (changed)
            _armyListMetadata.refresh();
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("Failed to backfill metadata dispositions: ") + errorText(error));
    }
}

} // namespace kestrine
