/*
 * Turns a DataReconcileReport into sentences for a message bar and can cut the list down to a
 * summary. edited() counts list and limit changes, and changed() also counts a points change when
 * both point values are known.
 */
#include "data_updates/data_reconcile_report.h"

namespace kestrine {

namespace {

// Replaces only the first ": " with the joiner and adds a full stop. With " lost ", "Scout: Rifle"
// becomes "Scout lost Rifle.", and an entry without ": " just gets the stop.
QString sentence(const QString &entry, const QString &joiner)
{
    QString text = entry;
    const qsizetype colon = text.indexOf(QStringLiteral(": "));
    if (colon >= 0)
        text.replace(colon, 2, joiner);
    return text + QLatin1Char('.');
}

} // namespace

bool DataReconcileReport::edited() const
{
    // Points are left out here because the caller fills them after recalculating.
    return !removedUnits.isEmpty() || !removedPicks.isEmpty() || !replacedUnits.isEmpty() || !addedDefaults.isEmpty()
        || limitBefore != limitAfter;
}

bool DataReconcileReport::changed() const
{
    return edited() || (pointsBefore && pointsAfter && *pointsBefore != *pointsAfter);
}

QStringList DataReconcileReport::lines() const
{
    QStringList result;
    for (const QString &name : removedUnits)
        result.append(QStringLiteral("Removed %1, which is no longer available.").arg(name));
    for (const QString &replaced : replacedUnits)
        result.append(replaced + QLatin1Char('.'));
    for (const QString &pick : removedPicks)
        result.append(sentence(pick, QStringLiteral(" lost ")));
    for (const QString &pick : addedDefaults)
        result.append(sentence(pick, QStringLiteral(" now has ")));
    // A limit that was removed, with limitAfter empty, makes edited() true but adds no line.
    if (limitBefore != limitAfter && limitAfter) {
        QString line = QStringLiteral("Points limit is now %1").arg(*limitAfter);
        if (limitBefore)
            line += QStringLiteral(", was %1").arg(*limitBefore);
        result.append(line + QLatin1Char('.'));
    }
    // A points line needs both values known and different.
    if (pointsBefore && pointsAfter && *pointsBefore != *pointsAfter)
        result.append(QStringLiteral("Points are now %1, were %2.").arg(*pointsAfter).arg(*pointsBefore));
    return result;
}

QString DataReconcileReport::summary(int max) const
{
    const QStringList all = lines();
    // With five lines and max 3, the result is the first three followed by " And 2 more changes.".
    if (all.size() <= max)
        return all.join(QLatin1Char(' '));
    const qsizetype rest = all.size() - max;
    return all.mid(0, max).join(QLatin1Char(' '))
        + QStringLiteral(" And %1 more %2.").arg(rest).arg(rest == 1 ? QStringLiteral("change") : QStringLiteral("changes"));
}

} // namespace kestrine
