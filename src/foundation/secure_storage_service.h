#pragma once

#include "foundation/async_mutex.h"
#include "foundation/json.h"
#include "foundation/secure_store.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

struct ProfileShareCacheEntry
{
    QString shareId;
    QString contentHash;

    bool operator==(const ProfileShareCacheEntry &) const = default;
};

// Small secrets and small JSON records of the user in the platform's secure store. Every public
// operation runs under one first-come-first-served lock and is tried up to 3 times, waiting 500
// and then 1,000 ms between attempts (other operations may run in between); the last failure
// reaches the caller. Once the store has answered that it is unavailable (no desktop secret
// service), every later operation of this run fails at once with SecureStoreUnavailable, without
// asking the store or waiting. Secrets are never logged and never written anywhere but the store.
class SecureStorageService final
{
public:
    static constexpr int kAttempts = 3;

    SecureStorageService() = default;
    SecureStorageService(const SecureStorageService &) = delete;
    SecureStorageService &operator=(const SecureStorageService &) = delete;

    // Sets the store (a second call throws StateError) and runs the self-test, which stops at the
    // first "unavailable" answer; the service is used whether or not the test passed.
    QCoro::Task<SecureStorageService *> init(std::shared_ptr<SecureStore> store);

    QCoro::Task<std::optional<Json>> getSyncData();
    // Reads "sync_data" (an empty object when absent), lets change change it and writes it back,
    // all under one hold of the lock. A retried attempt calls change again on a fresh read.
    QCoro::Task<> mutateSyncData(std::function<void(Json &)> change);
    QCoro::Task<> clearSyncData();

    QCoro::Task<std::optional<QString>> getAuthToken();
    QCoro::Task<std::optional<QString>> getRefreshToken();
    QCoro::Task<std::optional<QString>> getUserEmail();
    QCoro::Task<std::optional<QString>> getUserUsername();
    QCoro::Task<> saveAuthToken(QString token);
    QCoro::Task<> saveRefreshToken(QString token);
    QCoro::Task<> saveUserEmail(QString email);
    QCoro::Task<> saveUserUsername(QString username);
    QCoro::Task<> clearAuthData();

    QCoro::Task<> saveMathhammerData(Json profileCounts, Json selection, Json weaponProfiles);
    QCoro::Task<std::optional<Json>> loadMathhammerData();
    QCoro::Task<> clearMathhammerData();

    QCoro::Task<> setProfileShareCache(QMap<QString, ProfileShareCacheEntry> cache);
    QCoro::Task<QMap<QString, ProfileShareCacheEntry>> getProfileShareCache();
    QCoro::Task<> setPublicProfileListIds(QStringList ids);
    QCoro::Task<QStringList> getPublicProfileListIds();
    QCoro::Task<> setPublicProfileListCaptions(QMap<QString, QString> captions);
    QCoro::Task<QMap<QString, QString>> getPublicProfileListCaptions();

    QCoro::Task<> writeSecret(QString secret);
    QCoro::Task<std::optional<QString>> readSecret();
    QCoro::Task<> deleteSecret();

    QCoro::Task<std::optional<QString>> getAllListsSortBy();
    QCoro::Task<std::optional<QString>> getAllListsSortAscending();
    QCoro::Task<QList<Json>> getCustomTargetsData();
    // A JSON object; empty when the key is absent or does not hold an object.
    QCoro::Task<Json> getAllDeviceSettings();

private:
    template <typename T> QCoro::Task<T> withStorageLock(std::function<QCoro::Task<T>()> action);

    // The primitives act on the store directly; only public operations take the lock.
    QCoro::Task<std::optional<QString>> _read(QString key);
    QCoro::Task<> _write(QString key, QString value);
    QCoro::Task<> _delete(QString key);
    QCoro::Task<std::optional<Json>> _readJsonMap(QString key);
    QCoro::Task<Json> _readDeviceSettings();

    // One public operation on one key.
    QCoro::Task<std::optional<QString>> lockedRead(QString key);
    QCoro::Task<> lockedWrite(QString key, QString value);
    QCoro::Task<> lockedDelete(QString key);

    // Throws SecureStoreUnavailable once the store has said it is unavailable.
    void failWhenUnavailable() const;

    std::shared_ptr<SecureStore> _storage;
    AsyncMutex _storageLock;
    std::optional<QString> _unavailable;
};

} // namespace kestrine
