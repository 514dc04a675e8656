/*
 * Reads and writes a folder as a JSON object and edits its ordered list of list ids. fromJson
 * insists on string id and name, accepts a missing or null armyListIds, and turns empty or missing
 * timestamps into absent ones. toJson writes the id list even when it is empty. The membership
 * edits add no duplicate of an id already present, but fromJson does not remove duplicates found
 * in the file.
 */
#include "gamedata/folder.h"

#include "gamedata/roster_log.h"

#include "foundation/errors.h"

namespace kestrine {

namespace {

QString requiredString(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        throw FormatError(
            QStringLiteral("Folder field \"%1\" is not a string").arg(QLatin1StringView(key)));
    return QString::fromStdString(it->get<std::string>());
}

std::optional<Timestamp> optionalTime(const Json &json, const char *key)
{
    const auto it = json.find(key);
    // A missing key, or one holding a non-string value, reads as absent rather than throwing.
    if (it == json.end() || !it->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(it->get<std::string>());
    if (text.isEmpty())
        return std::nullopt;
    return Timestamp::parseIso(text);
}

} // namespace

Folder Folder::fromJson(const Json &json)
{
    if (!json.is_object())
        throw FormatError(QStringLiteral("Folder is not a JSON object"));
    Folder folder;
    folder.id = requiredString(json, "id");
    folder.name = requiredString(json, "name");
    QStringList ids;
    const auto listIds = json.find("armyListIds");
    // A null or missing armyListIds leaves ids empty, and ids is assigned in every case, so a
    // parsed folder always has a present id list.
    if (listIds != json.end() && !listIds->is_null()) {
        if (!listIds->is_array())
            throw FormatError(QStringLiteral("Folder field \"armyListIds\" is not a list"));
        for (const auto &id : *listIds) {
            if (!id.is_string())
                throw FormatError(QStringLiteral("Folder list id is not a string"));
            ids.append(QString::fromStdString(id.get<std::string>()));
        }
    }
    folder.armyListIds = ids;
    folder.createdAt = optionalTime(json, "createdAt");
    folder.deletedAt = optionalTime(json, "deletedAt");
    return folder;
}

Json Folder::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name;
    Json ids = Json::array();
    for (const QString &listId : listIds())
        ids.push_back(listId);
    json["armyListIds"] = std::move(ids);
    if (createdAt)
        json["createdAt"] = createdAt->toUtc().toIsoString();
    if (deletedAt)
        json["deletedAt"] = deletedAt->toUtc().toIsoString();
    return json;
}

void Folder::addArmyListId(const QString &listId)
{
    if (!armyListIds)
        armyListIds.emplace();
    // Adding an id that is already present leaves the list and its order unchanged.
    if (!armyListIds->contains(listId))
        armyListIds->append(listId);
}

void Folder::removeArmyListId(const QString &listId)
{
    if (!armyListIds)
        return;
    logRosterDebug(
        QStringLiteral("Before removal: [%1]").arg(armyListIds->join(QStringLiteral(", "))));
    // removeOne drops only the first occurrence; an id not in the list changes nothing, though
    // both log lines still run.
    armyListIds->removeOne(listId);
    logRosterDebug(
        QStringLiteral("After removal: [%1]").arg(armyListIds->join(QStringLiteral(", "))));
}

void Folder::reorderList(const QString &listId, qsizetype index)
{
    if (!armyListIds || !armyListIds->contains(listId))
        return;
    armyListIds->removeOne(listId);
    // The clamp uses the size after removal: with ids [a, b, c], reorderList("a", 5) removes a,
    // clamps 5 to 2 and gives [b, c, a].
    armyListIds->insert(std::clamp<qsizetype>(index, 0, armyListIds->size()), listId);
}

} // namespace kestrine
