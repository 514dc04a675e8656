#pragma once

#include "gamedata/selection_entry.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace kestrine {

// Results of searches through the loaded data, remembered by the key they were searched with for
// as long as the host's shared lists are the same objects of the same lengths (a build of the
// shared-entry index replaces them). The lists are held so their addresses are never reused.
template <typename Value> class LoadedDataLookups final
{
public:
    // The remembered value of the key, or the computed one (remembered).
    template <typename Compute>
    const Value &get(const std::shared_ptr<SharedList<SelectionEntry>> &entries,
                     const std::shared_ptr<SharedList<SelectionEntryGroup>> &groups, const QString &key,
                     Compute &&compute)
    {
        if (_entries != entries || _groups != groups || _entryCount != qsizetype(entries->size())
            || _groupCount != qsizetype(groups->size())) {
            _values.clear();
            _entries = entries;
            _groups = groups;
            _entryCount = qsizetype(entries->size());
            _groupCount = qsizetype(groups->size());
        }
        if (const auto found = _values.constFind(key); found != _values.cend())
            return *found;
        return *_values.insert(key, compute());
    }
    void clear() { _values.clear(); }

private:
    std::shared_ptr<SharedList<SelectionEntry>> _entries;
    std::shared_ptr<SharedList<SelectionEntryGroup>> _groups;
    qsizetype _entryCount = -1;
    qsizetype _groupCount = -1;
    QHash<QString, Value> _values;
};

} // namespace kestrine
