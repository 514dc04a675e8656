/*
 * Read-only accessors over a selection's optional fields that turn an absent field into an empty
 * value, so callers need not test for presence first. The empty lists are function-local statics,
 * so the returned references stay valid after the call.
 */
#pragma once

#include "gamedata/army_list.h"
#include "gamedata/selection.h"

#include <QStringView>

namespace kestrine::roster {

// Read-only views of a selection's optional parts; an absent part reads as empty.

[[nodiscard]] inline const QString &entryId(const Selection &selection)
{
    return selection.entryId;
}

[[nodiscard]] inline QStringView entryGroupId(const Selection &selection)
{
    // An absent group id reads as a null view; hasEntryGroupId tells an absent id from a present
    // empty one.
    return selection.entryGroupId ? QStringView(*selection.entryGroupId) : QStringView();
}

[[nodiscard]] inline bool hasEntryGroupId(const Selection &selection)
{
    return selection.entryGroupId.has_value();
}

[[nodiscard]] inline const SelectionList &children(const Selection &selection)
{
    static const SelectionList none;
    return selection.selections ? *selection.selections : none;
}

[[nodiscard]] inline const std::vector<Category> &categories(const Selection &selection)
{
    static const std::vector<Category> none;
    return selection.categories ? *selection.categories : none;
}

[[nodiscard]] inline bool isModel(const Selection &selection)
{
    // A selection with no type is never a model.
    return selection.type && *selection.type == u"model";
}

[[nodiscard]] inline std::vector<const Selection *> pointers(const SelectionList &selections)
{
    std::vector<const Selection *> result;
    result.reserve(selections.size());
    for (const auto &selection : selections)
        result.push_back(selection.get());
    return result;
}

} // namespace kestrine::roster
