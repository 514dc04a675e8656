/*
 * Helpers for shared game-data lists: reading an optional list as a plain one, and joining two
 * lists into a new one.
 */
#pragma once

#include "gamedata/handles.h"

namespace kestrine::detail {

// An absent list yields a reference to one static empty list per element type, so the reference
// stays valid.
template <typename T> const SharedList<T> &orEmpty(const OptionalList<T> &list)
{
    static const SharedList<T> empty;
    return list ? *list : empty;
}

// Builds a new list holding first's items followed by second's.
template <typename T> SharedList<T> concat(const SharedList<T> &first, const SharedList<T> &second)
{
    SharedList<T> result;
    result.reserve(first.size() + second.size());
    result.insert(result.end(), first.begin(), first.end());
    result.insert(result.end(), second.begin(), second.end());
    return result;
}

} // namespace kestrine::detail
