/*
 * Orders and filters army-list metadata rows. `compare` ranks two rows by one named field through
 * `compareKeys` and flips the sign for descending order. `matchesQuery` tests a query against the
 * name, the simplified faction and the detachments. `simplifiedFaction` feeds both the faction
 * sort key and the search.
 */
#include "gamedata/army_list_sort.h"

namespace kestrine {

namespace {

int sign(int value)
{
    // Maps any int to -1, 0 or 1, so every key yields only these values and negating one for
    // descending order is always defined.
    return (value > 0) - (value < 0);
}

int compareText(const QString &a, const QString &b)
{
    // Both sides are lower-cased before comparing, so "Alpha" and "ALPHA" tie.
    return sign(a.toLower().compare(b.toLower()));
}

int compareKeys(const ArmyListMetadata &a, const ArmyListMetadata &b, const QString &field)
{
    if (field == u"detachment")
        return compareText(a.detachment.value_or(QString()), b.detachment.value_or(QString()));
    if (field == u"faction")
        return compareText(ArmyListSort::simplifiedFaction(a.catalogue),
                           ArmyListSort::simplifiedFaction(b.catalogue));
    if (field == u"force")
        return compareText(a.forceName.value_or(QString()), b.forceName.value_or(QString()));
    if (field == u"gameSystem")
        return compareText(a.gameSystemName, b.gameSystemName);
    if (field == u"points")
        return (a.points > b.points) - (a.points < b.points);
    if (field == u"lastModified") {
        // Rows without a date sort before every dated row when ascending; two undated rows tie.
        if (!a.lastModified && !b.lastModified)
            return 0;
        if (!a.lastModified)
            return -1;
        if (!b.lastModified)
            return 1;
        const auto order = a.lastModified->sinceEpoch() <=> b.lastModified->sinceEpoch();
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    // Any other field name, including an empty one, sorts by name.
    return compareText(a.name, b.name);
}

} // namespace

int ArmyListSort::compare(const ArmyListMetadata &a, const ArmyListMetadata &b, bool ascending,
                          const QString &sortField)
{
    const int key = compareKeys(a, b, sortField);
    if (key != 0)
        return ascending ? key : -key;
    return compareText(a.name, b.name);
}

bool ArmyListSort::matchesQuery(const ArmyListMetadata &row, const QString &query)
{
    if (query.isEmpty())
        return true;
    // The detachments text takes precedence over the single detachment; with neither, only the
    // name and faction can match.
    const QString detachments = row.detachments.value_or(row.detachment.value_or(QString()));
    return row.name.toLower().contains(query) ||
           simplifiedFaction(row.catalogue).toLower().contains(query) ||
           detachments.toLower().contains(query);
}

QString ArmyListSort::simplifiedFaction(const QString &catalogueName)
{
    const QString separator = QStringLiteral(" - ");
    if (!catalogueName.contains(separator))
        return catalogueName;
    // `split` returns the pieces between separators and index 1 is the second piece, so "A - B"
    // gives "B" and "A - B - C" also gives "B".
    return catalogueName.split(separator).at(1);
}

} // namespace kestrine
