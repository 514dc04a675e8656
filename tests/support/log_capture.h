/*
 * Subscribes to Logger for the object's lifetime and keeps each delivered record in arrival order.
 * messages() filters them by exact level, and clear() empties them.
 */
#pragma once

#include "foundation/logger.h"

#include <QStringList>

#include <vector>

namespace kestrine::test {

// Collects every record logged on this thread while it lives.
class LogCapture final
{
public:
    LogCapture()
        : _subscription(Logger::listen([this](const LogRecord &record) { _records.push_back(record); }))
    {
    }

    [[nodiscard]] const std::vector<LogRecord> &records() const { return _records; }

    [[nodiscard]] QStringList messages(LogLevel level) const
    {
        QStringList result;
        for (const LogRecord &record : _records) {
            if (record.level == level)
                result.append(record.message);
        }
        return result;
    }

    void clear() { _records.clear(); }

private:
    std::vector<LogRecord> _records;
    // Declared after _records, so it is destroyed first, before the vector its callback appends
    // to.
    LogSubscription _subscription;
};

} // namespace kestrine::test
