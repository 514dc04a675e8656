// Stratagem records of the tables: by detachment, with their detachments, and the generic ones.
#include "reference/stratagem_service.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "reference/reference_log.h"
#include "reference/reference_text_normalizer.h"

#include <QFileInfo>

namespace kestrine {

namespace {

using ReferenceTables::rows;
using ReferenceTables::textOf;
using ReferenceTables::valueOf;

// Prefix for every log line written by the stratagem lookups.
const QString kTag = QStringLiteral("[StratagemService] ");

// Text that does not parse as an integer, or an absent column, gives 0. Example: "2" gives 2 and
// "" gives 0.
int integerOf(const Json &row, const char *column)
{
    bool ok = false;
    const int value = textOf(row, column).value_or(QString()).toInt(&ok);
    return ok ? value : 0;
}

QString cleaned(const Json &row, const char *column)
{
    return cleanReferenceText(textOf(row, column));
}

// The fields every stratagem record takes from its row.
Stratagem baseStratagem(const Json &row)
{
    // The search index uses this directly, so its entries carry no secondary effect and no phases.
    Stratagem stratagem;
    stratagem.id = textOf(row, "id").value_or(QString());
    stratagem.name = cleaned(row, "name");
    stratagem.cpCost = integerOf(row, "cpCost");
    stratagem.whenRules = cleaned(row, "whenRules");
    stratagem.targetRules = cleaned(row, "targetRules");
    stratagem.effectRules = cleaned(row, "effectRules");
    stratagem.restrictionRules = cleaned(row, "restrictionRules");
    stratagem.key = textOf(row, "key").value_or(QString());
    return stratagem;
}

// Wraps a name in double quotes for log messages.
QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

} // namespace

QCoro::Task<TableMap> StratagemService::loadedTables()
{
    // Loads the cache file only when no tables are held.
    if (!_cachedData)
        co_await loadCachedData();
    // Loading can end without tables, for example when another refresh cleared them, and that case
    // is reported as a StateError.
    if (!_cachedData)
        throw StateError(QStringLiteral("No reference tables loaded"));
    TableMap tables = _cachedData;
    co_return tables;
}

QCoro::Task<TableMap> StratagemService::loadedTablesUnlessFileMissing(QString missingWarning)
{
    // The file is checked only when no tables are held. A missing file then gives an empty
    // TableMap with a warning instead of an exception.
    if (!_cachedData) {
        const QString path = co_await cacheFile();
        if (!QFileInfo::exists(path)) {
            LoggingService::warning(missingWarning);
            co_return TableMap{};
        }
    }
    TableMap tables = co_await loadedTables();
    co_return tables;
}

QStringList StratagemService::phasesForStratagem(const QString &stratagemId)
{
    // The index is keyed by the identity of the held tables. It is rebuilt whenever _cachedData
    // points to another table set, so phases never come from replaced tables.
    if (!_phasesSource || _phasesSource != _cachedData) {
        _phasesByStratagem.clear();
        for (const Json &row : rows(_cachedData, "stratagem_phase")) {
            if (!row.is_object())
                continue;
            const std::optional<QString> id = textOf(row, "stratagemId");
            const std::optional<QString> phase = textOf(row, "phase");
            // Rows lacking either column are skipped. A stratagem with several phase rows gets
            // each phase in table order.
            if (id && phase)
                _phasesByStratagem[*id].append(*phase);
        }
        _phasesSource = _cachedData;
    }
    return _phasesByStratagem.value(stratagemId);
}

Stratagem StratagemService::stratagemFromRaw(const Json &row)
{
    Stratagem stratagem = baseStratagem(row);
    stratagem.secondaryEffect = cleaned(row, "secondaryEffect");
    // An absent or non-numeric additional cost becomes 0 through integerOf.
    stratagem.secondaryEffectAdditionalCpCost = integerOf(row, "secondaryEffectAdditionalCPCost");
    stratagem.phases = phasesForStratagem(stratagem.id);
    return stratagem;
}

QCoro::Task<QList<Stratagem>> StratagemService::getStratagemsByDetachment(QString detachmentName)
{
    try {
        const TableMap tables = co_await loadedTables();
        const Json &stratagems = rows(tables, "stratagem");
        // The lookup by name is done by findDetachmentByName, not by this loop.
        const Json *detachment = findDetachmentByName(detachmentName);
        if (!detachment) {
            LoggingService::error(kTag + QStringLiteral("ERROR: Detachment ") + quoted(detachmentName)
                                  + QStringLiteral(" not found"));
            co_return QList<Stratagem>{};
        }
        const Json &id = valueOf(*detachment, "id");
        referenceDebug(kTag + QStringLiteral("Found detachment: ID=") + textOf(id).value_or(QStringLiteral("null"))
                       + QStringLiteral(", Name=") + textOf(*detachment, "name").value_or(QStringLiteral("null")));
        QList<Stratagem> found;
        for (const Json &row : stratagems) {
            // The ids are compared as JSON values, so a numeric id and a string holding the same
            // digits do not match.
            if (valueOf(row, "detachmentId") == id)
                found.append(stratagemFromRaw(row));
        }
        referenceDebug(kTag + QStringLiteral("Found %1 stratagems for detachment ").arg(found.size())
                       + quoted(detachmentName));
        co_return found;
    } catch (const std::exception &error) {
        LoggingService::error(kTag + QStringLiteral("Error loading stratagems: ") + errorText(error));
    }
    co_return QList<Stratagem>{};
}

QCoro::Task<RecordPairs<Stratagem>> StratagemService::getAllStratagemsWithDetachments()
{
    try {
        const TableMap tables = co_await loadedTables();
        // Maps detachment id to name, and the names are cleaned the same way as the stratagem
        // fields.
        QHash<QString, QString> detachmentNames = ReferenceTables::textColumnMap(rows(tables, "detachment"), "id", "name");
        for (QString &name : detachmentNames)
            name = cleanReferenceText(name);
        RecordPairs<Stratagem> index;
        for (const Json &row : rows(tables, "stratagem")) {
            const QString detachmentId = textOf(row, "detachmentId").value_or(QString());
            const auto known = detachmentNames.constFind(detachmentId);
            // A known id gives its detachment name, and an empty id counts as Core Rules. An
            // unknown non-empty id gives an empty name, and that stratagem is still indexed.
            const QString name = known != detachmentNames.cend() ? *known
                                 : detachmentId.isEmpty()        ? QStringLiteral("Core Rules")
                                                                 : QString();
            // Stratagems of Combat Patrol detachments are left out of the search index.
            if (name.contains(QLatin1String("Combat Patrol")))
                continue;
            index.append({baseStratagem(row), name});
        }
        referenceDebug(kTag + QStringLiteral("Built stratagem search index: %1 entries").arg(index.size()));
        co_return index;
    } catch (const std::exception &error) {
        LoggingService::error(kTag + QStringLiteral("Error building stratagem search index: ") + errorText(error));
    }
    co_return RecordPairs<Stratagem>{};
}

QCoro::Task<QList<Stratagem>> StratagemService::getGenericStratagems()
{
    try {
        // Any load failure is caught below and yields an empty list.
        if (!_cachedData)
            co_await loadCachedData();
        // Generic stratagems are those of the detachment named "Core Rules".
        QList<Stratagem> generic = co_await getStratagemsByDetachment(QStringLiteral("Core Rules"));
        co_return generic;
    } catch (const std::exception &error) {
        LoggingService::error(kTag + QStringLiteral("Error loading generic stratagems: ") + errorText(error));
    }
    co_return QList<Stratagem>{};
}

} // namespace kestrine
