#pragma once

#include <QString>

namespace kestrine {

// The numeric comparison types of conditions: "lessThan", "equalTo", "notEqualTo", "moreThan",
// "greaterThan", "atLeast" and "atMost".
[[nodiscard]] bool isNumericComparisonType(const QString &type);
// "instanceOf" and "notInstanceOf".
[[nodiscard]] bool isInstanceCheckType(const QString &type);
// The count against the value by a numeric type; false for any other type.
[[nodiscard]] bool compareValues(qint64 count, qint64 value, const QString &type);

} // namespace kestrine
