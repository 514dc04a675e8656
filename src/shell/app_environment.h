#pragma once

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kestrine {

// The ".env" configuration: KEY=VALUE lines ("#" starts a comment, values may be quoted), read
// into a process-wide table that services read (FIREBASE_API_KEY, FIREBASE_PROJECT_ID,
// GITHUB_TOKEN). Values are never logged.
class AppEnvironment final
{
public:
    AppEnvironment() = delete;

    static constexpr std::chrono::seconds kLoadTimeout{5};

    // Loads the file into the table. Never fails: a missing, empty or unreadable file logs "Failed
    // to load environment variables", a read that outlasts the limit logs "Environment loading
    // timed out"; either way start-up goes on with what was loaded.
    static QCoro::Task<> load(QString path);
    // The value of the key; empty when absent.
    [[nodiscard]] static QString value(const QString &key);
    [[nodiscard]] static bool contains(const QString &key);
    // Sets target to the key's trimmed value when the key holds one; an address (isAddress) also
    // loses its trailing slashes.
    static void readInto(QString &target, const char *key, bool isAddress);
    // The lines of a file's text as a table; throws FormatError when it holds no entry.
    [[nodiscard]] static QHash<QString, QString> parse(const QString &text);
    static void clear();
};

} // namespace kestrine
