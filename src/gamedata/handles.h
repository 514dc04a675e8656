#pragma once

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

// Game data is built by the readers and then shared read-only: every element sits behind a
// reference-counted handle, so one element can be held by several lists (and identity is equality).
template <typename T> using Shared = std::shared_ptr<const T>;

template <typename T> using SharedList = std::vector<Shared<T>>;

// A list that may be absent as a whole (distinct from an empty list).
template <typename T> using OptionalList = std::optional<SharedList<T>>;

// A modified copy of an immutable element: every field of the source, then the edit.
template <typename T, typename Edit> [[nodiscard]] Shared<T> copyWith(const T &source, Edit &&edit)
{
    auto copy = std::make_shared<T>(source);
    edit(*copy);
    return copy;
}

} // namespace kestrine
