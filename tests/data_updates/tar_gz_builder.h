#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace kestrine::test {

// Builds a gzip-compressed tar archive in memory: regular files, and symbolic links whose
// "content" is the link target.
struct TarGzEntry
{
    QString name;
    QByteArray content;
    bool symlink = false;
};

QByteArray buildTarGz(const QList<TarGzEntry> &entries);

// The files of a directory (not recursive) as entries below a top-level directory.
QList<TarGzEntry> entriesOfDirectory(const QString &directory, const QString &topLevel);

} // namespace kestrine::test
