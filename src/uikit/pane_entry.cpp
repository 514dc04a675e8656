/*
 * Each entry takes the next value of an atomic counter starting at 1, so keys differ between
 * entries.
 */
#include "uikit/pane_entry.h"

#include <atomic>

namespace kestrine {

namespace {
std::atomic<std::uint64_t> nextEntryKey{1};
} // namespace

PaneEntry::PaneEntry(Builder builder, Options options)
    : _builder(std::move(builder))
    , _options(std::move(options))
    , _key(nextEntryKey++)
{
}

} // namespace kestrine
