/*
 * Reads a unit's legends flag from its kept source row; anything but a boolean true counts as not
 * legends.
 */
#include "rules/reference/reference_records.h"

namespace kestrine {

bool Unit::isLegends() const
{
    if (!data.is_object())
        return false;
    const auto legends = data.find("isLegends");
    return legends != data.end() && legends->is_boolean() && legends->get<bool>();
}

} // namespace kestrine
