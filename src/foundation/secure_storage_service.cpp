/*
 * Keeps credentials, sync data and cached app data as strings in a SecureStore under fixed keys,
 * encoding structured values as compact JSON. init() must run first: it attaches the store and
 * probes it with a write, read and delete of a test key, and until then the private _read, _write
 * and _delete throw StateError. Public methods run their storage work through withStorageLock,
 * which serializes access and retries failed actions with growing delays. On
 * SecureStoreUnavailable it records the message so that later calls fail at once. Readers differ
 * in strictness: some throw FormatError on an unexpected shape, while others fall back to an empty
 * result.
 */
#include "foundation/secure_storage_service.h"

#include "foundation/clock.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"

#include <QSysInfo>

namespace kestrine {

namespace {

// Storage key names; each value is stored as a single string under its key.
const QString kSyncData = QStringLiteral("sync_data");
const QString kAuthToken = QStringLiteral("auth_token");
const QString kRefreshToken = QStringLiteral("refresh_token");
const QString kUserEmail = QStringLiteral("user_email");
const QString kUserUsername = QStringLiteral("user_username");
const QString kMathhammerData = QStringLiteral("mathhammer_data");
const QString kProfileShareCache = QStringLiteral("profile_share_cache");
const QString kPublicProfileListIds = QStringLiteral("public_profile_list_ids");
const QString kPublicProfileListCaptions = QStringLiteral("public_profile_list_captions");
const QString kQvLink = QStringLiteral("qv_link");
const QString kAllListsSortBy = QStringLiteral("all_lists_sort_by");
const QString kAllListsSortAsc = QStringLiteral("all_lists_sort_asc");
const QString kCustomTargetData = QStringLiteral("custom_target_data");
const QString kDeviceSettings = QStringLiteral("device_settings");
const QString kTestKey = QStringLiteral("_test_key");

// Turns a captured exception into log text; any failure not derived from std::exception becomes
// "Unknown error".
QString failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return errorText(error);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// The message of a SecureStoreUnavailable failure; none for any other failure.
std::optional<QString> unavailableText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SecureStoreUnavailable &error) {
        return error.message();
    } catch (...) {
        return std::nullopt;
    }
}

// A stored JSON element as text: strings as they are, anything else in its JSON form.
QString elementText(const Json &value)
{
    // Strings are returned without their JSON quotes; other values such as 42 or {"a":1} become
    // their compact JSON text.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return dumpCompact(value);
}

// Strict decoding: a parsed value that is not an object throws a FormatError naming the key.
Json decodeObject(const QString &key, const QString &text)
{
    Json value = parseJson(text);
    if (!value.is_object())
        throw FormatError(QStringLiteral("Stored value of %1 is not a JSON object").arg(key));
    return value;
}

QString memberText(const Json &object, const char *key)
{
    // A missing or null member gives an empty string; a non-string member gives its JSON text.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    return elementText(*it);
}

} // namespace

// Callers bind each action to a named std::function before awaiting: GCC 12 destroys a
// std::function temporary made from a lambda inside a co_await expression twice.
template <typename T>
QCoro::Task<T> SecureStorageService::withStorageLock(std::function<QCoro::Task<T>()> action)
{
    // Fails fast, before waiting for the lock, once storage has been marked unavailable.
    failWhenUnavailable();
    int attempt = 0;
    for (;;) {
        std::exception_ptr failure;
        {
            // The lock is held only inside this block. It is released before the retry delay, so
            // other callers can run while this one sleeps.
            auto lock = co_await _storageLock.lock();
            try {
                // Checked again under the lock, because another caller may have marked storage
                // unavailable while this one was waiting.
                failWhenUnavailable();
                if constexpr (std::is_void_v<T>) {
                    // action() is called again on each attempt. That is why the lambdas capture
                    // their arguments by value and re-read stored state each time.
                    co_await action();
                    co_return;
                } else {
                    co_return co_await action();
                }
            } catch (...) {
                failure = std::current_exception();
            }
        }
        // An unavailable store is not retried. Its message is kept so that every later call fails
        // in failWhenUnavailable without touching storage.
        if (std::optional<QString> unavailable = unavailableText(failure)) {
            _unavailable = std::move(unavailable);
            std::rethrow_exception(failure);
        }
        // Every other failure is retried, including StateError and FormatError, until kAttempts
        // tries have failed; the last failure is then logged and rethrown.
        ++attempt;
        if (attempt >= kAttempts) {
            LoggingService::error(QStringLiteral("Storage operation failed after %1 attempts: %2")
                                      .arg(kAttempts)
                                      .arg(failureText(failure)));
            std::rethrow_exception(failure);
        }
        // attempt already counts the failed tries, so after the first failure this logs attempt 2.
        LoggingService::debug([&] {
            return QStringLiteral("Retrying storage operation (attempt %1/%2)")
                .arg(attempt + 1)
                .arg(kAttempts);
        });
        // The delay grows linearly: 500 ms after the first failure, 1000 ms after the second, and
        // so on.
        co_await clock().sleep(std::chrono::milliseconds(500 * attempt));
    }
}

QCoro::Task<SecureStorageService *> SecureStorageService::init(std::shared_ptr<SecureStore> store)
{
    LoggingService::info(QStringLiteral("Initializing secure storage service"));
    LoggingService::debug(
        [&] { return QStringLiteral("Platform: linux ") + QSysInfo::prettyProductName(); });
    // Only one store may be attached; a second init throws instead of replacing it.
    if (_storage)
        throw StateError(QStringLiteral("Secure storage is already initialized"));
    _storage = std::move(store);

    bool passed = false;
    // The probe runs without withStorageLock and stops early on success or on an unavailable
    // store.
    for (int attempt = 1; attempt <= kAttempts && !passed; ++attempt) {
        bool failed = false;
        try {
            LoggingService::debug([&] {
                return QStringLiteral("Testing secure storage (attempt %1/%2)")
                    .arg(attempt)
                    .arg(kAttempts);
            });
            const QString probe = QStringLiteral("test");
            co_await _write(kTestKey, probe);
            const auto value = co_await _read(kTestKey);
            // A mismatch is not an exception, so failed stays false and the next attempt starts
            // without a delay.
            if (value == probe) {
                LoggingService::debug([&] { return QStringLiteral("Secure storage test passed"); });
                passed = true;
            } else {
                LoggingService::warning(
                    QStringLiteral("Secure storage test failed - value mismatch"));
            }
            // Skipped when the write or read throws, so the test key can be left behind after a
            // failed attempt.
            co_await _delete(kTestKey);
        } catch (const SecureStoreUnavailable &error) {
            // No secret service in this session: an expected state, and asking again won't help.
            LoggingService::warning(error.message());
            // Recording the message makes each later locked call throw SecureStoreUnavailable at
            // once.
            _unavailable = error.message();
            break;
        } catch (const std::exception &error) {
            LoggingService::error(
                QStringLiteral("Error testing secure storage (attempt %1)").arg(attempt),
                errorText(error));
            failed = true;
        }
        // Only thrown failures wait before the next attempt, and there is no wait after the last
        // one.
        if (failed && attempt < kAttempts)
            co_await clock().sleep(std::chrono::milliseconds(500 * attempt));
    }
    // init still returns the service when no attempt passed; later calls then report their own
    // failures.
    if (!passed)
        LoggingService::warning(
            QStringLiteral("Secure storage initialization failed, but continuing"));
    co_return this;
}

void SecureStorageService::failWhenUnavailable() const
{
    if (_unavailable)
        throw SecureStoreUnavailable(*_unavailable);
}

// The unlocked primitives below assume the caller holds the storage lock, as withStorageLock
// provides.
QCoro::Task<std::optional<QString>> SecureStorageService::_read(QString key)
{
    if (!_storage)
        throw StateError(QStringLiteral("Secure storage is not initialized"));
    co_return co_await _storage->read(std::move(key));
}

QCoro::Task<> SecureStorageService::_write(QString key, QString value)
{
    if (!_storage)
        throw StateError(QStringLiteral("Secure storage is not initialized"));
    co_await _storage->write(std::move(key), std::move(value));
}

QCoro::Task<> SecureStorageService::_delete(QString key)
{
    if (!_storage)
        throw StateError(QStringLiteral("Secure storage is not initialized"));
    co_await _storage->remove(std::move(key));
}

// A missing key gives nothing, while a present value that is not an object throws FormatError.
QCoro::Task<std::optional<Json>> SecureStorageService::_readJsonMap(QString key)
{
    const std::optional<QString> text = co_await _read(key);
    if (!text)
        co_return std::nullopt;
    co_return decodeObject(key, *text);
}

// Lenient, unlike _readJsonMap: a missing key or a non-object value both give an empty object.
QCoro::Task<Json> SecureStorageService::_readDeviceSettings()
{
    const auto text = co_await _read(kDeviceSettings);
    if (!text)
        co_return Json::object();
    Json value = parseJson(*text);
    co_return value.is_object() ? value : Json::object();
}

QCoro::Task<std::optional<QString>> SecureStorageService::lockedRead(QString key)
{
    // The key is captured by value because the lambda may run once per retry after this frame has
    // moved on.
    std::function<QCoro::Task<std::optional<QString>>()> action = [this, key]() {
        return _read(key);
    };
    co_return co_await withStorageLock<std::optional<QString>>(std::move(action));
}

QCoro::Task<> SecureStorageService::lockedWrite(QString key, QString value)
{
    std::function<QCoro::Task<void>()> action = [this, key, value]() { return _write(key, value); };
    co_await withStorageLock<void>(std::move(action));
}

QCoro::Task<> SecureStorageService::lockedDelete(QString key)
{
    std::function<QCoro::Task<void>()> action = [this, key]() { return _delete(key); };
    co_await withStorageLock<void>(std::move(action));
}

QCoro::Task<std::optional<Json>> SecureStorageService::getSyncData()
{
    std::function<QCoro::Task<std::optional<Json>>()> action = [this]() {
        return _readJsonMap(kSyncData);
    };
    co_return co_await withStorageLock<std::optional<Json>>(std::move(action));
}

QCoro::Task<> SecureStorageService::mutateSyncData(std::function<void(Json &)> change)
{
    // The read, the change and the write happen under one lock hold, so concurrent mutations
    // cannot interleave.
    std::function<QCoro::Task<void>()> action = [this, change]() -> QCoro::Task<> {
        // The closure stays alive in withStorageLock's frame while this coroutine runs.
        auto *self = this;
        auto apply = change;
        // Each retry reads the stored data afresh and applies change again, so change may run more
        // than once.
        std::optional<Json> stored = co_await self->_readJsonMap(kSyncData);
        // Missing sync data starts as an empty object; stored data that is not an object throws
        // FormatError from _readJsonMap.
        Json data = stored.value_or(Json::object());
        apply(data);
        const QString text = dumpCompact(data);
        co_await self->_write(kSyncData, text);
    };
    co_await withStorageLock<void>(std::move(action));
}

QCoro::Task<> SecureStorageService::clearSyncData()
{
    co_await lockedDelete(kSyncData);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getAuthToken()
{
    co_return co_await lockedRead(kAuthToken);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getRefreshToken()
{
    auto token = co_await lockedRead(kRefreshToken);
    LoggingService::debug([&] {
        return QStringLiteral("Retrieved refresh token: ") +
               (token ? QStringLiteral("Token found") : QStringLiteral("No token found"));
    });
    co_return token;
}

QCoro::Task<std::optional<QString>> SecureStorageService::getUserEmail()
{
    co_return co_await lockedRead(kUserEmail);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getUserUsername()
{
    co_return co_await lockedRead(kUserUsername);
}

QCoro::Task<> SecureStorageService::saveAuthToken(QString token)
{
    co_await lockedWrite(kAuthToken, std::move(token));
}

QCoro::Task<> SecureStorageService::saveRefreshToken(QString token)
{
    co_await lockedWrite(kRefreshToken, std::move(token));
}

QCoro::Task<> SecureStorageService::saveUserEmail(QString email)
{
    co_await lockedWrite(kUserEmail, std::move(email));
}

QCoro::Task<> SecureStorageService::saveUserUsername(QString username)
{
    co_await lockedWrite(kUserUsername, std::move(username));
}

QCoro::Task<> SecureStorageService::clearAuthData()
{
    // The four deletes share one lock hold. A failure part way through retries all four from the
    // start.
    std::function<QCoro::Task<void>()> action = [this]() -> QCoro::Task<> {
        auto *self = this;
        LoggingService::debug([&] { return QStringLiteral("Clearing auth data"); });
        co_await self->_delete(kAuthToken);
        co_await self->_delete(kRefreshToken);
        co_await self->_delete(kUserEmail);
        co_await self->_delete(kUserUsername);
        LoggingService::debug([&] { return QStringLiteral("Auth data cleared successfully"); });
    };
    co_await withStorageLock<void>(std::move(action));
}

QCoro::Task<> SecureStorageService::saveMathhammerData(Json profileCounts, Json selection,
                                                       Json weaponProfiles)
{
    Json data = Json::object();
    data["selection"] = std::move(selection);
    data["weaponProfiles"] = std::move(weaponProfiles);
    data["profileCounts"] = std::move(profileCounts);
    // Stamps the saved data with the clock's current time in milliseconds.
    data["timestamp"] = clock().nowMillis();
    const QString text = dumpCompact(data);
    co_await lockedWrite(kMathhammerData, text);
}

QCoro::Task<std::optional<Json>> SecureStorageService::loadMathhammerData()
{
    std::function<QCoro::Task<std::optional<Json>>()> action =
        [this]() -> QCoro::Task<std::optional<Json>> {
        auto *self = this;
        const std::optional<QString> text = co_await self->_read(kMathhammerData);
        // An empty stored string is treated the same as a missing value.
        if (!text || text->isEmpty())
            co_return std::nullopt;
        co_return decodeObject(kMathhammerData, *text);
    };
    co_return co_await withStorageLock<std::optional<Json>>(std::move(action));
}

QCoro::Task<> SecureStorageService::clearMathhammerData()
{
    co_await lockedDelete(kMathhammerData);
}

QCoro::Task<>
SecureStorageService::setProfileShareCache(QMap<QString, ProfileShareCacheEntry> cache)
{
    Json value = Json::object();
    // Stored as an object keyed by list id, with each value holding its shareId and contentHash.
    for (auto it = cache.cbegin(); it != cache.cend(); ++it)
        value[it.key().toStdString()] = {{"shareId", it->shareId},
                                         {"contentHash", it->contentHash}};
    const QString text = dumpCompact(value);
    co_await lockedWrite(kProfileShareCache, text);
}

QCoro::Task<QMap<QString, ProfileShareCacheEntry>> SecureStorageService::getProfileShareCache()
{
    const auto text = co_await lockedRead(kProfileShareCache);
    QMap<QString, ProfileShareCacheEntry> result;
    // Parsing happens after the lock is released. Missing or unparsable text, or a non-object
    // value, gives an empty map.
    const auto value = text ? tryParseJson(text->toUtf8()) : std::nullopt;
    if (!value || !value->is_object())
        co_return result;
    for (const auto &[listId, entry] : value->items()) {
        // A single malformed entry discards the whole cache rather than returning only part of it.
        if (!entry.is_object())
            co_return {};
        result.insert(QString::fromStdString(listId),
                      {memberText(entry, "shareId"), memberText(entry, "contentHash")});
    }
    co_return result;
}

QCoro::Task<> SecureStorageService::setPublicProfileListIds(QStringList ids)
{
    Json value = Json::array();
    for (const auto &id : ids)
        value.push_back(id);
    const QString text = dumpCompact(value);
    co_await lockedWrite(kPublicProfileListIds, text);
}

QCoro::Task<QStringList> SecureStorageService::getPublicProfileListIds()
{
    const auto text = co_await lockedRead(kPublicProfileListIds);
    QStringList result;
    const auto value = text ? tryParseJson(text->toUtf8()) : std::nullopt;
    if (!value || !value->is_array())
        co_return result;
    // Non-string elements are kept as their JSON text, so a stored 42 becomes "42".
    for (const auto &element : *value)
        result.append(elementText(element));
    co_return result;
}

QCoro::Task<> SecureStorageService::setPublicProfileListCaptions(QMap<QString, QString> captions)
{
    Json value = Json::object();
    for (auto it = captions.cbegin(); it != captions.cend(); ++it)
        value[it.key().toStdString()] = it.value();
    const QString text = dumpCompact(value);
    co_await lockedWrite(kPublicProfileListCaptions, text);
}

QCoro::Task<QMap<QString, QString>> SecureStorageService::getPublicProfileListCaptions()
{
    const auto text = co_await lockedRead(kPublicProfileListCaptions);
    QMap<QString, QString> result;
    const auto value = text ? tryParseJson(text->toUtf8()) : std::nullopt;
    if (!value || !value->is_object())
        co_return result;
    for (const auto &[listId, caption] : value->items())
        result.insert(QString::fromStdString(listId),
                      caption.is_null() ? QString() : elementText(caption));
    co_return result;
}

QCoro::Task<> SecureStorageService::writeSecret(QString secret)
{
    // The secret is kept under the qv_link key.
    co_await lockedWrite(kQvLink, std::move(secret));
}

QCoro::Task<std::optional<QString>> SecureStorageService::readSecret()
{
    co_return co_await lockedRead(kQvLink);
}

QCoro::Task<> SecureStorageService::deleteSecret()
{
    co_await lockedDelete(kQvLink);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getAllListsSortBy()
{
    co_return co_await lockedRead(kAllListsSortBy);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getAllListsSortAscending()
{
    co_return co_await lockedRead(kAllListsSortAsc);
}

QCoro::Task<QList<Json>> SecureStorageService::getCustomTargetsData()
{
    std::function<QCoro::Task<QList<Json>>()> action = [this]() -> QCoro::Task<QList<Json>> {
        auto *self = this;
        const auto text = co_await self->_read(kCustomTargetData);
        QList<Json> result;
        if (!text)
            co_return result;
        const Json value = parseJson(*text);
        // Accepts a single object as a one-element list or an array of objects. Any other JSON
        // type gives an empty list.
        if (value.is_object()) {
            result.append(value);
        } else if (value.is_array()) {
            for (const auto &element : value) {
                // A non-object element throws FormatError, which withStorageLock retries like any
                // other failure.
                if (!element.is_object())
                    throw FormatError(QStringLiteral("Stored custom target is not a JSON object"));
                result.append(element);
            }
        }
        co_return result;
    };
    co_return co_await withStorageLock<QList<Json>>(std::move(action));
}

QCoro::Task<Json> SecureStorageService::getAllDeviceSettings()
{
    // Uses the lenient _readDeviceSettings, so a missing or malformed value yields an empty object
    // rather than an error.
    std::function<QCoro::Task<Json>()> action = [this]() { return _readDeviceSettings(); };
    co_return co_await withStorageLock<Json>(std::move(action));
}

} // namespace kestrine
