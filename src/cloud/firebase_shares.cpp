/*
 * Builds, uploads and reads back shared army lists for the account service. For uploads,
 * shareUploadBody turns a SharedArmyList into the JSON body posted to the shares API.
 * createSharedList posts it under a one-use anonymous token from signInAnonymously, and
 * createProfileShare posts it under the signed-in user's token. Reading takes two requests:
 * getSharedList fetches metadata by id, then fetches the payload from the address that metadata
 * names and hands it to parseSharePayload. The helpers in the anonymous namespace convert between
 * the optional text fields kept on a share and the JSON strings and arrays used on the wire.
 */
#include "cloud/firebase_account_service.h"

#include "app/stack_trace.h"
#include "app/app_log.h"
#include "foundation/logging_service.h"

#include <QUrl>

namespace kestrine {

namespace {

// Reference lists are held on the share as JSON text; absent text becomes an empty array, while
// text that fails to parse or parses to a non-array throws FormatError naming the field (e.g.
// "army rules"), so one bad field aborts the whole upload body.
Json referenceArray(const std::optional<QString> &text, const char *name)
{
    if (!text)
        return Json::array();
    const std::optional<Json> parsed = tryParseJson(text->toUtf8());
    if (!parsed || !parsed->is_array())
        throw FormatError(QStringLiteral("FormatException: the share's %1 are not a JSON array")
                              .arg(QLatin1String(name)));
    return *parsed;
}

// Only string values count: a number, object or null under the key gives nullopt, so "name": 5
// ends up as an empty name after value_or.
std::optional<QString> optionalText(const Json &object, const char *key)
{
    if (object.contains(key) && object[key].is_string())
        return object[key].get<QString>();
    return std::nullopt;
}

// Counterpart of referenceArray: a string is kept as it is, while an array or object is
// re-serialised compactly, so downloaded arrays end up in the same text form that shareUploadBody
// later parses back; absent or null gives nullopt.
std::optional<QString> referenceText(const Json &object, const char *key)
{
    if (!object.contains(key) || object[key].is_null())
        return std::nullopt;
    if (object[key].is_string())
        return object[key].get<QString>();
    return dumpCompact(object[key]);
}

// The primary key wins only if it holds a string; otherwise the alternate key is tried, and if
// neither is a string the result is an empty QString rather than nullopt.
QString firstText(const Json &object, const char *key, const char *alternate)
{
    if (auto text = optionalText(object, key))
        return *text;
    return optionalText(object, alternate).value_or(QString());
}

// Payload addresses come from the server's answer; only web addresses are fetched.
bool isWebAddress(const QString &address)
{
    const QString scheme = QUrl(address).scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

} // namespace

Json FirebaseAccountService::shareUploadBody(const SharedArmyList &share)
{
    Json body = Json::object();
    body["name"] = share.name;
    body["gameSystemName"] = share.gameSystemName;
    // game and forceCode are omitted when unset, unlike the text fields below, which are always
    // sent.
    if (share.game)
        body["game"] = *share.game;
    if (share.forceCode)
        body["forceCode"] = *share.forceCode;
    QString catalogue;
    // Only the part after the last dash is sent, trimmed: "A - B" becomes "B", text without a dash
    // is sent whole after trimming, and an unset catalogue is sent as an empty string.
    if (share.catalogue) {
        const int dash = share.catalogue->lastIndexOf(QLatin1Char('-'));
        catalogue = (dash < 0 ? *share.catalogue : share.catalogue->mid(dash + 1)).trimmed();
    }
    body["catalogue"] = catalogue;
    body["points"] = share.points;
    body["rosterData"] = share.rosterData;
    // Unset optional text is sent as an empty string rather than left out of the body.
    body["detachment"] = share.detachment.value_or(QString());
    body["disposition"] = share.disposition.value_or(QString());
    body["simpleText"] = share.simpleText.value_or(QString());
    body["shortText"] = share.shortText.value_or(QString());
    body["detailedText"] = share.detailedText.value_or(QString());
    body["wtcText"] = share.wtcText.value_or(QString());
    // Reference fields go out as real JSON arrays, not text; each call may throw FormatError.
    body["stratagems"] = referenceArray(share.stratagems, "stratagems");
    body["detachmentRules"] = referenceArray(share.detachmentRules, "detachment rules");
    body["armyRules"] = referenceArray(share.armyRules, "army rules");
    body["detachments"] = referenceArray(share.detachments, "detachments");
    return body;
}

QCoro::Task<QString> FirebaseAccountService::signInAnonymously()
{
    try {
        co_await ensureSecureStorageInitialized();
        ApiHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
        const ApiResponse response =
            co_await send(QStringLiteral("POST"),
                          _settings.identityUrl + QStringLiteral("/v1/accounts:signUp") + keyQuery(),
                          headers, QStringLiteral("{\"returnSecureToken\":true}"),
                          ShareLimits::kResponse);
        // Only 200 is accepted here.
        if (response.status != 200)
            throw IoError(QStringLiteral("Failed to sign in anonymously: HTTP %1")
                              .arg(response.status));
        const Json answer = parseJson(response.body);
        // A missing or non-string idToken is treated as a malformed answer.
        if (!answer.contains("idToken") || !answer["idToken"].is_string())
            throw FormatError(QStringLiteral("Anonymous sign-in answer has no idToken"));
        // The anonymous token serves the one upload only: it is neither held nor stored.
        LoggingService::info(QStringLiteral("Successfully signed in anonymously"));
        QString token = answer["idToken"].get<QString>();
        co_return token;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error during anonymous sign-in: ") + errorText(error));
    }
    // Reached only through the catch block, because the try block either returns or throws.
    throw IoError(QStringLiteral("Failed to sign in anonymously"));
}

QCoro::Task<QString> FirebaseAccountService::createSharedList(SharedArmyList share)
{
    QString cause;
    try {
        logDebug(QStringLiteral("Starting createSharedList for army: ") + share.name);
        resetOfflineFlag();
        // A fresh anonymous token is obtained for every upload; sign-in failure lands in the catch
        // below.
        const QString token = co_await signInAnonymously();
        const Json body = shareUploadBody(share);
        const ApiResponse response =
            co_await send(QStringLiteral("POST"), _settings.apiUrl + QStringLiteral("/api/shares"),
                          bearer(token), dumpCompact(body), ShareLimits::kResponse);
        // The shares API answers 201 on creation; any other status has its body logged before
        // throwing.
        if (response.status != 201) {
            LoggingService::error(QStringLiteral("Failed to create shared list: ") + response.body);
            throw IoError(QStringLiteral("Failed to create shared list - HTTP %1").arg(response.status));
        }
        const Json answer = parseJson(response.body);
        if (!answer.contains("shareUrl") || !answer["shareUrl"].is_string())
            throw FormatError(QStringLiteral("Share answer has no shareUrl"));
        const QString url = answer["shareUrl"].get<QString>();
        LoggingService::info(QStringLiteral("Successfully created shared list: ") + url);
        co_return url;
    } catch (const std::exception &error) {
        // The message is kept so that the error rethrown after the catch still carries the
        // original cause.
        cause = errorText(error);
        LoggingService::error(QStringLiteral("Error in createSharedList: ") + cause,
                              std::nullopt, currentStackTrace());
    }
    throw IoError(QStringLiteral("Error creating shared list: ") + cause);
}

QCoro::Task<QString> FirebaseAccountService::createProfileShare(SharedArmyList share)
{
    resetOfflineFlag();
    // A missing or empty token means no signed-in user, and no upload is attempted.
    const std::optional<QString> token = co_await getIdToken();
    if (!token || token->isEmpty())
        throw StateError(QStringLiteral("Not authenticated — cannot create profile share"));
    const Json body = shareUploadBody(share);
    const ApiResponse response =
        co_await send(QStringLiteral("POST"), _settings.apiUrl + QStringLiteral("/api/shares"),
                      bearer(*token), dumpCompact(body), ShareLimits::kResponse);
    // Unlike createSharedList, this path has no try block, so errors reach the caller unchanged
    // and unlogged.
    if (response.status != 201)
        throw IoError(QStringLiteral("Failed to create profile share: %1").arg(response.status));
    const Json answer = parseJson(response.body);
    co_return answer.at("shareUrl").get<QString>();
}

QCoro::Task<std::optional<SharedArmyList>> FirebaseAccountService::getSharedList(QString id)
{
    try {
        LoggingService::info(QStringLiteral("Fetching shared list: ") + id);
        // The id is one path segment: an empty or dot segment would name another resource.
        if (id.isEmpty() || id == QStringLiteral(".") || id == QStringLiteral("..")) {
            LoggingService::warning(QStringLiteral("Shared list not found with ID: ") + id);
            co_return std::nullopt;
        }
        // The id is percent-encoded so that characters such as '/' or '?' stay inside the one
        // segment; "a/b" is sent as "a%2Fb".
        const ApiResponse meta = co_await send(
            QStringLiteral("GET"),
            _settings.apiUrl + QStringLiteral("/api/shares/")
                + QString::fromLatin1(QUrl::toPercentEncoding(id)),
            {}, std::nullopt, ShareLimits::kResponse);
        logDebug(QStringLiteral("Share API response status: %1").arg(meta.status));
        // 404 is an ordinary not-found result and returns nullopt; any other non-200 status
        // throws.
        if (meta.status == 404) {
            LoggingService::warning(QStringLiteral("Shared list not found with ID: ") + id);
            co_return std::nullopt;
        }
        if (meta.status != 200) {
            LoggingService::error(QStringLiteral("Failed to fetch share metadata. Status: %1")
                                      .arg(meta.status));
            throw IoError(QStringLiteral("Failed to fetch shared list - HTTP %1").arg(meta.status));
        }
        const Json metadata = parseJson(meta.body);
        // Non-object metadata and a missing or non-string payloadUrl both end as an empty address
        // and the FormatError below.
        const QString payloadUrl = metadata.is_object() ? jsonString(metadata, "payloadUrl") : QString();
        if (payloadUrl.isEmpty()) {
            LoggingService::error(QStringLiteral("No payloadUrl in share response for id: ") + id);
            throw FormatError(QStringLiteral("Share metadata missing payload URL"));
        }
        if (!isWebAddress(payloadUrl))
            throw FormatError(QStringLiteral("Failed to fetch share payload - unsupported address"));
        const ApiResponse payload = co_await send(QStringLiteral("GET"), payloadUrl, {}, std::nullopt,
                                                  ShareLimits::kResponse);
        if (payload.status != 200) {
            LoggingService::error(QStringLiteral("Failed to fetch share payload. Status: %1")
                                      .arg(payload.status));
            throw IoError(QStringLiteral("Failed to fetch share payload - HTTP %1").arg(payload.status));
        }
        // Owner fields come from the metadata, not from the payload itself.
        SharedArmyList share = parseSharePayload(parseJson(payload.body), id,
                                                 optionalText(metadata, "ownerUserId"),
                                                 optionalText(metadata, "ownerUsername"));
        LoggingService::info(QStringLiteral("Successfully fetched shared list (source: %1)")
                                 .arg(metadata.contains("source") ? dumpCompact(metadata["source"])
                                                                  : QStringLiteral("null")));
        co_return share;
    } catch (const std::exception &error) {
        // The error is logged and rethrown unchanged; the not-found cases above return before
        // reaching here.
        LoggingService::error(QStringLiteral("Error fetching shared list: ") + errorText(error));
        throw;
    }
}

SharedArmyList FirebaseAccountService::parseSharePayload(const Json &payload, const QString &id,
                                                         std::optional<QString> ownerUserId,
                                                         std::optional<QString> ownerUsername)
{
    if (!payload.is_object())
        throw FormatError(QStringLiteral("Share payload is not a JSON object"));
    SharedArmyList share;
    share.id = id;
    share.name = optionalText(payload, "name").value_or(QString());
    share.gameSystemName = firstText(payload, "gameSystemName", "gameSystem");
    share.catalogue = optionalText(payload, "catalogue");
    // When points is absent, the field keeps whatever value SharedArmyList gives it by default.
    if (payload.contains("points")) {
        const Json &points = payload["points"];
        // Integers are taken as they are. Strings are parsed, and any other type is dumped to text
        // and parsed. toLongLong yields 0 on failure, so "12.5", 12.5 or "abc" all become 0.
        if (points.is_number_integer())
            share.points = points.get<qint64>();
        else
            share.points = (points.is_string() ? points.get<QString>() : QString::fromStdString(points.dump()))
                               .toLongLong();
    }
    share.rosterData = firstText(payload, "rosterData", "xml");
    share.detachment = optionalText(payload, "detachment");
    share.disposition = optionalText(payload, "disposition");
    share.simpleText = optionalText(payload, "simpleText");
    share.shortText = optionalText(payload, "shortText");
    share.detailedText = optionalText(payload, "detailedText");
    share.wtcText = optionalText(payload, "wtcText");
    // Reference fields are kept as text so that shareUploadBody can parse them back with
    // referenceArray when the share is uploaded again.
    share.stratagems = referenceText(payload, "stratagems");
    share.detachmentRules = referenceText(payload, "detachmentRules");
    share.armyRules = referenceText(payload, "armyRules");
    share.detachments = referenceText(payload, "detachments");
    share.ownerUserId = std::move(ownerUserId);
    share.ownerUsername = std::move(ownerUsername);
    return share;
}

QCoro::Task<> FirebaseAccountService::forceRefreshToRealUser()
{
    // The last refresh success and failure markers and the cached id token are cleared before the
    // forced refresh, so no earlier outcome or cached token is reused.
    _lastRefreshSuccess.reset();
    _lastRefreshFailure.reset();
    _idToken.reset();
    co_await refreshIdToken(true);
}

} // namespace kestrine
