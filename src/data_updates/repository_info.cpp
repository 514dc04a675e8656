/*
 * Reads and writes a repository's download record as JSON. It also splits the owner and repository
 * name out of its URL. Reading rejects records whose required fields are missing or are not
 * strings, and supplies defaults for the optional ones.
 */
#include "data_updates/repository_info.h"

#include "foundation/errors.h"

#include <QStringList>

namespace kestrine {

namespace {

// Throws when the key is absent or holds a value that is not a string.
QString requiredText(const Json &json, const char *key)
{
    const auto found = json.find(key);
    if (found == json.end())
        throw FormatError(QStringLiteral("Missing required key \"%1\"").arg(QLatin1String(key)));
    if (!found->is_string())
        throw FormatError(QStringLiteral("Key \"%1\" is not a string").arg(QLatin1String(key)));
    return QString::fromStdString(found->get<std::string>());
}

// An absent key and a JSON null both count as unset; any other non-string value throws.
std::optional<QString> optionalText(const Json &json, const char *key)
{
    const auto found = json.find(key);
    if (found == json.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw FormatError(QStringLiteral("Key \"%1\" is not a string").arg(QLatin1String(key)));
    return QString::fromStdString(found->get<std::string>());
}

std::optional<QString> urlPart(const QString &url, int index)
{
    const QStringList parts = url.split(QLatin1Char('/'));
    if (parts.size() < 5)
        return std::nullopt;
    return parts.at(index);
}

} // namespace

Json RepositoryInfo::toJson() const
{
    Json json = Json::object();
    json["url"] = url.toStdString();
    // The time is stored as local-time ISO text; fromJson converts it back to local time.
    json["lastDownloaded"] = lastDownloaded.toLocal().toIsoString().toStdString();
    json["lastCommitSha"] = lastCommitSha.toStdString();
    json["branch"] = branch.toStdString();
    // The entity tag is written only when set, so it stays absent rather than empty.
    if (commitEtag)
        json["commitEtag"] = commitEtag->toStdString();
    return json;
}

RepositoryInfo RepositoryInfo::fromJson(const Json &json)
{
    if (!json.is_object())
        throw FormatError(QStringLiteral("Repository record is not an object"));
    RepositoryInfo info;
    info.url = requiredText(json, "url");
    const QString downloaded = requiredText(json, "lastDownloaded");
    const std::optional<Timestamp> parsed = Timestamp::parseIso(downloaded);
    // Text that does not parse as an ISO date rejects the whole record.
    if (!parsed)
        throw FormatError(QStringLiteral("Invalid date: %1").arg(downloaded));
    info.lastDownloaded = parsed->toLocal();
    info.lastCommitSha = requiredText(json, "lastCommitSha");
    // Records without a branch, or with a null one, read as "main".
    info.branch = optionalText(json, "branch").value_or(QStringLiteral("main"));
    info.commitEtag = optionalText(json, "commitEtag");
    return info;
}

std::optional<QString> RepositoryInfo::owner() const
{
    return urlPart(url, 3);
}

std::optional<QString> RepositoryInfo::repositoryName() const
{
    return urlPart(url, 4);
}

} // namespace kestrine
