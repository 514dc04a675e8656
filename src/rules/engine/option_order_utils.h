#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace kestrine {

// The items whose name (leading white space ignored) does not begin with a digit, then those
// that do; each group keeps its order.
template <typename T>
[[nodiscard]] std::vector<T> digitLeadingNamesLast(const std::vector<T> &items,
                                                   const std::function<QString(const T &)> &nameOf)
{
    const auto startsWithDigit = [](const QString &name) {
        for (const QChar c : name) {
            if (c.isSpace())
                continue;
            return c >= u'0' && c <= u'9';
        }
        return false;
    };
    std::vector<T> front;
    std::vector<T> back;
    for (const T &item : items)
        (startsWithDigit(nameOf(item)) ? back : front).push_back(item);
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

// Larger values first, then names without regard to case, then names as they are.
[[nodiscard]] int compareDetachmentOptions(const QString &nameA, double valueA, const QString &nameB,
                                           double valueB);

} // namespace kestrine
