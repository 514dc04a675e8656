#pragma once

#include "foundation/secure_store.h"

#include <QObject>

#include <chrono>

namespace kestrine {

// The desktop secret service through qtkeychain. Never falls back to a plain file. A service that
// does not answer within the time-out fails the operation with IoError; the abandoned job is left
// to delete itself should it ever finish.
class KeychainSecureStore final : public SecureStore
{
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{10'000};

    explicit KeychainSecureStore(QString service,
                                 std::chrono::milliseconds timeout = kDefaultTimeout);
    ~KeychainSecureStore() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString _service;
    std::chrono::milliseconds _timeout;
    // Parent of abandoned jobs, so none outlives the store.
    QObject _abandoned;
};

} // namespace kestrine
