// Detachments and faction keywords by name, and the dispositions of a detachment.
#include "reference/stratagem_service.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "gamedata/catalog_text_utils.h"
#include "reference/reference_text_normalizer.h"

#include <QSet>

namespace kestrine {

namespace {

using ReferenceTables::rows;
using ReferenceTables::textOf;
using ReferenceTables::valueOf;

// A detachment row's name; a row that is not an object or whose name is not text is malformed.
std::optional<QString> detachmentName(const Json &row)
{
    // A row that is not an object throws rather than being skipped, so one bad row aborts the
    // whole lookup that reads it.
    if (!row.is_object())
        throw FormatError(QStringLiteral("Malformed detachment row"));
    const Json &name = valueOf(row, "name");
    // A null name gives no name, which the normalizers receive as nullopt. A name of any other
    // non-text type throws.
    if (name.is_null())
        return std::nullopt;
    if (!name.is_string())
        throw FormatError(QStringLiteral("Malformed detachment name"));
    return QString::fromStdString(name.get<std::string>());
}

QString folded(const std::optional<QString> &text)
{
    // Apostrophes are folded by CatalogTextUtils and case is lowered, so spellings differing only
    // in those compare equal. No text folds as the empty text.
    return CatalogTextUtils::foldApostrophes(text.value_or(QString())).toLower();
}

} // namespace

const Json *StratagemService::findDetachmentByName(const QString &name) const
{
    // Returns null when no data is held; this lookup never loads data itself.
    if (!_cachedData)
        return nullptr;
    const Json &detachments = rows(_cachedData, "detachment");
    const QString key = normalizeDiacritics(normalizeDetachmentName(name));
    for (const Json &row : detachments) {
        // First pass: exact match after detachment-name and diacritic normalization. The first
        // matching row in table order wins, and the pointer refers into the held table map.
        if (normalizeDiacritics(normalizeDetachmentName(detachmentName(row))) == key)
            return &row;
    }
    // The comma-insensitive pass runs only when no row matched the first pass.
    const QString commaKey = normalizeDetachmentNameIgnoringCommas(name);
    for (const Json &row : detachments) {
        if (normalizeDetachmentNameIgnoringCommas(detachmentName(row)) == commaKey)
            return &row;
    }
    return nullptr;
}

const Json *StratagemService::factionKeywordByName(const QString &name) const
{
    const Json &keywords = rows(_cachedData, "faction_keyword");
    for (const Json &row : keywords) {
        // Exact matches on name or common name across all rows come first, so an exact hit on a
        // later row beats a folded hit on an earlier one.
        if (row.is_object() && (textOf(row, "name") == name || textOf(row, "commonName") == name))
            return &row;
    }
    const QString key = folded(name);
    for (const Json &row : keywords) {
        if (!row.is_object())
            continue;
        const std::optional<QString> own = textOf(row, "name");
        const std::optional<QString> common = textOf(row, "commonName");
        if ((own && folded(own) == key) || (common && folded(common) == key))
            return &row;
    }
    return nullptr;
}

std::optional<QString> StratagemService::factionKeywordIdByName(const QString &name) const
{
    const Json *row = factionKeywordByName(name);
    // No row, or a row whose id is not text, gives no id.
    return row ? textOf(*row, "id") : std::nullopt;
}

QHash<QString, QString> StratagemService::factionKeywordParents(const Json *tables)
{
    // Maps each keyword id to its parent keyword id.
    return ReferenceTables::textColumnMap(rows(tables, "faction_keyword"), "id", "parentFactionKeywordId");
}

QStringList StratagemService::scopeFactionKeywordIds(const QStringList &ids, const QStringList &factionNames,
                                                     const QStringList &detachmentNames) const
{
    if (!_cachedData)
        return ids;
    const QHash<QString, QString> parents = factionKeywordParents(_cachedData.get());
    QStringList sub;
    // Only sub-keywords whose parent is also in ids are candidates for removal; when there are
    // none, ids are returned unchanged.
    for (const QString &id : ids) {
        const auto parent = parents.constFind(id);
        if (parent != parents.cend() && ids.contains(*parent))
            sub.append(id);
    }
    if (sub.isEmpty())
        return ids;
    QSet<QString> allowed;
    QSet<QString> wanted;
    // Faction names are compared lowercased against each keyword's name and common name.
    for (const QString &faction : factionNames)
        wanted.insert(faction.toLower());
    for (const Json &row : rows(_cachedData, "faction_keyword")) {
        const std::optional<QString> id = textOf(row, "id");
        if (!id)
            continue;
        const std::optional<QString> own = textOf(row, "name");
        const std::optional<QString> common = textOf(row, "commonName");
        if ((own && wanted.contains(own->toLower())) || (common && wanted.contains(common->toLower())))
            allowed.insert(*id);
    }
    for (const QString &name : detachmentNames) {
        const Json *detachment = findDetachmentByName(name);
        if (!detachment)
            continue;
        const Json &detachmentId = valueOf(*detachment, "id");
        QStringList linked;
        for (const Json &link : rows(_cachedData, "detachment_faction_keyword")) {
            if (valueOf(link, "detachmentId") != detachmentId)
                continue;
            if (const std::optional<QString> keyword = textOf(link, "factionKeywordId"))
                linked.append(*keyword);
        }
        for (const QString &keyword : linked) {
            const auto parent = parents.constFind(keyword);
            // A linked keyword is allowed only when its parent is not linked too, so a detachment
            // tied to both a parent and its child does not single out the child.
            if (parent != parents.cend() && !linked.contains(*parent))
                allowed.insert(keyword);
        }
    }
    // Ids that are not candidates come first in their original order, then the allowed candidates,
    // each id once. For example, ids [A, B] with B's parent A, no matching faction name and no
    // detachment linking B alone give [A].
    QStringList scoped;
    for (const QString &id : ids) {
        if (!sub.contains(id) && !scoped.contains(id))
            scoped.append(id);
    }
    for (const QString &id : sub) {
        if (allowed.contains(id) && !scoped.contains(id))
            scoped.append(id);
    }
    return scoped;
}

QCoro::Task<QStringList> StratagemService::getDispositionsForDetachmentName(QString detachmentName)
{
    if (detachmentName.isEmpty())
        co_return QStringList{};
    try {
        if (!_cachedData)
            co_await loadCachedData();
        // Holding this copy of the shared table map keeps these tables alive for the rest of the
        // call.
        const TableMap tables = _cachedData;
        if (!tables || !tables->contains("detachment_force_disposition") || !tables->contains("force_disposition"))
            co_return QStringList{};
        const Json *detachment = findDetachmentByName(detachmentName);
        const std::optional<QString> id = detachment ? textOf(*detachment, "id") : std::nullopt;
        if (!id)
            co_return QStringList{};
        QHash<QString, QString> names;
        for (const Json &row : rows(tables, "force_disposition")) {
            const std::optional<QString> dispositionId = textOf(row, "id");
            const std::optional<QString> name = textOf(row, "name");
            if (dispositionId && name && !name->isEmpty())
                names.insert(*dispositionId, *name);
        }
        QStringList dispositions;
        for (const Json &link : rows(tables, "detachment_force_disposition")) {
            if (!link.is_object() || textOf(link, "detachmentId") != id)
                continue;
            // A link whose disposition id is unknown maps to the empty name and is dropped, as are
            // repeated names.
            const QString name = names.value(textOf(link, "forceDispositionId").value_or(QString()));
            if (!name.isEmpty() && !dispositions.contains(name))
                dispositions.append(name);
        }
        co_return dispositions;
    } catch (const std::exception &error) {
        // Every failure, including a failed load, is logged and ends in an empty list.
        LoggingService::error(QStringLiteral("[StratagemService] Error loading dispositions: ") + errorText(error));
    }
    co_return QStringList{};
}

} // namespace kestrine
