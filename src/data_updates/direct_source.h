#pragma once

#include "foundation/json.h"
#include "foundation/timestamp.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine {

// One direct host of the links file.
struct DirectSourceEntry
{
    QString name;
    QString url;
    QString system;
    QString index = QStringLiteral("index.json");

    // The entry of a links-file object, or none when it is not valid.
    static std::optional<DirectSourceEntry> tryParse(const Json &json);
    // The base address, "/" and the path's segments each percent-encoded.
    [[nodiscard]] QUrl fileUri(const QString &relativePath) const;
    [[nodiscard]] QUrl indexUri() const { return fileUri(index); }
};

// 32 lower-case hexadecimal digits from a digest or entity tag, or none.
[[nodiscard]] std::optional<QString> normaliseMd5(const Json &value);
[[nodiscard]] std::optional<QString> normaliseMd5(const QString &text);

// A safe relative path with "/" separators, or none when the text is not one.
[[nodiscard]] std::optional<QString> cleanRelativePath(const QString &text);

struct DirectIndexFile
{
    QString path;
    std::optional<QString> md5;
};

struct DirectIndex
{
    QList<DirectIndexFile> files;
    QString version;

    // None when the document is not an index.
    static std::optional<DirectIndex> parse(const QByteArray &body, const QString &indexPath);
};

struct DirectFileState
{
    QString md5;
    std::optional<QString> etag;

    static std::optional<DirectFileState> fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    bool operator==(const DirectFileState &) const = default;
};

// The contents of ".direct_source" in a system directory.
struct DirectSourceState
{
    static constexpr const char *fileName = ".direct_source";

    QString url;
    QString index = QStringLiteral("index.json");
    std::optional<QString> indexEtag;
    std::optional<QString> indexToken;
    std::optional<Timestamp> updatedAt;
    QList<QPair<QString, DirectFileState>> files;

    [[nodiscard]] const DirectFileState *file(const QString &path) const;
    [[nodiscard]] Json toJson() const;
    // None when there is no state file or it cannot be read (logged).
    static std::optional<DirectSourceState> read(const QString &directory);
    QCoro::Task<> writeTo(QString directory) const;
};

} // namespace kestrine
