/*
 * Maps condition type strings onto comparisons between a count and a value; "moreThan" and
 * "greaterThan" are the same test.
 */
#include "rules/engine/comparison.h"

namespace kestrine {

bool isNumericComparisonType(const QString &type)
{
    return type == u"lessThan" || type == u"equalTo" || type == u"notEqualTo"
        || type == u"moreThan" || type == u"greaterThan" || type == u"atLeast"
        || type == u"atMost";
}

bool isInstanceCheckType(const QString &type)
{
    return type == u"instanceOf" || type == u"notInstanceOf";
}

bool compareValues(qint64 count, qint64 value, const QString &type)
{
    if (type == u"lessThan")
        return count < value;
    if (type == u"equalTo")
        return count == value;
    if (type == u"notEqualTo")
        return count != value;
    if (type == u"moreThan" || type == u"greaterThan")
        return count > value;
    if (type == u"atLeast")
        return count >= value;
    if (type == u"atMost")
        return count <= value;
    // Unknown types, the instance checks among them, compare as false, so callers test
    // isInstanceCheckType first.
    return false;
}

} // namespace kestrine
