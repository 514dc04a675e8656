#pragma once

#include "foundation/errors.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine {

// The platform has no secure store in this session (no desktop secret service): asking again
// will not help.
class SecureStoreUnavailable final : public KestrineError
{
public:
    using KestrineError::KestrineError;
};

// A platform secure key/value store. Every operation throws IoError when the store fails, or
// SecureStoreUnavailable when there is no store to ask.
class SecureStore
{
public:
    virtual ~SecureStore() = default;

    // Absent when the key has no entry.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a key that has no entry succeeds.
    virtual QCoro::Task<> remove(QString key) = 0;
};

} // namespace kestrine
