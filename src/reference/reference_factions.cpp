// Factions with detachments, the detachments of a faction, and a detachment's unique keywords.
#include "reference/stratagem_service.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "reference/reference_ids.h"
#include "reference/reference_log.h"
#include "reference/reference_text_normalizer.h"

#include <QSet>

#include <algorithm>

namespace kestrine {

namespace {

using ReferenceTables::rows;
using ReferenceTables::textOf;
using ReferenceTables::valueOf;

const QString kTag = QStringLiteral("[StratagemService] ");

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

// A faction keyword's shown name: its common name when it has one.
QString factionLabel(const Json &keyword)
{
    // An absent or empty commonName falls back to name, and when both are missing the label is
    // empty, which every caller drops.
    const QString common = textOf(keyword, "commonName").value_or(QString());
    return common.isEmpty() ? textOf(keyword, "name").value_or(QString()) : common;
}

// The detachment rows that are not Combat Patrol ones; a row that is not a record is malformed.
QList<const Json *> regularDetachments(const Json *tables)
{
    // Throws on the first row that is not an object, so one malformed row makes the calling method
    // log an error and return an empty result. The Combat Patrol test is the same boolean-true
    // rule as for enhancements.
    QList<const Json *> found;
    for (const Json &row : rows(tables, "detachment")) {
        if (!row.is_object())
            throw FormatError(QStringLiteral("Malformed detachment row"));
        const Json &flag = valueOf(row, "isCombatPatrol");
        if (!(flag.is_boolean() && flag.get<bool>()))
            found.append(&row);
    }
    return found;
}

// Duplicates are removed first, then the list is sorted in case-sensitive code-unit order.
QStringList sortedUnique(QStringList names)
{
    names.removeDuplicates();
    std::sort(names.begin(), names.end());
    return names;
}

QSet<QString> columnSet(const Json *tables, const char *table, const char *column)
{
    // Rows that lack the column add nothing to the set.
    QSet<QString> values;
    for (const Json &row : rows(tables, table)) {
        if (const std::optional<QString> value = textOf(row, column))
            values.insert(*value);
    }
    return values;
}

} // namespace

// Gives the cleaned names of the keywords linked to the detachment, in link-table order, keeping
// duplicate links. The tables are passed in rather than loaded here.
QStringList StratagemService::detachmentUniqueKeywords(const Json *tables, const std::optional<QString> &detachmentId)
{
    QStringList names;
    const Json &links = rows(tables, "detachment_unique_keyword");
    // Returns early for no id, an empty id or no link rows, which also skips building the keyword
    // map.
    if (!detachmentId || detachmentId->isEmpty() || links.empty())
        return names;
    QHash<QString, QString> keywords;
    for (const Json &row : rows(tables, "keyword")) {
        const std::optional<QString> id = textOf(row, "id");
        const std::optional<QString> name = textOf(row, "name");
        // Only keywords with an id and a non-empty name enter the map, and a later row with the
        // same id replaces the earlier one.
        if (row.is_object() && id && name && !name->isEmpty())
            keywords.insert(*id, *name);
    }
    for (const Json &link : links) {
        // The detachment id is matched as text, and a link whose keywordId is not in the map is
        // dropped without a message.
        if (!link.is_object() || !ReferenceIds::sameAsText(valueOf(link, "detachmentId"), *detachmentId))
            continue;
        const auto keyword = keywords.constFind(textOf(link, "keywordId").value_or(QString()));
        if (keyword != keywords.cend())
            names.append(cleanReferenceText(*keyword));
    }
    return names;
}

// Lists the label of each faction keyword that has at least one detachment link, with duplicates
// removed and sorted.
QCoro::Task<QStringList> StratagemService::getAllFactions()
{
    try {
        const TableMap tables = co_await loadedTables();
        const QSet<QString> linked = columnSet(tables.get(), "detachment_faction_keyword", "factionKeywordId");
        referenceDebug(kTag + QStringLiteral("Found %1 faction keywords with detachments").arg(linked.size()));
        QStringList labels;
        for (const Json &keyword : rows(tables, "faction_keyword")) {
            const std::optional<QString> id = textOf(keyword, "id");
            // A keyword with no id or no link gets an empty label and is skipped.
            const QString label = id && linked.contains(*id) ? factionLabel(keyword) : QString();
            if (!label.isEmpty())
                labels.append(label);
        }
        // Two keywords that share a label appear only once.
        labels = sortedUnique(labels);
        referenceDebug(kTag + QStringLiteral("Found %1 unique factions with detachments").arg(labels.size()));
        co_return labels;
    } catch (const std::exception &error) {
        LoggingService::error(kTag + QStringLiteral("Error loading factions: ") + errorText(error));
    }
    co_return QStringList{};
}

// Collects the ids of the detachments linked to the faction's keyword, then returns the names of
// the non-Combat-Patrol detachments with those ids, sorted.
QCoro::Task<QStringList> StratagemService::getDetachmentsByFaction(QString factionName)
{
    try {
        const TableMap tables = co_await loadedTables();
        const std::optional<QString> keywordId = factionKeywordIdByName(factionName);
        if (!keywordId) {
            LoggingService::warning(kTag + QStringLiteral("Faction ") + quoted(factionName)
                                    + QStringLiteral(" not found in faction_keyword"));
            co_return QStringList{};
        }
        QSet<QString> detachmentIds;
        for (const Json &link : rows(tables, "detachment_faction_keyword")) {
            const std::optional<QString> detachment = textOf(link, "detachmentId");
            // The link's factionKeywordId is compared as text, so a stored 7 matches the id "7".
            if (detachment && ReferenceIds::sameAsText(valueOf(link, "factionKeywordId"), *keywordId))
                detachmentIds.insert(*detachment);
        }
        referenceDebug(kTag + QStringLiteral("Found %1 detachment IDs for faction keyword ").arg(detachmentIds.size())
                       + quoted(*keywordId));
        QStringList names;
        // This may throw on a malformed detachment row, and the catch below turns that into an
        // empty list.
        for (const Json *detachment : regularDetachments(tables.get())) {
            const std::optional<QString> id = textOf(*detachment, "id");
            const QString name = textOf(*detachment, "name").value_or(QString());
            if (id && detachmentIds.contains(*id) && !name.isEmpty())
                names.append(name);
        }
        // This sorts without removing duplicates, so two detachments with the same name both
        // appear.
        std::sort(names.begin(), names.end());
        referenceDebug(kTag + QStringLiteral("Found %1 detachments for faction ").arg(names.size()) + quoted(factionName));
        co_return names;
    } catch (const std::exception &error) {
        LoggingService::error(kTag + QStringLiteral("Error loading detachments for faction: ") + errorText(error));
    }
    co_return QStringList{};
}

QCoro::Task<QStringList> StratagemService::getAllDetachments()
{
    try {
        const TableMap tables = co_await loadedTables();
        QStringList names;
        for (const Json *detachment : regularDetachments(tables.get())) {
            const QString name = textOf(*detachment, "name").value_or(QString());
            if (!name.isEmpty())
                names.append(name);
        }
        names = sortedUnique(names);
        referenceDebug(kTag + QStringLiteral("Found %1 total detachments").arg(names.size()));
        co_return names;
    } catch (const std::exception &error) {
        LoggingService::error(kTag + QStringLiteral("Error loading all detachments: ") + errorText(error));
    }
    co_return QStringList{};
}

// Maps each detachment name to one faction label. For each detachment it scans the whole link
// table and then the whole faction_keyword table, so the cost grows with detachments times links
// plus keywords.
QCoro::Task<QHash<QString, QString>> StratagemService::getDetachmentsWithFactions()
{
    try {
        const TableMap tables = co_await loadedTables();
        QHash<QString, QString> factions;
        for (const Json *detachment : regularDetachments(tables.get())) {
            const QString name = textOf(*detachment, "name").value_or(QString());
            const std::optional<QString> id = textOf(*detachment, "id");
            // The first detachment with a given name wins, and later rows with the same name are
            // skipped.
            if (name.isEmpty() || factions.contains(name) || !id)
                continue;
            QSet<QString> keywordIds;
            for (const Json &link : rows(tables, "detachment_faction_keyword")) {
                const std::optional<QString> keyword = textOf(link, "factionKeywordId");
                if (keyword && ReferenceIds::sameAsText(valueOf(link, "detachmentId"), *id))
                    keywordIds.insert(*keyword);
            }
            // The faction chosen is the first faction_keyword row in table order that is linked,
            // not the first link.
            for (const Json &keyword : rows(tables, "faction_keyword")) {
                const std::optional<QString> keywordId = textOf(keyword, "id");
                if (!keywordId || !keywordIds.contains(*keywordId))
                    continue;
                const QString label = factionLabel(keyword);
                if (!label.isEmpty())
                    factions.insert(name, label);
                // The loop stops at the first linked keyword even when its label is empty, and
                // such a detachment then gets no entry.
                break;
            }
        }
        co_return factions;
    } catch (const std::exception &error) {
        LoggingService::error(kTag + QStringLiteral("Error loading detachments with factions: ") + errorText(error));
    }
    co_return QHash<QString, QString>{};
}

QCoro::Task<QStringList> StratagemService::getDetachmentUniqueKeywords(QString detachmentName)
{
    try {
        // The cache is loaded only when it is not there yet, and if it is still missing afterwards
        // the result is an empty list.
        if (!cachedData())
            co_await loadCachedData();
        const TableMap tables = cachedData();
        if (!tables)
            co_return QStringList{};
        const Json *detachment = findDetachmentByName(detachmentName);
        if (!detachment)
            co_return QStringList{};
        QStringList keywords = detachmentUniqueKeywords(tables.get(), textOf(*detachment, "id"));
        co_return keywords;
    } catch (const std::exception &error) {
        // Errors here are logged as a warning without the service tag.
        LoggingService::warning(QStringLiteral("Error loading detachment unique keywords: ") + errorText(error));
    }
    co_return QStringList{};
}

} // namespace kestrine
