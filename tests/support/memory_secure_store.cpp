/*
 * Keeps secure-store entries in a map and logs each operation before checking the failure
 * settings, so failed calls still show up in operations. maybeFail() checks unavailability first,
 * then the always-fail flag, then the countdown. stopFailing() clears all three but keeps the last
 * message.
 */
#include "support/memory_secure_store.h"

#include "foundation/errors.h"

namespace kestrine::test {

void MemorySecureStore::maybeFail()
{
    if (_unavailable)
        throw SecureStoreUnavailable(QStringLiteral("Secure storage is not available: no secret service"));
    if (_failAlways)
        throw IoError(_message);
    // After failNext(2), two operations throw and the third succeeds.
    if (_failuresLeft > 0) {
        --_failuresLeft;
        throw IoError(_message);
    }
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    operations.append(QStringLiteral("read ") + key);
    maybeFail();
    const auto it = entries.constFind(key);
    if (it == entries.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    operations.append(QStringLiteral("write ") + key);
    maybeFail();
    entries.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    operations.append(QStringLiteral("remove ") + key);
    maybeFail();
    entries.remove(key);
    co_return;
}

void MemorySecureStore::failNext(int operations, QString message)
{
    _failuresLeft = operations;
    _message = std::move(message);
}

void MemorySecureStore::failAlways(QString message)
{
    _failAlways = true;
    _message = std::move(message);
}

void MemorySecureStore::answerUnavailable()
{
    _unavailable = true;
}

void MemorySecureStore::stopFailing()
{
    _unavailable = false;
    _failAlways = false;
    _failuresLeft = 0;
}

} // namespace kestrine::test
