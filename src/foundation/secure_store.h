#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine {

// A platform secure key/value store. Every operation throws IoError when the store fails.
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
