#pragma once

#include "foundation/json.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine {

// The plain key/value entries of the application ("active_game", "last_loaded_list_id", ...), kept
// as one JSON object in "plain_store.json" in the application data directory. Keys are stored
// exactly as given. Every change rewrites the file with the atomic write; writes reach the disk in
// the order of the changes. A file that is not a JSON object is copied to
// "plain_store.json.corrupt" with a warning, and the store starts empty.
class PlainStore final
{
public:
    static constexpr const char *kFileName = "plain_store.json";

    // Reads the file; a missing file gives an empty store. Throws what getAppDataDirectory throws,
    // or IoError when the file exists but cannot be read.
    QCoro::Task<> load();

    [[nodiscard]] bool contains(const QString &key) const;
    [[nodiscard]] std::optional<Json> value(const QString &key) const;
    // The string stored under key, or fallback when absent or not a string.
    [[nodiscard]] QString stringValue(const QString &key, const QString &fallback = {}) const;
    [[nodiscard]] QStringList keys() const;

    // Stores the value and writes the file; throws IoError when the write fails (the value stays
    // set in memory).
    QCoro::Task<> setValue(QString key, Json value);
    // Removes the key and writes the file; nothing is written when the key is absent.
    QCoro::Task<> remove(QString key);
    // Removes the keys at once and writes the file once; nothing is written when none was there.
    QCoro::Task<> removeAll(QStringList keys);

private:
    QCoro::Task<> save();

    Json _entries = Json::object();
    std::optional<QString> _path;
};

} // namespace kestrine
