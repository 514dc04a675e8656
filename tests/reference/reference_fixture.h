#pragma once

#include "foundation/json.h"
#include "foundation/logging_service.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"
#include "support/test_files.h"

#include <QFileInfo>

#include <QString>

#include <gtest/gtest.h>

namespace kestrine::test {

// A file of the reference fixture set under tests/data/reference.
inline QString referenceFixture(const QString &relative)
{
    return QStringLiteral(KESTRINE_TEST_DATA_DIR "/reference/") + relative;
}

inline Json referenceFixtureJson(const QString &relative)
{
    return parseJson(readFileBytes(referenceFixture(relative)));
}

// Log lines of any level that contain the text.
inline QStringList linesContaining(const LogCapture &log, const QString &text)
{
    QStringList lines;
    for (const LogRecord &record : log.records()) {
        if (record.message.contains(text))
            lines.append(record.message);
    }
    return lines;
}

// Debug lines are written while this lives.
class FineLogging
{
public:
    FineLogging() { Logger::setRootLevel(LogLevel::Fine); }
    ~FineLogging() { Logger::setRootLevel(LogLevel::Info); }
};

// A fresh data directory, optionally holding the fixture cache files of the given directories
// ("ostreldata", "dump40kdata").
class ReferenceDataDir
{
public:
    explicit ReferenceDataDir(const QStringList &caches = {})
    {
        for (const QString &cache : caches)
            installCache(cache, readFileBytes(referenceFixture(cache + QStringLiteral("/processed_data.json"))));
    }

    void installCache(const QString &directory, const QByteArray &bytes)
    {
        writeFileBytes(cacheFile(directory), bytes);
    }
    [[nodiscard]] QString cacheFile(const QString &directory) const
    {
        return dir.filePath(directory + QStringLiteral("/processed_data.json"));
    }

    TempDataDir dir;
};

} // namespace kestrine::test
