/*
 * Keeps the reference tables in step with a published dump and answers detachment, faction and
 * stratagem queries from them. runVersionCheck compares the locally held manifest version with the
 * etag of a pointer fetched from the configured API base. Only when they differ does it download,
 * parse and flatten the dump, install it as cached data and write the cache file. Each query
 * coroutine first ensures cached data is loaded, then reads the shared table map. On an exception
 * it logs a warning and returns an empty result; factionFamilies instead returns whatever it had
 * gathered.
 */
#include "reference/dump40k_reference_service.h"

#include "foundation/background_task.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/off_thread.h"
#include "foundation/pattern.h"
#include "reference/dump40k_localisation.h"
#include "reference/reference_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace kestrine {

// Optional hook run at the start of every version check; its exceptions are logged and never stop
// the check.
std::function<void()> Dump40kReferenceService::onVersionCheck;

namespace {

using ReferenceTables::rows;
using ReferenceTables::textOf;
using ReferenceTables::valueOf;

const QString kTag = QStringLiteral("[Dump40kReferenceService] ");

// An address as logs and failure texts show it: without the query, which carries a signature.
QString shownAddress(const QString &address)
{
    // Query, fragment and user info are all stripped, so a signed address can be logged without
    // its signature.
    return QUrl(address).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

// A failure text with every form of the address replaced by its shown form.
QString withoutQuery(QString text, const QString &address)
{
    // Both the address as given and its fully encoded form are replaced, and any leftover copy of
    // the encoded query becomes "<redacted>", since an error text may quote the address in either
    // form.
    const QUrl url(address);
    text.replace(address, shownAddress(address));
    text.replace(url.toString(QUrl::FullyEncoded), shownAddress(address));
    const QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        text.replace(query, QStringLiteral("<redacted>"));
    return text;
}

QString orNull(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("null");
}

std::optional<QString> manifestVersionIn(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the first 4096 bytes are searched, so a version key lying further into the file, or cut
    // off at that boundary, is not found and yields no version.
    const QString head = QString::fromUtf8(file.read(std::min<qint64>(file.size(), 4096)));
    // thread_local gives every worker thread its own compiled pattern, because this function runs
    // through runOffThread.
    thread_local const QRegularExpression pattern = compilePattern(u"\"manifest_version\"\\s*:\\s*\"([^\"]*)\"");
    const QRegularExpressionMatch match = pattern.match(head);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

bool removeDirectory(QString path)
{
    // An absent path is reported as nothing removed; a directory that exists but cannot be deleted
    // throws IoError.
    if (!QFileInfo(path).isDir())
        return false;
    if (!QDir(path).removeRecursively())
        throw IoError(QStringLiteral("Cannot delete ") + path);
    return true;
}

Json parseDump(QByteArray body)
{
    // Takes the body by value so the parse can run on another thread with its own copy.
    return parseJson(QString::fromUtf8(body));
}

void runVersionCheckHook()
{
    if (!Dump40kReferenceService::onVersionCheck)
        return;
    try {
        Dump40kReferenceService::onVersionCheck();
    } catch (const std::exception &error) {
        LoggingService::error(kTag + QStringLiteral("version-check hook failed (non-fatal): ") + errorText(error));
    }
}

int costOf(const Json &value)
{
    // The cost is read as a 64-bit integer and then narrowed to int.
    return int(jsonToInt64(value));
}

} // namespace

Dump40kReferenceService::Dump40kReferenceService(MakerApiSettings settings, std::chrono::milliseconds timeout)
    : _maker(std::move(settings))
    , _timeout(timeout)
{
}

QString Dump40kReferenceService::cacheDirectoryName() const
{
    return QStringLiteral("dump40kdata");
}

QCoro::Task<bool> Dump40kReferenceService::runVersionCheck()
{
    // The hook runs first, and the retired-cache removal is started without being awaited, so
    // neither delays or fails the check.
    runVersionCheckHook();
    startInBackground(removeRetiredCache(), QStringLiteral("Dump40kReferenceService"));
    try {
        std::optional<QString> local;
        const TableMap held = cachedData();
        // The version of the data already in memory is preferred; only when it has none is the
        // cache file on disk read.
        if (held && !valueOf(*held, "manifest_version").is_null())
            local = textOf(*held, "manifest_version");
        else
            local = co_await localCachedVersion();
        const std::optional<DumpPointer> pointer = co_await fetchSignerPointer();
        // No pointer, or a pointer without an address, means nothing is published yet, and the
        // check reports no refresh.
        if (!pointer || !pointer->url) {
            referenceDebug(kTag + QStringLiteral("dump not published yet, skipping"));
            co_return false;
        }
        if (!pointer->etag)
            LoggingService::info(kTag + QStringLiteral("dump pointer has no etag; refreshing"));
        // For example, local "abc" and etag "abc" skip the download. A missing etag never compares
        // equal, so such a pointer triggers a refresh on every check.
        if (local && pointer->etag && *local == *pointer->etag) {
            referenceDebug(kTag + QStringLiteral("dump unchanged (etag=%1)").arg(*local));
            co_return false;
        }
        LoggingService::info(kTag + QStringLiteral("dump changed: local=%1, remote=%2 \u2014 refreshing")
                                        .arg(orNull(local), orNull(pointer->etag)));
        TableMap tables = co_await downloadAndFlatten(*pointer->url, pointer->etag);
        // The new tables are installed before the file write. If the write throws, memory already
        // holds the new data, yet the call still returns false.
        setCachedData(tables);
        co_await writeCacheFile(std::move(tables));
        LoggingService::info(kTag + QStringLiteral("dump refreshed (etag=%1)").arg(orNull(pointer->etag)));
        co_return true;
    } catch (const std::exception &error) {
        LoggingService::warning(kTag + QStringLiteral("dump version check failed (non-fatal): ") + errorText(error));
    }
    co_return false;
}

QCoro::Task<std::optional<DumpPointer>> Dump40kReferenceService::fetchSignerPointer()
{
    HttpRequest request;
    request.target = _maker.apiBase.resolved(QUrl(QStringLiteral("/api/reference/dump40k"))).toString();
    request.timeout = _timeout;
    const HttpResponse response = co_await http().send(std::move(request));
    // Transport failures throw; an HTTP error status does not, and a non-200 reply simply means no
    // pointer.
    if (response.error != HttpError::None && response.error != HttpError::HttpStatus)
        throw IoError(response.errorText);
    if (response.status != 200)
        co_return std::nullopt;
    const Json body = parseJson(QString::fromUtf8(response.body));
    if (!body.is_object())
        co_return std::nullopt;
    DumpPointer pointer;
    const std::optional<QString> url = textOf(body, "url");
    if (url && !url->isEmpty())
        pointer.url = url;
    std::optional<QString> etag = textOf(body, "etag");
    // Backslashes and double quotes are stripped, so an etag sent as "\"abc\"" becomes abc. An
    // etag that is empty after stripping is left unset.
    if (etag) {
        etag->remove(u'\\');
        etag->remove(u'"');
        if (!etag->isEmpty())
            pointer.etag = etag;
    }
    co_return pointer;
}

QCoro::Task<std::optional<QString>> Dump40kReferenceService::localCachedVersion()
{
    try {
        const QString path = co_await cacheFile();
        std::optional<QString> version = co_await runOffThread(manifestVersionIn, path);
        co_return version;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<TableMap> Dump40kReferenceService::downloadAndFlatten(QString url, std::optional<QString> etag)
{
    const QString scheme = QUrl(url).scheme().toLower();
    // Only http and https addresses are fetched; any other scheme throws before a request is sent.
    if (scheme != u"http" && scheme != u"https")
        throw FormatError(QStringLiteral("Unsupported dump address: ") + shownAddress(url));
    HttpRequest request;
    request.target = url;
    request.timeout = _timeout;
    const HttpResponse response = co_await http().send(std::move(request));
    if (response.error != HttpError::None && response.error != HttpError::HttpStatus)
        throw IoError(withoutQuery(response.errorText, url));
    if (response.status != 200)
        throw IoError(QStringLiteral("HTTP %1 (%2)").arg(response.status).arg(shownAddress(url)));
    Json dump = co_await runOffThread(parseDump, response.body);
    if (!dump.is_object())
        throw FormatError(QStringLiteral("Dump payload is not a JSON object"));
    // A payload with a "data" key is flattened from the dump layout; any other object is taken as
    // an already flat table map.
    Json flat = dump.contains("data") ? flattenDumpToReferenceData(dump) : std::move(dump);
    const Json &stratagems = valueOf(flat, "stratagem");
    const std::size_t count = stratagems.is_array() ? stratagems.size() : 0;
    const Json &version = valueOf(flat, "data_version");
    LoggingService::info(kTag + QStringLiteral("Loaded dump (etag=%1, data_version=%2, %3 stratagems)")
                                    .arg(orNull(etag), version.is_null() ? QStringLiteral("null") : QString::fromStdString(version.dump()))
                                    .arg(count));
    Json tables = Json::object();
    // manifest_version is always set from the etag, or null when there is none, and the loop below
    // never lets a dump's own manifest_version overwrite it.
    tables["manifest_version"] = etag ? Json(*etag) : Json();
    for (auto entry = flat.begin(); entry != flat.end(); ++entry) {
        if (entry.key() != "manifest_version")
            tables[entry.key()] = std::move(entry.value());
    }
    co_return std::make_shared<const Json>(std::move(tables));
}

QCoro::Task<> Dump40kReferenceService::removeRetiredCache()
{
    try {
        const QString directory = co_await getAppDataDirectory();
        const QString retired = directory + u'/' + QLatin1String(retiredCacheDirectory);
        const bool removed = co_await runOffThread(removeDirectory, retired);
        if (removed)
            LoggingService::info(kTag + QStringLiteral("removed the retired cache ") + retired);
    } catch (const std::exception &error) {
        referenceDebug(kTag + QStringLiteral("retired cache clean-up skipped: ") + errorText(error));
    }
}

QCoro::Task<FactionFamilies> Dump40kReferenceService::factionFamilies()
{
    FactionFamilies families;
    try {
        co_await ensureCachedDataLoaded();
        const TableMap tables = cachedData();
        QList<std::pair<QString, const Json *>> indexed;
        QHash<QString, qsizetype> position;
        // indexed keeps ids in first-seen order; a later row with the same id replaces the stored
        // row but keeps that first position.
        for (const Json &row : rows(tables, "faction_keyword")) {
            const std::optional<QString> id = row.is_object() ? textOf(row, "id") : std::nullopt;
            if (!id)
                continue;
            const auto known = position.constFind(*id);
            if (known != position.cend()) {
                indexed[*known].second = &row;
            } else {
                position.insert(*id, indexed.size());
                indexed.append({*id, &row});
            }
        }
        const auto display = [](const Json &row) {
            const std::optional<QString> common = textOf(row, "commonName");
            if (common && !common->isEmpty())
                return *common;
            return textOf(row, "name").value_or(QString());
        };
        QHash<QString, QString> labelOfKeyword;
        for (const auto &[id, row] : indexed) {
            // The label is the display name of the parent keyword when the parent id exists in the
            // table, else the keyword's own. Only one level of parent is followed.
            const auto parent = position.constFind(textOf(*row, "parentFactionKeywordId").value_or(QString()));
            const QString label = display(parent != position.cend() ? *indexed.at(*parent).second : *row);
            // Keywords whose label is empty get no entry in either map.
            if (label.isEmpty())
                continue;
            labelOfKeyword.insert(id, label);
            // Both the name and the common name map to the family label, so a faction can be found
            // under either.
            for (const char *column : {"name", "commonName"}) {
                const std::optional<QString> name = textOf(*row, column);
                if (name && !name->isEmpty())
                    families.factions.insert(*name, label);
            }
        }
        const QHash<QString, QString> detachmentNames = ReferenceTables::textColumnMap(rows(tables, "detachment"), "id", "name");
        QSet<QString> contested;
        for (const Json &link : rows(tables, "detachment_faction_keyword")) {
            if (!link.is_object())
                continue;
            const auto name = detachmentNames.constFind(textOf(link, "detachmentId").value_or(QString()));
            const auto label = labelOfKeyword.constFind(textOf(link, "factionKeywordId").value_or(QString()));
            if (name == detachmentNames.cend() || label == labelOfKeyword.cend())
                continue;
            const auto existing = families.detachments.constFind(*name);
            // A detachment linked to keywords of two different labels is marked contested; for
            // example, labels X and Y for the same detachment. It is dropped once all links have
            // been seen.
            if (existing != families.detachments.cend() && *existing != *label)
                contested.insert(*name);
            families.detachments.insert(*name, *label);
        }
        for (const QString &name : contested)
            families.detachments.remove(name);
    } catch (const std::exception &error) {
        LoggingService::warning(kTag + QStringLiteral("factionFamilies failed: ") + errorText(error));
    }
    co_return families;
}

QCoro::Task<QHash<QString, int>> Dump40kReferenceService::getDetachmentPoints(QString factionName)
{
    try {
        co_await ensureCachedDataLoaded();
        const TableMap tables = cachedData();
        QHash<QString, int> points;
        QHash<QString, QString> names;
        // Base costs come from the detachment rows, keyed by name. Rows without a non-empty name
        // are skipped, costs that are not numbers are ignored, and of two rows with the same name
        // the later wins.
        for (const Json &row : rows(tables, "detachment")) {
            if (!row.is_object())
                continue;
            const std::optional<QString> name = textOf(row, "name");
            const std::optional<QString> id = textOf(row, "id");
            if (!name || name->isEmpty())
                continue;
            if (id)
                names.insert(*id, *name);
            const Json &cost = valueOf(row, "detachmentPointsCost");
            if (cost.is_number())
                points.insert(*name, costOf(cost));
        }
        if (!factionName.isEmpty()) {
            // Faction-specific costs override the base cost for that detachment. A faction name
            // that resolves to no keyword id leaves only the base costs.
            if (const std::optional<QString> keyword = factionKeywordIdByName(factionName)) {
                for (const Json &row : rows(tables, "detachment_faction_detachment_points_cost")) {
                    if (!row.is_object() || textOf(row, "factionKeywordId") != keyword)
                        continue;
                    const auto name = names.constFind(textOf(row, "detachmentId").value_or(QString()));
                    const Json &cost = valueOf(row, "detachmentPointsCost");
                    if (name != names.cend() && cost.is_number())
                        points.insert(*name, costOf(cost));
                }
            }
        }
        co_return points;
    } catch (const std::exception &error) {
        LoggingService::warning(kTag + QStringLiteral("getDetachmentPoints failed: ") + errorText(error));
    }
    co_return QHash<QString, int>{};
}

QCoro::Task<QHash<QString, QStringList>> Dump40kReferenceService::getDetachmentDispositionLabels()
{
    try {
        co_await ensureCachedDataLoaded();
        const TableMap tables = cachedData();
        if (!tables)
            co_return QHash<QString, QStringList>{};
        // Dispositions with an empty name are left out, so links to them are dropped below.
        QHash<QString, QString> dispositionNames;
        for (const Json &row : rows(tables, "force_disposition")) {
            const std::optional<QString> id = textOf(row, "id");
            const std::optional<QString> name = textOf(row, "name");
            if (id && name && !name->isEmpty())
                dispositionNames.insert(*id, *name);
        }
        QHash<QString, QStringList> byDetachmentId;
        for (const Json &link : rows(tables, "detachment_force_disposition")) {
            if (!link.is_object())
                continue;
            const std::optional<QString> detachmentId = textOf(link, "detachmentId");
            const auto name = dispositionNames.constFind(textOf(link, "forceDispositionId").value_or(QString()));
            if (!detachmentId || name == dispositionNames.cend())
                continue;
            // Labels keep link-table order with duplicates removed.
            QStringList &labels = byDetachmentId[*detachmentId];
            if (!labels.contains(*name))
                labels.append(*name);
        }
        QHash<QString, QStringList> labels;
        // Results are keyed by detachment name. Detachments without any disposition are absent,
        // and a later detachment with the same name replaces an earlier one.
        for (const Json &row : rows(tables, "detachment")) {
            const std::optional<QString> name = row.is_object() ? textOf(row, "name") : std::nullopt;
            if (!name || name->isEmpty())
                continue;
            const auto found = byDetachmentId.constFind(textOf(row, "id").value_or(QString()));
            if (found != byDetachmentId.cend())
                labels.insert(*name, *found);
        }
        co_return labels;
    } catch (const std::exception &error) {
        LoggingService::warning(kTag + QStringLiteral("getDetachmentDispositionLabels failed: ") + errorText(error));
    }
    co_return QHash<QString, QStringList>{};
}

QCoro::Task<QList<Stratagem>> Dump40kReferenceService::getGenericStratagems()
{
    try {
        co_await ensureCachedDataLoaded();
        const TableMap tables = cachedData();
        QList<Stratagem> generic;
        for (const Json &row : rows(tables, "stratagem")) {
            // A stratagem counts as generic only when its detachmentId reads as null; stratagems
            // tied to a detachment are excluded.
            if (row.is_object() && valueOf(row, "detachmentId").is_null())
                generic.append(stratagemFromRaw(row));
        }
        co_return generic;
    } catch (const std::exception &error) {
        LoggingService::warning(kTag + QStringLiteral("getGenericStratagems failed: ") + errorText(error));
    }
    co_return QList<Stratagem>{};
}

} // namespace kestrine
