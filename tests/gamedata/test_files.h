#pragma once

#include "support/test_files.h"

#include <QString>

namespace kestrine::test {

inline QByteArray readFixture(const QString &path)
{
    return readFileBytes(path);
}

inline QString gameDataFixture(const char *name)
{
    return QStringLiteral(KESTRINE_TEST_DATA_DIR "/gamedata/") + QString::fromUtf8(name);
}

} // namespace kestrine::test
