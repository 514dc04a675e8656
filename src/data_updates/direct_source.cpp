/*
 * Parses and checks the pieces of a direct host: a links-file entry, the host's index of game-data
 * files, and the per-system state file that records what was installed. Paths and digests from the
 * network pass through cleanRelativePath and normaliseMd5 before use, so an index yields only
 * relative game-data paths and 32-digit lower-case digests. DirectSourceState is loaded with
 * read() and saved with writeTo(). Its JSON form round-trips through toJson and
 * DirectFileState::fromJson.
 */
#include "data_updates/direct_source.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/storage_core.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace kestrine {

namespace {

// Strings come back without JSON quotes; any other value becomes its JSON text, so a number 3
// becomes "3" and a version may be numeric.
QString jsonText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// Only .cat, .gst and .json paths count, matched case-insensitively, so "Data.CAT" qualifies.
bool isGameDataPath(const QString &path)
{
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".cat")) || lower.endsWith(QLatin1String(".gst"))
        || lower.endsWith(QLatin1String(".json"));
}

// Any host over https is accepted; plain http is accepted only for the loopback names, and a URL
// without a host never is.
bool allowedHost(const QUrl &url)
{
    if (url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    static const QStringList local{QStringLiteral("localhost"), QStringLiteral("127.0.0.1"),
                                   QStringLiteral("::1")};
    return url.scheme() == QLatin1String("http") && local.contains(url.host());
}

} // namespace

std::optional<DirectSourceEntry> DirectSourceEntry::tryParse(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    // All three fields must be present and be strings; any other type rejects the entry rather
    // than falling back to a default.
    for (const char *key : {"name", "url", "system"}) {
        if (!json.contains(key) || !json[key].is_string())
            return std::nullopt;
    }
    DirectSourceEntry entry;
    entry.name = QString::fromStdString(json["name"].get<std::string>()).trimmed();
    entry.url = QString::fromStdString(json["url"].get<std::string>()).trimmed();
    while (entry.url.endsWith(QLatin1Char('/')))
        entry.url.chop(1);
    entry.system = QString::fromStdString(json["system"].get<std::string>()).trimmed();
    if (!allowedHost(QUrl(entry.url)))
        return std::nullopt;
    // The system needs an underscore with allowed characters on both sides, for example
    // "abc_def.x"; a bare "abc" or a name containing "/" fails, which keeps it usable as a single
    // directory name under the root.
    static const QRegularExpression systemPattern(QStringLiteral("^[A-Za-z0-9.-]+_[A-Za-z0-9._-]+$"));
    if (!systemPattern.match(entry.system).hasMatch())
        return std::nullopt;
    // A missing or blank index keeps the default "index.json"; a non-blank one that is not a clean
    // relative path rejects the whole entry.
    if (json.contains("index") && json["index"].is_string()
        && !QString::fromStdString(json["index"].get<std::string>()).trimmed().isEmpty()) {
        const std::optional<QString> index = cleanRelativePath(QString::fromStdString(json["index"].get<std::string>()));
        if (!index)
            return std::nullopt;
        entry.index = *index;
    }
    return entry;
}

QUrl DirectSourceEntry::fileUri(const QString &relativePath) const
{
    // Each segment is percent-encoded on its own so "/" stays a separator: "my dir/a b.cat"
    // becomes "my%20dir/a%20b.cat" after the base and one "/".
    QStringList encoded;
    for (const QString &segment : relativePath.split(QLatin1Char('/')))
        encoded.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    return QUrl(url + QLatin1Char('/') + encoded.join(QLatin1Char('/')), QUrl::StrictMode);
}

std::optional<QString> normaliseMd5(const QString &text)
{
    // Accepts weak and quoted entity tags: W/"ABC…" loses the W/ prefix and the quotes, and is
    // lower-cased before the 32-hex-digit check.
    QString value = text.trimmed();
    if (value.startsWith(QLatin1String("W/")))
        value = value.mid(2);
    value.remove(QLatin1Char('"'));
    value = value.toLower();
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    if (!hex.match(value).hasMatch())
        return std::nullopt;
    return value;
}

std::optional<QString> normaliseMd5(const Json &value)
{
    // Null gives none; other non-string values go through jsonText before the same check.
    if (value.is_null())
        return std::nullopt;
    return normaliseMd5(jsonText(value));
}

std::optional<QString> cleanRelativePath(const QString &text)
{
    QString path = text.trimmed();
    // Backslashes count as separators, so Windows-style paths end up in the same form.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    QStringList segments;
    for (const QString &segment : path.split(QLatin1Char('/'))) {
        // Empty and "." segments are dropped, so "a//./b.cat" becomes "a/b.cat".
        if (segment.isEmpty() || segment == QLatin1String("."))
            continue;
        // ".." and any segment starting with a dot are refused, which keeps paths inside the
        // directory and away from hidden files such as the state file.
        if (segment == QLatin1String("..") || segment.startsWith(QLatin1Char('.')))
            return std::nullopt;
        for (const QChar character : segment) {
            // Control characters and the characters Windows forbids in names reject the whole
            // path.
            if (character.unicode() < 0x20 || QStringLiteral("<>:\"|?*").contains(character))
                return std::nullopt;
        }
        segments.append(segment);
    }
    // Text made only of dropped segments, such as "./", is not a path.
    if (segments.isEmpty())
        return std::nullopt;
    return segments.join(QLatin1Char('/'));
}

std::optional<DirectIndex> DirectIndex::parse(const QByteArray &body, const QString &indexPath)
{
    const std::optional<Json> json = tryParseJson(body);
    // Anything but an object with a "files" array is not an index.
    if (!json || !json->is_object() || !json->contains("files") || !(*json)["files"].is_array())
        return std::nullopt;
    DirectIndex index;
    QSet<QString> seen;
    for (const Json &element : (*json)["files"]) {
        QString rawPath;
        std::optional<QString> md5;
        // A file is either a bare path string or an object with "path"; other elements are skipped
        // silently.
        if (element.is_string()) {
            rawPath = QString::fromStdString(element.get<std::string>());
        } else if (element.is_object() && element.contains("path")) {
            rawPath = jsonText(element["path"]);
            // A non-null "md5" takes precedence over "etag"; a digest that does not normalise
            // leaves md5 empty rather than rejecting the file.
            if (element.contains("md5") && !element["md5"].is_null())
                md5 = normaliseMd5(element["md5"]);
            else if (element.contains("etag"))
                md5 = normaliseMd5(element["etag"]);
        } else {
            continue;
        }
        const std::optional<QString> path = cleanRelativePath(rawPath);
        // The index file itself, non-game-data paths, unsafe paths and repeats are skipped; the
        // first occurrence of a path keeps its digest.
        if (!path || *path == indexPath || !isGameDataPath(*path) || seen.contains(*path))
            continue;
        seen.insert(*path);
        index.files.append({*path, md5});
    }
    if (json->contains("version") && !(*json)["version"].is_null())
        index.version = jsonText((*json)["version"]);
    // Without a usable version the MD5 of the raw body is used instead, so any change to the index
    // text yields a new version.
    if (index.version.isEmpty())
        index.version = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex());
    return index;
}

std::optional<DirectFileState> DirectFileState::fromJson(const Json &json)
{
    // A record without a valid digest is dropped, whatever its entity tag.
    if (!json.is_object() || !json.contains("md5"))
        return std::nullopt;
    const std::optional<QString> md5 = normaliseMd5(json["md5"]);
    if (!md5)
        return std::nullopt;
    DirectFileState state{*md5, std::nullopt};
    // Only a non-empty string becomes the entity tag; other values are ignored.
    if (json.contains("etag") && json["etag"].is_string() && !json["etag"].get<std::string>().empty())
        state.etag = QString::fromStdString(json["etag"].get<std::string>());
    return state;
}

Json DirectFileState::toJson() const
{
    Json json = Json::object();
    json["md5"] = md5.toStdString();
    if (etag)
        json["etag"] = etag->toStdString();
    return json;
}

// Linear search; the pointer refers into files and is valid only while that list is not changed.
const DirectFileState *DirectSourceState::file(const QString &path) const
{
    for (const auto &entry : files) {
        if (entry.first == path)
            return &entry.second;
    }
    return nullptr;
}

// Optional fields are left out when unset, which read() accepts.
Json DirectSourceState::toJson() const
{
    Json json = Json::object();
    json["url"] = url.toStdString();
    json["index"] = index.toStdString();
    if (indexEtag)
        json["indexEtag"] = indexEtag->toStdString();
    if (indexToken)
        json["indexToken"] = indexToken->toStdString();
    if (updatedAt)
        json["updatedAt"] = updatedAt->toUtc().toIsoString().toStdString();
    // Files are stored as a JSON object keyed by path.
    Json fileMap = Json::object();
    for (const auto &entry : files)
        fileMap[entry.first.toStdString()] = entry.second.toJson();
    json["files"] = fileMap;
    return json;
}

std::optional<DirectSourceState> DirectSourceState::read(const QString &directory)
{
    const QString path = QDir(directory).filePath(QLatin1String(fileName));
    QFile file(path);
    // A missing file is not logged; every later failure is logged through the catch below.
    if (!file.exists())
        return std::nullopt;
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw IoError(file.errorString());
        const Json json = parseJson(file.readAll());
        // Without a text url the record is treated as absent, and nothing is logged.
        if (!json.is_object() || !json.contains("url") || !json["url"].is_string())
            return std::nullopt;
        DirectSourceState state;
        state.url = QString::fromStdString(json["url"].get<std::string>());
        if (json.contains("index") && json["index"].is_string())
            state.index = QString::fromStdString(json["index"].get<std::string>());
        // These two keys are optional, but when present they must be text; anything else throws
        // and makes the whole file unreadable.
        for (const char *key : {"indexEtag", "indexToken"}) {
            if (!json.contains(key))
                continue;
            if (!json[key].is_string())
                throw FormatError(QStringLiteral("%1 is not text").arg(QLatin1String(key)));
            const QString value = QString::fromStdString(json[key].get<std::string>());
            (std::string_view(key) == "indexEtag" ? state.indexEtag : state.indexToken) = value;
        }
        if (json.contains("updatedAt"))
            state.updatedAt = Timestamp::parseIso(jsonText(json["updatedAt"]));
        // File entries that fail DirectFileState::fromJson are skipped, so one bad entry does not
        // discard the rest.
        if (json.contains("files") && json["files"].is_object()) {
            for (auto item = json["files"].begin(); item != json["files"].end(); ++item) {
                if (const std::optional<DirectFileState> fileState = DirectFileState::fromJson(item.value()))
                    state.files.append({QString::fromStdString(item.key()), *fileState});
            }
        }
        return state;
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("[DirectSource] unreadable %1: %2").arg(path, errorText(error)));
        return std::nullopt;
    }
}

// The directory is taken by value because a reference parameter could dangle once the coroutine
// suspends.
QCoro::Task<> DirectSourceState::writeTo(QString directory) const
{
    const QString path = QDir(directory).filePath(QLatin1String(fileName));
    const QString contents = dumpCompact(toJson());
    co_await writeStringAtomic(path, contents);
}

} // namespace kestrine
