/*
 * Builds the system record for a catalogue-derived game system: load reads the game-system file
 * through InstalledCatalogueService, then reference.json and ids.json from the system's BSData
 * meta directory. It keeps the object items of "sections" and joins the faction, subfaction and
 * unit records of reference.json to the ids that ids.json maps their keys to. Each read failure is
 * logged with the "[CatalogueReference]" tag and leaves its part empty, so load always yields a
 * record. The remaining helpers read trimmed texts, the points of a cost list and the lore maps
 * from that record.
 */
#include "reference/catalogue_reference_system.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/storage_core.h"
#include "reference/reference_tables.h"
#include "gamedata/installed_catalogue_service.h"
#include "rules/validation/points_cost.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrine {

namespace {

const QString kTag = QStringLiteral("[CatalogueReference] ");

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

// The object items of a list member; anything that is not a list counts as absent.
QList<Json> objectItems(const Json &object, const char *key)
{
    QList<Json> items;
    const Json &list = ReferenceTables::valueOf(object, key);
    if (!list.is_array())
        return items;
    for (const Json &item : list) {
        if (item.is_object())
            items.append(item);
    }
    return items;
}

// Records of one kind stored under the id that ids.json gives their "key"; a later record with
// the same id replaces the earlier one.
QHash<QString, Json> joined(const std::optional<Json> &reference, const std::optional<Json> &ids, const char *kind)
{
    QHash<QString, Json> records;
    // Without both files there is nothing to join, so the map stays empty.
    if (!reference || !ids)
        return records;
    const Json &lookup = ReferenceTables::valueOf(*ids, kind);
    if (!lookup.is_object())
        return records;
    for (const Json &record : objectItems(*reference, kind)) {
        const Json &key = ReferenceTables::valueOf(record, "key");
        if (!key.is_string())
            continue;
        // With record {"key":"k1"} and ids {"factions":{"k1":{"id":"id1"}}} the record is stored
        // under "id1"; a bare string "id1" works as well. Records with a non-string key, an
        // unmapped key or a non-string target are skipped.
        const auto found = lookup.find(key.get<std::string>());
        if (found == lookup.end())
            continue;
        const Json &target = found->is_object() ? ReferenceTables::valueOf(*found, "id") : *found;
        if (target.is_string())
            records.insert(target.get<QString>(), record);
    }
    return records;
}

// Only the listed keys with non-empty trimmed text are copied; an unknown id gives an empty
// object.
Json present(const QHash<QString, Json> &records, const QString &id, std::initializer_list<const char *> keys)
{
    Json map = Json::object();
    const auto record = records.constFind(id);
    if (record == records.cend())
        return map;
    for (const char *key : keys) {
        const QString text = catalogueReferenceText(*record, key);
        if (!text.isEmpty())
            map[key] = text;
    }
    return map;
}

} // namespace

QString catalogueReferenceText(const Json &value)
{
    return ReferenceTables::textOf(value).value_or(QString()).trimmed();
}

QString catalogueReferenceText(const Json &object, const char *key)
{
    return catalogueReferenceText(ReferenceTables::valueOf(object, key));
}

QCoro::Task<std::shared_ptr<const CatalogueReferenceSystem>> CatalogueReferenceSystem::load(QString systemId)
{
    auto system = std::make_shared<CatalogueReferenceSystem>();
    try {
        InstalledCatalogueService catalogues;
        // A failure is logged and leaves gameSystem empty; the side files are still read.
        system->gameSystem = co_await catalogues.loadGameSystem(systemId);
    } catch (const std::exception &error) {
        LoggingService::warning(kTag + QStringLiteral("no game system for ") + quoted(systemId) + QStringLiteral(": ")
                                + errorText(error));
    }
    const std::optional<Json> reference = co_await readSideFile(systemId, QStringLiteral("reference.json"));
    const std::optional<Json> ids = co_await readSideFile(systemId, QStringLiteral("ids.json"));
    // A missing reference file leaves the sections empty, and joined returns empty maps for it.
    if (reference)
        system->sections = objectItems(*reference, "sections");
    system->factions = joined(reference, ids, "factions");
    system->subfactions = joined(reference, ids, "subfactions");
    system->units = joined(reference, ids, "units");
    std::shared_ptr<const CatalogueReferenceSystem> loaded = std::move(system);
    co_return loaded;
}

QCoro::Task<std::optional<Json>> CatalogueReferenceSystem::readSideFile(QString systemId, QString fileName)
{
    std::optional<Json> result;
    // An id that could leave BSData names no installed system.
    if (!isSafePathSegment(systemId))
        co_return result;
    try {
        const QString directory = co_await getAppDataDirectory();
        const QString path = directory + QStringLiteral("/BSData/") + systemId + QStringLiteral("/meta/") + fileName;
        // A missing file is not an error: none, without a warning.
        if (!QFileInfo::exists(path))
            co_return result;
        QFile file(path);
        // Thrown so the catch below logs it like a parse error.
        if (!file.open(QIODevice::ReadOnly))
            throw IoError(file.errorString());
        Json decoded = parseJson(file.readAll());
        // Valid JSON that is not an object, such as an array, gives none without a warning.
        if (decoded.is_object())
            result = std::move(decoded);
    } catch (const std::exception &error) {
        LoggingService::warning(kTag + QStringLiteral("could not read meta/") + fileName + QStringLiteral(" of ")
                                + quoted(systemId) + QStringLiteral(": ") + errorText(error));
    }
    co_return result;
}

QList<Json> CatalogueReferenceSystem::entriesOf(const Json &section)
{
    return objectItems(section, "entries");
}

QString CatalogueReferenceSystem::sectionId(const Json &section, qsizetype position)
{
    const Json &id = ReferenceTables::valueOf(section, "id");
    if (id.is_null())
        return QString::number(position);
    // A section at index 2 without an id gets "2"; an id without a text form gives an empty
    // string.
    return ReferenceTables::textOf(id).value_or(QString());
}

int CatalogueReferenceSystem::points(const QList<Shared<Cost>> &costs) const
{
    const QString pointsType = PointsCost::typeIdOf(gameSystem.get());
    for (const Shared<Cost> &cost : costs) {
        // The first matching cost decides alone: an unparsable or infinite value gives 0 without
        // looking at later costs.
        if (!cost || (cost->typeId != pointsType && cost->name != u"pts"))
            continue;
        bool ok = false;
        const double value = cost->value.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(value))
            return 0;
        const double limit = std::numeric_limits<int>::max();
        // The value is clamped to the int range and rounded half away from zero: "12.5" gives 13
        // and "1e12" gives the largest int.
        return static_cast<int>(std::lround(std::clamp(value, -limit, limit)));
    }
    return 0;
}

QString CatalogueReferenceSystem::factionText(const QString &catalogueId) const
{
    const auto record = factions.constFind(catalogueId);
    // An unknown catalogue id gives an empty text.
    return record == factions.cend() ? QString() : catalogueReferenceText(*record, "introduction");
}

Json CatalogueReferenceSystem::subfactionLore(const QString &entryId) const
{
    return present(subfactions, entryId, {"philosophy", "lore"});
}

Json CatalogueReferenceSystem::unitLore(const QString &entryId) const
{
    return present(units, entryId, {"tagline", "lore"});
}

} // namespace kestrine
