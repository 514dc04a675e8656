#pragma once

#include "foundation/secure_store.h"

#include <QMap>
#include <QStringList>

namespace kestrine::test {

// A secure store in memory for tests, with failures on demand: the next n operations (or all of
// them) throw IoError with the given text instead of touching the entries, or every one answers
// that the store is unavailable.
class MemorySecureStore final : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    void failNext(int operations, QString message = QStringLiteral("Secure store unavailable"));
    void failAlways(QString message = QStringLiteral("Secure store unavailable"));
    // Every operation throws SecureStoreUnavailable, as a session without a secret service does.
    void answerUnavailable();
    void stopFailing();

    QMap<QString, QString> entries;
    // "read <key>", "write <key>", "remove <key>" for every operation asked, failed ones included.
    QStringList operations;

private:
    void maybeFail();

    int _failuresLeft = 0;
    bool _failAlways = false;
    bool _unavailable = false;
    QString _message;
};

} // namespace kestrine::test
