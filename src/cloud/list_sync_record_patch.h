#pragma once

#include "foundation/json.h"

#include <QString>
#include <QStringList>

namespace kestrine {

// One writer's change of the sync state record: its own keys set or removed, and entries merged
// into one object-valued key; every other key stays as stored.
struct RecordPatch
{
    Json set = Json::object();
    QStringList remove;
    QString mergeKey;
    Json mergeEntries = Json::object();

    void operator()(Json &record) const
    {
        if (!record.is_object())
            record = Json::object();
        for (const auto &[key, value] : set.items())
            record[key] = value;
        for (const QString &key : remove)
            record.erase(key.toStdString());
        if (mergeKey.isEmpty())
            return;
        Json &target = record[mergeKey.toStdString()];
        if (!target.is_object())
            target = Json::object();
        for (const auto &[key, value] : mergeEntries.items())
            target[key] = value;
    }
};

} // namespace kestrine
