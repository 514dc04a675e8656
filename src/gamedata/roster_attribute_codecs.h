#pragma once

#include "gamedata/ordered_map.h"

#include <QString>

#include <optional>

namespace kestrine {

// The text forms of the named notes and counters that roster files carry in attributes.

// "__V2__" followed by the notes as a compact JSON object.
QString encodeNotes(const NamedNotes &notes);
// Reads the current form and the two older ones; absent for an empty value or no notes.
std::optional<NamedNotes> decodeNotes(const QString &value);

// One "<name>::<value>" line per counter, joined by "\n".
QString encodeCounters(const NamedCounters &counters);
// Keeps lines of exactly two "::" parts whose value is an integer; absent when none qualifies.
std::optional<NamedCounters> decodeCounters(const QString &value);

} // namespace kestrine
