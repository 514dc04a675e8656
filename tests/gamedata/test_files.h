/*
 * Fixture file helpers: readFixture returns an empty array when the file cannot be opened, and
 * gameDataFixture joins a name onto the gamedata directory under KESTRINE_TEST_DATA_DIR.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kestrine::test {

inline QByteArray readFixture(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline QString gameDataFixture(const char *name)
{
    return QStringLiteral(KESTRINE_TEST_DATA_DIR "/gamedata/") + QString::fromUtf8(name);
}

} // namespace kestrine::test
