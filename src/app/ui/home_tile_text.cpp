/*
 * Builds the texts of a saved army list tile: an edition abbreviation, a faction line joined with
 * " - ", points, the faction a folder groups by, and a suggested name for a duplicate. factionLine
 * relies on editionAbbrev, whose "11e" result switches how detachments and disposition are shown.
 */
#include "app/ui/home_tile_text.h"

#include "gamedata/army_list_sort.h"
#include "gamedata/edition.h"
#include "gamedata/game_profile.h"

#include <QRegularExpression>

namespace kestrine::HomeTileText {

namespace {

bool present(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

QString nextName(const QString &name)
{
    // Compiled once; it captures the trailing digits, so "Army 3" becomes "Army 4", "List9"
    // becomes "List10" and "Army" becomes "Army 2".
    static const QRegularExpression finalDigits(QStringLiteral("(\\d+)$"));
    const QRegularExpressionMatch match = finalDigits.match(name);
    if (!match.hasMatch())
        return name + QStringLiteral(" 2");
    const QString digits = match.captured(1);
    // Digits are parsed as a number, so leading zeros drop: "A 007" becomes "A 8".
    return name.left(name.size() - digits.size()) + QString::number(digits.toLongLong() + 1);
}

} // namespace

QString editionAbbrev(const ArmyListMetadata &row)
{
    // Order: a known edition's code, then "11th" before "10th" in the system name, then the game
    // profile's short name, which is blanked for wh40k.
    const Edition edition = EditionUtils::editionFor(row.gameSystemId);
    if (!edition.isUnknown)
        return edition.shortCode;
    if (row.gameSystemName.contains(QStringLiteral("11th")))
        return QStringLiteral("11e");
    if (row.gameSystemName.contains(QStringLiteral("10th")))
        return QStringLiteral("10e");
    if (row.gameSystemId.isEmpty())
        return {};
    const GameProfile profile = GameProfiles::forSystemId(row.gameSystemId);
    return profile.gameKey != u"wh40k" ? profile.shortName : QString();
}

QString factionLine(const ArmyListMetadata &row, bool showDetachmentsOn11e)
{
    QStringList pieces{ArmyListSort::simplifiedFaction(row.catalogue)};
    // The plural field wins when non-empty; otherwise the single detachment is used.
    const std::optional<QString> detachments = present(row.detachments) ? row.detachments : row.detachment;
    const QString edition = editionAbbrev(row);
    // On 11e with the flag both detachments and disposition are shown; without it disposition is
    // preferred and detachments appear only when it is missing.
    if (edition == u"11e") {
        if (showDetachmentsOn11e) {
            if (present(detachments))
                pieces << *detachments;
            if (present(row.disposition))
                pieces << *row.disposition;
        } else if (present(row.disposition)) {
            pieces << *row.disposition;
        } else if (present(detachments)) {
            pieces << *detachments;
        }
    } else if (present(detachments)) {
        pieces << *detachments;
    }
    if (!edition.isEmpty())
        pieces << edition;
    const qsizetype underscore = row.gameSystemId.indexOf(QLatin1Char('_'));
    // The branch is everything after the first underscore, so "abc_beta" gives "beta"; "main" or
    // no branch falls through to the KS check.
    const QString branch = underscore < 0 ? QString() : row.gameSystemId.mid(underscore + 1);
    if (!branch.isEmpty() && branch != u"main")
        pieces << branch;
    else if (row.gameSystemName.contains(QStringLiteral("KS")))
        pieces << QStringLiteral("KS");
    if (row.forceName && row.forceName->contains(QStringLiteral("Crusade")))
        pieces << QStringLiteral("Crusade");
    return pieces.join(QStringLiteral(" - "));
}

QString suggestDuplicateName(const QString &name, const QStringList &existingNames)
{
    QString suggestion = nextName(name);
    // Each step raises the trailing number and the list is finite, so the loop ends.
    while (existingNames.contains(suggestion))
        suggestion = nextName(suggestion);
    return suggestion;
}

QString pointsText(const ArmyListMetadata &row)
{
    return QString::number(row.points) + QStringLiteral(" pts");
}

QString factionGroup(const QString &catalogue)
{
    const QStringList pieces = catalogue.split(QStringLiteral(" - "));
    // "A - B - C" gives "B"; a catalogue without the separator is returned whole.
    return pieces.size() > 1 ? pieces.at(1) : catalogue;
}

} // namespace kestrine::HomeTileText
