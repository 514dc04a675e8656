#pragma once

#include "gamedata/selection_entry.h"

#include <QString>

#include <memory>

namespace kestrine {

// What a lookup gives for a missing target: a hidden entry with the empty id named
// "Default Entry". Callers recognise a miss by the empty id. A new object for each miss.
[[nodiscard]] std::shared_ptr<SelectionEntry> makeUnresolvedEntry();

// A hidden group with the empty id and no entries; named "Default Entry" or "Default Group".
[[nodiscard]] std::shared_ptr<SelectionEntryGroup> makeUnresolvedGroup(const QString &name);

} // namespace kestrine
