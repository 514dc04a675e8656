#pragma once

#include "gamedata/handles.h"

#include <pugixml.hpp>

namespace kestrine::detail {

// Each `item` child of each `wrapper` child of element, in document order, read by read(child).
template <typename T, typename Read>
SharedList<T> readList(const pugi::xml_node &element, const char *wrapper, const char *item,
                       Read &&read)
{
    SharedList<T> result;
    for (const pugi::xml_node list : element.children(wrapper)) {
        for (const pugi::xml_node child : list.children(item))
            result.push_back(read(child));
    }
    return result;
}

template <typename T>
SharedList<T> readList(const pugi::xml_node &element, const char *wrapper, const char *item)
{
    return readList<T>(element, wrapper, item,
                       [](const pugi::xml_node &child) { return T::fromXml(child); });
}

// As readList, but absent when nothing was found.
template <typename T, typename Read>
OptionalList<T> readOptionalList(const pugi::xml_node &element, const char *wrapper,
                                 const char *item, Read &&read)
{
    SharedList<T> result = readList<T>(element, wrapper, item, std::forward<Read>(read));
    if (result.empty())
        return std::nullopt;
    return result;
}

} // namespace kestrine::detail
