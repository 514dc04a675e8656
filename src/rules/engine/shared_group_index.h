#pragma once

#include "gamedata/selection_entry.h"

#include <QHash>
#include <QString>

#include <memory>

namespace kestrine {

// Lookups by id over the host's shared option groups, built once per list object and length (a
// build of the shared-entry index makes a new list; nothing else changes it).
class SharedGroupIndex final
{
public:
    // Rebuilds the lookups when `groups` is another object or has another length than last time.
    void refresh(const std::shared_ptr<SharedList<SelectionEntryGroup>> &groups);
    [[nodiscard]] bool isFor(const SharedList<SelectionEntryGroup> &groups) const
    {
        return _groups.get() == &groups && _length == qsizetype(groups.size());
    }

    // The first group of the id in the list itself, or null.
    [[nodiscard]] Shared<SelectionEntryGroup> listed(const QString &id) const { return _listed.value(id); }
    // The first group of the id a depth-first walk of the list and its nested groups meets, each
    // id entered once, or null.
    [[nodiscard]] const SelectionEntryGroup *walked(const QString &id) const { return _walked.value(id); }
    // Whether that walk enters a group of the id.
    [[nodiscard]] bool walksThrough(const QString &id) const { return _walked.contains(id); }

private:
    void walk(const SharedList<SelectionEntryGroup> &groups);

    std::shared_ptr<SharedList<SelectionEntryGroup>> _groups;
    qsizetype _length = -1;
    QHash<QString, Shared<SelectionEntryGroup>> _listed;
    QHash<QString, const SelectionEntryGroup *> _walked;
};

} // namespace kestrine
