#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrine {

// What a repair against a new data version changed, in lines for a message bar.
struct DataReconcileReport
{
    QStringList removedUnits;
    // "<unit>: <pick>".
    QStringList removedPicks;
    // "<old> is now <new>" for units, "<old> is now <new> (<unit>)" for picks.
    QStringList replacedUnits;
    // "<unit>: <pick>".
    QStringList addedDefaults;
    std::optional<int> limitBefore;
    std::optional<int> limitAfter;
    // Filled by the caller once it has recalculated the list.
    std::optional<int> pointsBefore;
    std::optional<int> pointsAfter;
    bool stamped = false;

    [[nodiscard]] bool edited() const;
    [[nodiscard]] bool changed() const;
    [[nodiscard]] QStringList lines() const;
    // At most max lines joined with blanks, then " And <n> more change(s).".
    [[nodiscard]] QString summary(int max = 3) const;
};

} // namespace kestrine
