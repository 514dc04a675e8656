/*
 * Reads and writes the account's records in the document store: the per-user sync metadata
 * (folders, deleted and undownloaded lists, modification times), remote integration switches, a
 * token list under config, the username field, and the generic stratagems config. The metadata
 * methods first resolve a non-anonymous current user and an id token. They then translate between
 * the plain metadata map and the store's typed field format through metadataFromDocument,
 * syncMetadataFields and syncMetadataMask. The metadata and stratagems writes use PATCH, and on
 * 404 they POST to create the document under a chosen id. Reads mostly turn errors into defaults,
 * while those two writes log and rethrow.
 */
#include "cloud/firebase_account_service.h"

#include "cloud/cloud_failure_log.h"

#include "app/app_log.h"
#include "foundation/logging_service.h"
#include "foundation/timestamp.h"

#include <QUrl>

namespace kestrine {

namespace {

// Optional keys that metadataFromDocument copies only when the stored document has them, so absent
// confirmation state stays absent instead of getting a default.
constexpr const char *kConfirmationKeys[] = {"userConfirmedEmptyFolders",
                                              "emptyFoldersConfirmationTime"};
// Fixed order of the update-mask paths. syncMetadataMask emits only the names present in the built
// fields, in this order.
constexpr const char *kMaskOrder[] = {"folders",          "lastFolderUpdate",
                                      "deletedLists",     "lastModifiedTimes",
                                      "lastSyncTime",     "userConfirmedEmptyFolders",
                                      "emptyFoldersConfirmationTime"};

// Current UTC time as ISO text. Used for default sync times and for replacing null times on write.
QString nowIso()
{
    return Timestamp::now(Timestamp::Zone::Utc).toIsoString();
}

// Decides which errors getListSyncMetadata rethrows: the I/O and timeout types, or any message
// containing one of these words in any case. For example, "Connection refused" matches
// "connection".
bool isNetworkError(const std::exception &error)
{
    if (dynamic_cast<const IoError *>(&error) || dynamic_cast<const RequestTimeout *>(&error))
        return true;
    const QString text = errorText(error).toLower();
    for (const char *word : {"socketexception", "clientexception", "failed host lookup", "network",
                             "connection", "no such host"}) {
        if (text.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

// Strings pass through without quotes. Any other value becomes its compact JSON text; for example
// 42 gives "42" and true gives "true".
QString plainText(const Json &value)
{
    if (value.is_string())
        return value.get<QString>();
    return dumpCompact(value);
}

// Metadata used when no usable stored document exists: only the synthetic all folder, empty maps
// and list, and a fresh sync time. lastFolderUpdate and the confirmation keys are absent.
Json allListsDefaults()
{
    Json folder = Json::object();
    folder["id"] = "all";
    folder["name"] = "All Lists";
    folder["armyListIds"] = Json::array();
    Json defaults = Json::object();
    defaults["lastSyncTime"] = nowIso();
    defaults["lastModifiedTimes"] = Json::object();
    defaults["undownloadedLists"] = Json::object();
    defaults["deletedLists"] = Json::array();
    defaults["folders"] = Json::array({folder});
    return defaults;
}

// Turns a flat map into typed string fields, and a non-object gives an empty map. For {a:1,
// b:null}, skipNull false gives a as "1" and b as the text "null", while skipNull true gives only
// a.
Json stringFields(const Json &map, bool skipNull)
{
    Json fields = Json::object();
    if (!map.is_object())
        return fields;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (skipNull && it.value().is_null())
            continue;
        fields[it.key()] = Json{{"stringValue", it.value().is_null() ? QStringLiteral("null")
                                                                     : plainText(it.value())}};
    }
    return fields;
}

// Wraps texts as the store's typed array of string values, keeping their order.
Json typedStringArray(const QStringList &texts)
{
    Json values = Json::array();
    for (const QString &text : texts)
        values.push_back(Json{{"stringValue", text}});
    return Json{{"arrayValue", Json{{"values", values}}}};
}

// A switch is on only when the field is a typed object whose booleanValue is a real boolean true.
// A missing field, a non-object, or a string "true" all read as off.
bool readSwitch(const Json &fields, const char *name)
{
    if (!fields.contains(name) || !fields[name].is_object())
        return false;
    const Json &typed = fields[name];
    return typed.contains("booleanValue") && typed["booleanValue"].is_boolean()
           && typed["booleanValue"].get<bool>();
}

// Body for the username PATCH, whose mask limits the write to this single field.
Json usernameDocument(const QString &name)
{
    Json fields = Json::object();
    fields["username"] = Json{{"stringValue", name}};
    Json body = Json::object();
    body["fields"] = fields;
    return body;
}

QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The body of config/generic_strats: the stratagems and the time of the upload.
QString stratagemsDocumentBody(const QList<Json> &stratagems)
{
    DocumentList values;
    for (const Json &stratagem : stratagems)
        values.push_back(documentValueFromJson(stratagem));
    DocumentFields document;
    document.emplace_back(QStringLiteral("stratagems"), std::move(values));
    // updatedAt is stored as a typed timestamp, unlike the ISO strings used in the sync metadata.
    document.emplace_back(QStringLiteral("updatedAt"),
                          DocumentTimestamp::fromDate(Timestamp::now(Timestamp::Zone::Utc)));
    Json body = Json::object();
    body["fields"] = encodeDocumentFields(document);
    return dumpCompact(body);
}

// The metadata map of a stored document's decoded fields, with the defaults for what it lacks.
Json metadataFromDocument(const Json &stored)
{
    Json result = Json::object();
    // A stored null lastSyncTime is kept as null. Only a missing key gets the current time.
    result["lastSyncTime"] = stored.contains("lastSyncTime") ? stored["lastSyncTime"]
                                                             : Json(nowIso());
    // Non-object values are replaced by empty maps, so callers can always iterate these two keys.
    result["lastModifiedTimes"] = stored.contains("lastModifiedTimes")
                                          && stored["lastModifiedTimes"].is_object()
                                      ? stored["lastModifiedTimes"]
                                      : Json::object();
    result["undownloadedLists"] = stored.contains("undownloadedLists")
                                          && stored["undownloadedLists"].is_object()
                                      ? stored["undownloadedLists"]
                                      : Json::object();
    // deletedLists is passed through with whatever type it has, unlike the maps above.
    result["deletedLists"] = stored.value("deletedLists", Json::array());
    Json folders = Json::array();
    // Unlike allListsDefaults, a document without folders gives an empty folder list, not the all
    // folder.
    if (stored.contains("folders") && stored["folders"].is_array()) {
        for (const Json &folder : stored["folders"]) {
            if (!folder.is_object())
                continue;
            Json ids = Json::array();
            if (folder.contains("armyListIds") && folder["armyListIds"].is_array()) {
                // Ids are turned into text; for example a numeric 7 becomes "7".
                for (const Json &id : folder["armyListIds"])
                    ids.push_back(plainText(id));
            }
            // Folders keep only id, name and armyListIds, with "" for a missing id or name. Other
            // keys are dropped, and non-object entries are skipped.
            folders.push_back(Json{{"id", folder.value("id", Json(""))},
                                   {"name", folder.value("name", Json(""))},
                                   {"armyListIds", ids}});
        }
    } else {
        logDebug(QStringLiteral("No folders found in sync metadata"));
    }
    result["folders"] = folders;
    // lastFolderUpdate is always present in the result, null when the document lacks it.
    result["lastFolderUpdate"] = stored.value("lastFolderUpdate", Json(nullptr));
    for (const char *key : kConfirmationKeys) {
        if (stored.contains(key))
            result[key] = stored[key];
    }
    return result;
}

// The typed fields of the legacy sync document for a metadata map, in the order they are written.
Json syncMetadataFields(const Json &metadata, const QString &uid)
{
    Json fields = Json::object();
    // userId and updatedAt are built on every call. Every other key is written only when the
    // metadata contains it.
    fields["userId"] = Json{{"stringValue", uid}};
    fields["updatedAt"] = Json{{"timestampValue", nowIso()}};
    // A null sync time is replaced by the current time, and any non-string value is stored as its
    // JSON text.
    if (metadata.contains("lastSyncTime"))
        fields["lastSyncTime"] = Json{{"stringValue", metadata["lastSyncTime"].is_null()
                                                          ? nowIso()
                                                          : plainText(metadata["lastSyncTime"])}};
    if (metadata.contains("lastModifiedTimes"))
        fields["lastModifiedTimes"] =
            Json{{"mapValue", Json{{"fields", stringFields(metadata["lastModifiedTimes"], false)}}}};
    if (metadata.contains("undownloadedLists")) {
        Json lists = Json::object();
        const Json &source = metadata["undownloadedLists"];
        if (source.is_object()) {
            for (auto it = source.begin(); it != source.end(); ++it)
                lists[it.key()] =
                    Json{{"mapValue", Json{{"fields", stringFields(it.value(), true)}}}};
        }
        fields["undownloadedLists"] = Json{{"mapValue", Json{{"fields", lists}}}};
    }
    // Ids come from an array's elements or from an object's keys, are trimmed, and blanks are
    // removed. When none remain, the field is left out, so the mask omits it and the stored list
    // stays as it was.
    if (metadata.contains("deletedLists")) {
        QStringList ids;
        const Json &source = metadata["deletedLists"];
        if (source.is_array()) {
            for (const Json &id : source)
                ids.append(plainText(id).trimmed());
        } else if (source.is_object()) {
            for (auto it = source.begin(); it != source.end(); ++it)
                ids.append(QString::fromStdString(it.key()).trimmed());
        }
        ids.removeAll(QString());
        if (!ids.isEmpty())
            fields["deletedLists"] = typedStringArray(ids);
    }
    if (metadata.contains("folders")) {
        Json values = Json::array();
        if (metadata["folders"].is_array()) {
            for (const Json &folder : metadata["folders"]) {
                // The synthetic all folder is never uploaded. Other folders are written with only
                // the keys they have.
                if (!folder.is_object() || folder.value("id", Json("")) == Json("all"))
                    continue;
                Json folderFields = Json::object();
                if (folder.contains("id"))
                    folderFields["id"] = Json{{"stringValue", plainText(folder["id"])}};
                if (folder.contains("name"))
                    folderFields["name"] = Json{{"stringValue", plainText(folder["name"])}};
                if (folder.contains("armyListIds") && folder["armyListIds"].is_array()) {
                    QStringList ids;
                    for (const Json &id : folder["armyListIds"])
                        ids.append(plainText(id));
                    folderFields["armyListIds"] = typedStringArray(ids);
                }
                values.push_back(Json{{"mapValue", Json{{"fields", folderFields}}}});
            }
        }
        // folders is written whenever the key exists, even if it is empty or not an array. In
        // either case the stored folders become an empty array.
        fields["folders"] = Json{{"arrayValue", Json{{"values", values}}}};
    }
    if (metadata.contains("lastFolderUpdate"))
        fields["lastFolderUpdate"] =
            Json{{"stringValue", metadata["lastFolderUpdate"].is_null()
                                     ? nowIso()
                                     : plainText(metadata["lastFolderUpdate"])}};
    // The confirmation flag is written only when non-null, and any non-boolean value is stored as
    // false.
    if (metadata.contains("userConfirmedEmptyFolders") && !metadata["userConfirmedEmptyFolders"].is_null())
        fields["userConfirmedEmptyFolders"] =
            Json{{"booleanValue", metadata["userConfirmedEmptyFolders"].is_boolean()
                                      && metadata["userConfirmedEmptyFolders"].get<bool>()}};
    if (metadata.contains("emptyFoldersConfirmationTime") && !metadata["emptyFoldersConfirmationTime"].is_null())
        fields["emptyFoldersConfirmationTime"] =
            Json{{"stringValue", plainText(metadata["emptyFoldersConfirmationTime"])}};
    return fields;
}

// The update mask of the fields that were built; updatedAt always comes last.
QString syncMetadataMask(const Json &fields)
{
    QStringList mask;
    for (const char *name : kMaskOrder) {
        if (fields.contains(name))
            mask.append(QStringLiteral("updateMask.fieldPaths=") + QLatin1String(name));
    }
    // updatedAt is appended unconditionally. userId is never in the mask, so it reaches the store
    // only when the POST path creates the document. For example, fields holding folders and
    // deletedLists give
    // "updateMask.fieldPaths=folders&updateMask.fieldPaths=deletedLists&updateMask.fieldPaths=updatedAt".
    mask.append(QStringLiteral("updateMask.fieldPaths=updatedAt"));
    return mask.join(QLatin1Char('&'));
}

// Builds a one-member object, used for the fields and stratagems request bodies.
Json singleKey(const char *key, Json value)
{
    Json object = Json::object();
    object[key] = std::move(value);
    return object;
}

} // namespace

// Returns nullopt only for no user, an anonymous user or no token. Otherwise it returns either the
// decoded document or the defaults. Errors classed as network errors propagate to the caller; any
// other error gives the defaults.
QCoro::Task<std::optional<Json>> FirebaseAccountService::getListSyncMetadata()
{
    try {
        const std::optional<Json> user = co_await getCurrentUser();
        if (!user || user->value("isAnonymous", false)) {
            logDebug(QStringLiteral("Cannot get sync metadata: User not logged in or anonymous"));
            co_return std::nullopt;
        }
        const std::optional<QString> token = co_await getIdToken();
        if (!token) {
            logDebug(QStringLiteral("Cannot get sync metadata: No valid auth token"));
            co_return std::nullopt;
        }
        ApiHeaders headers;
        headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token);
        const QString url =
            _firebaseFirestoreUrl + QStringLiteral("/sync_metadata/") + jsonString(*user, "localId");
        const ApiResponse response =
            co_await send(QStringLiteral("GET"), url, headers, std::nullopt, std::chrono::seconds(30));
        // A 200 without fields, a 404 and any other status all end in the defaults. They differ
        // only in what they log.
        const std::optional<Json> body = tryParseJson(response.body.toUtf8());
        if (response.status == 200 && body && body->is_object() && body->contains("fields")) {
            Json result = metadataFromDocument(documentFieldsToJson(decodeDocumentFields((*body)["fields"])));
            co_return result;
        }
        if (response.status == 200)
            LoggingService::warning(QStringLiteral("Unexpected response format: No fields found in "
                                                   "sync metadata document"));
        else if (response.status == 404)
            logDebug(QStringLiteral("Sync metadata document not found, will create with defaults "
                                    "on next update"));
        else
            LoggingService::warning(QStringLiteral("Error fetching sync metadata document: %1 - ")
                                        .arg(response.status)
                                    + response.body);
        logDebug(QStringLiteral("No valid sync metadata found, returning defaults"));
        co_return allListsDefaults();
    } catch (const std::exception &error) {
        if (isNetworkError(error)) {
            LoggingService::error(QStringLiteral("Network error getting sync metadata: ")
                                  + errorText(error));
            throw;
        }
        LoggingService::error(QStringLiteral("Error getting sync metadata: ") + errorText(error));
    }
    co_return allListsDefaults();
}

// Writes the metadata with a PATCH limited to the built mask, and creates the document with a POST
// under the uid when the PATCH answers 404. It returns quietly without a non-anonymous user or a
// token. Any other failing status, and any exception, is logged and rethrown.
QCoro::Task<> FirebaseAccountService::updateListSyncMetadata(Json metadata)
{
    try {
        const std::optional<Json> user = co_await getCurrentUser();
        if (!user || user->value("isAnonymous", false)) {
            logDebug(QStringLiteral("Cannot update sync metadata: User not logged in or anonymous"));
            co_return;
        }
        const std::optional<QString> token = co_await getIdToken();
        if (!token) {
            logDebug(QStringLiteral("Cannot update sync metadata: No valid auth token"));
            co_return;
        }
        const QString uid = jsonString(*user, "localId");
        const Json fields = syncMetadataFields(metadata, uid);
        // An absent deletedLists means the PATCH leaves the stored list unchanged, which is why it
        // is reported at info level.
        if (!fields.contains("deletedLists"))
            LoggingService::info(QStringLiteral("deletedLists NOT in requestBodyFields"));
        const QString mask = syncMetadataMask(fields);
        const QString body = dumpCompact(singleKey("fields", fields));
        const ApiResponse response =
            co_await send(QStringLiteral("PATCH"),
                          _firebaseFirestoreUrl + QStringLiteral("/sync_metadata/") + uid
                              + QLatin1Char('?') + mask,
                          bearer(*token), body, std::chrono::seconds(30));
        if (response.status != 200 && response.status != 404)
            LoggingService::error(QStringLiteral("Firestore response body: ") + response.body);
        if (response.status == 404) {
            logDebug(QStringLiteral("Sync metadata document not found, creating a new one"));
            const ApiResponse created =
                co_await send(QStringLiteral("POST"),
                              _firebaseFirestoreUrl + QStringLiteral("/sync_metadata?documentId=")
                                  + QString::fromLatin1(QUrl::toPercentEncoding(uid)),
                              bearer(*token), body, std::chrono::seconds(30));
            if (created.status != 200) {
                LoggingService::error(QStringLiteral("Error creating sync metadata: ")
                                      + created.body);
                throw IoError(QStringLiteral("Failed to create sync metadata"));
            }
        } else if (response.status != 200) {
            LoggingService::error(QStringLiteral("Error updating sync metadata: %1")
                                      .arg(response.status));
            LoggingService::error(QStringLiteral("Response: ") + response.body);
            throw IoError(QStringLiteral("Failed to update sync metadata"));
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error updating sync metadata: ") + errorText(error));
        throw;
    }
}

// Reads config/<id> without authentication, with a 3-second limit. A non-200, a body without
// fields.visible, or a caught exception gives both switches off.
QCoro::Task<FirebaseAccountService::IntegrationConfig>
FirebaseAccountService::getIntegrationConfig(QString id, QString label)
{
    const QString tag = QStringLiteral("[getIntegrationConfig:") + label + QLatin1Char(']');
    try {
        ApiResponse response;
        try {
            response = co_await send(QStringLiteral("GET"),
                                     _firebaseFirestoreUrl + QStringLiteral("/config/") + id, {},
                                     std::nullopt, std::chrono::seconds(3));
        } catch (const RequestTimeout &) {
            LoggingService::warning(tag + QLatin1Char(' ') + label
                                    + QStringLiteral(" config check timed out"));
            // The timeout is logged and then rethrown with a message naming the label.
            throw RequestTimeout(label + QStringLiteral(" config check timed out"));
        }
        if (response.status != 200) {
            LoggingService::warning(tag + QStringLiteral(" Non-200 response: %1").arg(response.status));
            co_return IntegrationConfig{};
        }
        const Json body = parseJson(response.body);
        // visible must be present for the answer to count. The other switch may be absent, and
        // then it reads as off.
        if (body.is_object() && body.contains("fields") && body["fields"].is_object()
            && body["fields"].contains("visible")) {
            const IntegrationConfig config{readSwitch(body["fields"], "11th"),
                                           readSwitch(body["fields"], "visible")};
            LoggingService::info(tag + QLatin1Char(' ') + label
                                 + QStringLiteral(" visible=%1, 11th=%2")
                                       .arg(flagText(config.visible), flagText(config.eleventh)));
            co_return config;
        }
        LoggingService::warning(tag + QStringLiteral(" Response does not contain fields.visible"));
    } catch (const std::exception &error) {
        logCloudFailure(tag + QStringLiteral(" Error checking ") + label + QStringLiteral(" config: "), error);
    }
    co_return IntegrationConfig{};
}

// Fetches the config token list with no authorization header. It accepts either a plain array or
// the typed arrayValue form. Any other shape, a non-200 or a caught exception gives an empty list.
QCoro::Task<QStringList> FirebaseAccountService::getGithubTokens()
{
    logDebug(QStringLiteral("[getGithubTokens] Called"));
    logDebug(QStringLiteral("[getGithubTokens] auth token present: %1")
                 .arg(flagText(_idToken && !_idToken->isEmpty())));
    logDebug(QStringLiteral("[getGithubTokens] Attempting to access without authentication first"));
    try {
        const QString url = _firebaseFirestoreUrl + QStringLiteral("/config/github_tokens");
        logDebug(QStringLiteral("[getGithubTokens] Request URL: ") + url);
        logDebug(QStringLiteral("[getGithubTokens] Request headers: {}"));
        const ApiResponse response = co_await send(QStringLiteral("GET"), url, {}, std::nullopt,
                                                   std::chrono::seconds(30));
        logDebug(QStringLiteral("[getGithubTokens] Firestore response status: %1")
                     .arg(response.status));
        if (response.status != 200) {
            logDebug(QStringLiteral("[getGithubTokens] Non-200 response"));
        } else {
            const Json body = parseJson(response.body);
            if (!body.is_object() || !body.contains("fields") || !body["fields"].is_object()
                || !body["fields"].contains("tokens")) {
                logDebug(QStringLiteral("[getGithubTokens] No tokens field in response"));
            } else {
                const Json &tokens = body["fields"]["tokens"];
                QStringList result;
                if (tokens.is_array()) {
                    logDebug(QStringLiteral("[getGithubTokens] Direct array format detected"));
                    // Plain-array elements go through plainText, so non-string elements become
                    // JSON text instead of failing.
                    for (const Json &token : tokens)
                        result.append(plainText(token));
                    logDebug(QStringLiteral("[getGithubTokens] Returning %1 token(s)")
                                 .arg(result.size()));
                    co_return result;
                }
                if (tokens.is_object() && tokens.contains("arrayValue")
                    && tokens["arrayValue"].is_object()
                    && tokens["arrayValue"].contains("values")
                    && tokens["arrayValue"]["values"].is_array()) {
                    const Json &values = tokens["arrayValue"]["values"];
                    logDebug(QStringLiteral("[getGithubTokens] Nested format detected: %1 value(s)")
                                 .arg(values.size()));
                    // In the typed form every element must be a string value. One bad element
                    // throws, which discards the tokens already collected and ends in the empty
                    // list.
                    for (const Json &value : values) {
                        if (!value.is_object() || !value.contains("stringValue")
                            || !value["stringValue"].is_string())
                            throw FormatError(QStringLiteral("Token element without stringValue"));
                        result.append(value["stringValue"].get<QString>());
                    }
                    logDebug(QStringLiteral("[getGithubTokens] Returning %1 token(s)")
                                 .arg(result.size()));
                    co_return result;
                }
                logDebug(QStringLiteral("[getGithubTokens] tokensField format not recognized: %1")
                             .arg(QString::fromLatin1(tokens.type_name())));
            }
        }
    } catch (const std::exception &error) {
        logCloudFailure(QStringLiteral("[getGithubTokens] Exception: "), error);
    }
    logDebug(QStringLiteral("[getGithubTokens] Returning empty list"));
    co_return QStringList{};
}

// Patches only the username field of users/<uid>, using the in-memory token as it stands without
// calling getIdToken. A missing user, an empty uid or no token returns quietly. A non-200 is
// logged but not thrown, and exceptions from send propagate because nothing here catches them.
QCoro::Task<> FirebaseAccountService::updateFirestoreUsername(QString name)
{
    const std::optional<Json> user = co_await getCurrentUser();
    if (!user)
        co_return;
    const QString uid = jsonString(*user, "localId");
    if (uid.isEmpty() || !_idToken)
        co_return;
    const Json body = usernameDocument(name);
    const ApiResponse response =
        co_await send(QStringLiteral("PATCH"),
                      _firebaseFirestoreUrl + QStringLiteral("/users/") + uid
                          + QStringLiteral("?updateMask.fieldPaths=username"),
                      bearer(*_idToken), dumpCompact(body), std::chrono::seconds(30));
    if (response.status != 200)
        LoggingService::error(QStringLiteral("Failed to update Firestore username: %1")
                                  .arg(response.status));
}

// Uploads the stratagems to the app's own API first. Then, for edition 10e only, it mirrors them
// into config/generic_strats with a PATCH, or a POST that creates the document on 404. A missing
// token, a failing status or an exception is logged and rethrown, so a failed document write after
// a successful upload still throws.
QCoro::Task<> FirebaseAccountService::updateGenericStratagemsConfig(QList<Json> stratagems,
                                                                    QString edition)
{
    try {
        const std::optional<QString> token = co_await getIdToken();
        if (!token) {
            LoggingService::warning(QStringLiteral("Cannot update generic stratagems config: No "
                                                   "valid authentication token"));
            throw StateError(QStringLiteral("No valid authentication token"));
        }
        Json list = Json::array();
        for (const Json &stratagem : stratagems)
            list.push_back(stratagem);
        // Only 11e adds an edition query. Every other edition, 10e included, posts without one.
        const QString query =
            edition == QLatin1String("11e") ? QStringLiteral("?edition=11e") : QString();
        const ApiResponse upload =
            co_await send(QStringLiteral("POST"),
                          _settings.apiUrl + QStringLiteral("/api/config/generic-stratagems") + query,
                          bearer(*token), dumpCompact(singleKey("stratagems", list)),
                          std::chrono::seconds(30));
        if (upload.status != 200) {
            LoggingService::error(QStringLiteral("Error uploading generic stratagems to R2: %1")
                                      .arg(upload.status));
            logDebug(QStringLiteral("Response: ") + upload.body);
            throw IoError(QStringLiteral("Failed to upload generic stratagems to R2"));
        }
        LoggingService::info(
            QStringLiteral("Successfully uploaded generic stratagems to R2 (edition=%1)").arg(edition));
        // Every edition other than 10e stops after the upload.
        if (edition != QLatin1String("10e"))
            co_return;
        // The document body holds typed values plus an upload timestamp, unlike the upload's plain
        // JSON array.
        const QString body = stratagemsDocumentBody(stratagems);
        // This PATCH carries no update mask, so the document's fields are replaced by exactly
        // stratagems and updatedAt.
        const ApiResponse patched = co_await send(
            QStringLiteral("PATCH"), _firebaseFirestoreUrl + QStringLiteral("/config/generic_strats"),
            bearer(*token), body, std::chrono::seconds(30));
        if (patched.status == 200) {
            LoggingService::info(QStringLiteral("Successfully updated config/generic_strats stratagems"));
        } else if (patched.status == 404) {
            const ApiResponse created = co_await send(
                QStringLiteral("POST"),
                _firebaseFirestoreUrl + QStringLiteral("/config?documentId=generic_strats"),
                bearer(*token), body, std::chrono::seconds(30));
            if (created.status != 200) {
                LoggingService::error(QStringLiteral("Error creating config/generic_strats: ")
                                      + created.body);
                throw IoError(QStringLiteral("Failed to create config/generic_strats"));
            }
            LoggingService::info(QStringLiteral("Successfully created config/generic_strats stratagems"));
        } else {
            LoggingService::error(QStringLiteral("Error updating config/generic_strats: %1")
                                      .arg(patched.status));
            logDebug(QStringLiteral("Response: ") + patched.body);
            throw IoError(QStringLiteral("Failed to update config/generic_strats"));
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error updating generic stratagems config: ")
                              + errorText(error));
        throw;
    }
}

} // namespace kestrine
