/*
 * Matches a roster unit's name or a detachment name against the reference data of the active
 * edition's provider. findMatchingUnit builds an ordered list of candidate factions from the
 * catalogue name and the library names. It then tries exact names per faction, partial names,
 * exact names in the edition's remaining factions, the best earlier partial, and last partial
 * names in the remaining factions; a catalogue provider is first asked by entry id. exactMatch and
 * partialMatch compare texts with the faction and a "[legends]" tag removed and normalised by
 * normalizeForMatching, preferring units whose legends flag agrees with the tag.
 */
#include "reference/reference_matching.h"

#include "app/app_services.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/pattern.h"
#include "foundation/services.h"
#include "reference/catalogue_reference_provider.h"
#include "reference/edition_reference_source.h"
#include "reference/reference_match_text.h"
#include "reference/reference_text_normalizer.h"

#include <QRegularExpression>

#include <array>
#include <cstdlib>
#include <utility>

namespace kestrine {

namespace {

const QString kTag = QStringLiteral("[ReferenceService] ");
// The separator between the levels of a catalogue or library name. Only this exact spaced form
// splits, so "Imperium-Space Wolves" stays one faction.
const QString kSeparator = QStringLiteral(" - ");

// Built once on first use. It matches "[legends]" in any case together with any white space before
// it, so removing it leaves no trailing blank.
const QRegularExpression &legendsTag()
{
    static const QRegularExpression tag =
        compilePattern(translatePattern(uR"(\s*\[legends\])"), QRegularExpression::CaseInsensitiveOption);
    return tag;
}

// Only these two exact spellings count. A padded word is not a library word, so callers trim
// first.
bool isLibraryWord(const QString &text)
{
    return text == u"Library" || text == u"library";
}

// The provider of the active edition, after the reference tab was told to follow it again.
std::shared_ptr<ReferenceDataProvider> activeProvider()
{
    if (auto *selection = Services::tryFind<ReferenceGameSelection>())
        selection->clear();
    // Resolved anew on each call, after the selection is cleared; nothing in this file keeps the
    // provider.
    return ReferenceSourceResolver::forActiveEdition().provider();
}

// The tag is removed before the faction is stripped, so the faction can still be found at the end.
// Example: "Wolf Guard Space Wolves [Legends]" with faction "Space Wolves" gives "Wolf Guard Space
// Wolves", then "Wolf Guard", then "wolf guard".
QString matchTarget(const QString &name, const QString &faction)
{
    QString plain = name;
    plain.remove(legendsTag());
    return ReferenceService::normalizeForMatching(ReferenceService::stripFactionFromUnitName(plain, faction));
}

// Read from the raw name, because matchTarget has already dropped the tag.
bool wantsLegends(const QString &name)
{
    return legendsTag().match(name).hasMatch();
}

// The reference side gets the same stripping and normalising but no tag removal, so both sides
// compare in one form.
QString candidateText(const Unit &unit, const QString &faction)
{
    return ReferenceService::normalizeForMatching(ReferenceService::stripFactionFromUnitName(unit.name, faction));
}

QCoro::Task<QList<Unit>> unitsOf(QString faction)
{
    // A local holds the provider, so it stays alive across the suspension below.
    const std::shared_ptr<ReferenceDataProvider> provider = activeProvider();
    QList<Unit> units = co_await provider->getUnitsByFaction(faction, true);
    co_return units;
}

// Returns the first unit whose text equals the target and whose legends flag agrees with the tag;
// failing that, the first equal unit of either kind. Example: an untagged "Terminators" against a
// legends Terminators and then a plain one keeps the first as fallback and returns the second at
// once.
QCoro::Task<std::optional<Unit>> exactMatch(QString name, QString faction)
{
    std::optional<Unit> match;
    try {
        const QList<Unit> units = co_await unitsOf(faction);
        if (units.isEmpty())
            co_return match;
        const QString target = matchTarget(name, faction);
        const bool legends = wantsLegends(name);
        for (const Unit &unit : units) {
            if (candidateText(unit, faction) != target)
                continue;
            if (unit.isLegends() == legends) {
                match = unit;
                co_return match;
            }
            if (!match)
                match = unit;
        }
    } catch (const std::exception &error) {
        // A failure is logged and treated as no match, so findMatchingUnit moves on to its next
        // faction.
        LoggingService::error(kTag + QStringLiteral("Error in exact match lookup: ") + errorText(error));
        // Drops a fallback kept before the error.
        match.reset();
    }
    co_return match;
}

// The partial match and the length of its candidate text.
struct Partial
{
    Unit unit;
    // The size of the unit's candidate text. findMatchingUnit compares it with the target's size
    // to tell a full-length partial match from a shorter one.
    qsizetype length = 0;
};

// Keeps the candidate that contains the target, or is contained in it, with the smallest size
// difference. Ties go to the first seen, unless a later one agrees with the legends tag and the
// kept one does not. Example: target "wolf guard" (10) against "wolf guard terminators" (22,
// difference 12) and "wolf guard battle leader" (24, difference 14) keeps the first.
QCoro::Task<std::optional<Partial>> partialMatch(QString name, QString faction)
{
    std::optional<Partial> best;
    try {
        const QList<Unit> units = co_await unitsOf(faction);
        if (units.isEmpty())
            co_return best;
        const QString target = matchTarget(name, faction);
        // An empty target would be contained in every candidate, so it matches nothing instead.
        if (target.isEmpty())
            co_return best;
        const bool legends = wantsLegends(name);
        // -1 means nothing is kept yet. The short-circuit on it means best is only dereferenced
        // once a unit has been kept.
        qsizetype bestDifference = -1;
        for (const Unit &unit : units) {
            const QString candidate = candidateText(unit, faction);
            if (candidate.isEmpty() || !(candidate.contains(target) || target.contains(candidate)))
                continue;
            const qsizetype difference = std::abs(candidate.size() - target.size());
            const bool better = bestDifference == -1 || difference < bestDifference
                                || (difference == bestDifference && unit.isLegends() == legends
                                    && best->unit.isLegends() != legends);
            if (better) {
                best = Partial{unit, candidate.size()};
                bestDifference = difference;
            }
        }
    } catch (const std::exception &error) {
        LoggingService::error(kTag + QStringLiteral("Error in partial match lookup: ") + errorText(error));
        best.reset();
    }
    co_return best;
}

// Each name keeps its first position, so the catalogue's own factions stay ahead of library
// factions that repeat them.
void appendOnce(QStringList &list, const QStringList &names)
{
    for (const QString &name : names) {
        if (!list.contains(name))
            list.append(name);
    }
}

// Returns the first name whose form under the given normaliser equals wanted; the empty text
// stands for none.
QString firstWithNormalised(const QStringList &names, const QString &wanted, QString (*normalise)(const std::optional<QString> &))
{
    for (const QString &name : names) {
        if (normalise(name) == wanted)
            return name;
    }
    return {};
}

} // namespace

// Folds, trims, then swaps British spellings for American ones anywhere in the text, inside longer
// words too. Example: "Armoured Sentinels" becomes "armoured sentinels", then "armored sentinels".
QString ReferenceService::normalizeForMatching(const QString &text)
{
    static const std::array<std::pair<QString, QString>, 7> spellings{{
        {QStringLiteral("armour"), QStringLiteral("armor")},
        {QStringLiteral("colour"), QStringLiteral("color")},
        {QStringLiteral("honour"), QStringLiteral("honor")},
        {QStringLiteral("defence"), QStringLiteral("defense")},
        {QStringLiteral("centre"), QStringLiteral("center")},
        {QStringLiteral("sabre"), QStringLiteral("saber")},
        {QStringLiteral("vapour"), QStringLiteral("vapor")},
    }};
    QString normalised = foldForMatching(text).trimmed();
    for (const auto &[british, american] : spellings) {
        // The replace is case-sensitive but runs on folded, lower-case text, so the table entries
        // must stay lower case.
        if (normalised.contains(british))
            normalised.replace(british, american);
    }
    return normalised;
}

// Compares in lower case but cuts by the faction's length. It strips at most one leading and one
// trailing occurrence, each with one dash beside it. Example: "Space Wolves - Wolf Guard" with
// "space wolves" gives "- Wolf Guard", then "Wolf Guard". An empty faction only trims the name.
QString ReferenceService::stripFactionFromUnitName(const QString &name, const QString &faction)
{
    QString result = name;
    const QString lowerFaction = faction.toLower();
    if (result.toLower().startsWith(lowerFaction)) {
        result = result.mid(faction.size()).trimmed();
        if (result.startsWith(u'-'))
            result = result.mid(1).trimmed();
    }
    // The suffix check runs on the text already shortened at the front.
    if (result.toLower().endsWith(lowerFaction)) {
        result = result.left(result.size() - faction.size()).trimmed();
        if (result.endsWith(u'-'))
            result = result.left(result.size() - 1).trimmed();
    }
    return result;
}

// Without the spaced separator, the whole trimmed name is the one faction unless it is the library
// word. With it, the parts come last first, so the most specific faction leads; empty parts and
// library parts are dropped.
QStringList ReferenceService::extractCatalogFactions(const QString &catalogueName)
{
    if (!catalogueName.contains(kSeparator)) {
        const QString trimmed = catalogueName.trimmed();
        return isLibraryWord(trimmed) ? QStringList() : QStringList{trimmed};
    }
    QStringList factions;
    const QStringList parts = catalogueName.split(kSeparator);
    for (auto part = parts.crbegin(); part != parts.crend(); ++part) {
        const QString trimmed = part->trimmed();
        if (!trimmed.isEmpty() && !isLibraryWord(trimmed))
            factions.append(trimmed);
    }
    return factions;
}

// Each name is split like a catalogue name, most specific part first. Example: "Imperium - Space
// Wolves Library" gives Space Wolves, then Imperium. Duplicates across names are kept;
// findMatchingUnit removes them.
QStringList ReferenceService::extractLibraryFactions(const QStringList &libraryNames)
{
    QStringList factions;
    const auto add = [&factions](const QString &part) {
        QString trimmed = part.trimmed();
        if (trimmed.isEmpty() || isLibraryWord(trimmed))
            return;
        // Cuts the seven letters of "library" in any case, then the blanks before them.
        if (trimmed.toLower().endsWith(u"library"))
            trimmed = trimmed.left(trimmed.size() - 7).trimmed();
        // A part such as "LIBRARY" passes isLibraryWord but is cut to empty, and is dropped here.
        if (!trimmed.isEmpty())
            factions.append(trimmed);
    };
    for (const QString &name : libraryNames) {
        if (name.isEmpty())
            continue;
        if (!name.contains(kSeparator)) {
            add(name);
            continue;
        }
        const QStringList parts = name.split(kSeparator);
        for (auto part = parts.crbegin(); part != parts.crend(); ++part)
            add(*part);
    }
    return factions;
}

QCoro::Task<std::optional<Unit>> ReferenceService::findMatchingUnit(QString unitName, QString catalogueName,
                                                                    QString entryId, QStringList libraryNames)
{
    std::optional<Unit> match;
    const std::shared_ptr<ReferenceDataProvider> provider = activeProvider();
    // Only a catalogue-derived provider can answer by entry id, and a miss falls through to name
    // matching. Errors here are not caught in this method.
    if (auto catalogue = std::dynamic_pointer_cast<CatalogueReferenceProvider>(provider); catalogue && !entryId.isEmpty()) {
        match = co_await catalogue->getUnitById(entryId, catalogueName);
        if (match)
            co_return match;
    }
    // Kept apart from candidates because a full-length partial match in one of the catalogue's own
    // factions wins at once.
    const QStringList own = extractCatalogFactions(catalogueName);
    QStringList candidates;
    appendOnce(candidates, own);
    appendOnce(candidates, extractLibraryFactions(libraryNames));
    for (const QString &faction : std::as_const(candidates)) {
        match = co_await exactMatch(unitName, faction);
        if (match)
            co_return match;
    }
    // These hold the first full-length partial match from a library faction and the first shorter
    // one from any candidate faction. Neither is returned before the exact search of the remaining
    // factions.
    std::optional<Unit> fullLength;
    std::optional<Unit> shorter;
    for (const QString &faction : std::as_const(candidates)) {
        std::optional<Partial> partial = co_await partialMatch(unitName, faction);
        if (!partial)
            continue;
        // A candidate at least as long as the target must contain it. Example: target "wolf guard"
        // (10) is full-length against "wolf guard terminators" (22) but shorter against "wolf"
        // (4).
        if (partial->length >= matchTarget(unitName, faction).size()) {
            if (own.contains(faction)) {
                match = std::move(partial->unit);
                co_return match;
            }
            if (!fullLength)
                fullLength = std::move(partial->unit);
        } else if (!shorter) {
            shorter = std::move(partial->unit);
        }
    }
    // The edition's factions are fetched only after the candidate searches fail, with the
    // selection cleared again.
    const std::shared_ptr<ReferenceDataProvider> listing = activeProvider();
    const QStringList all = co_await listing->getAllFactions();
    QStringList remaining;
    for (const QString &faction : all) {
        if (!candidates.contains(faction))
            remaining.append(faction);
    }
    for (const QString &faction : std::as_const(remaining)) {
        match = co_await exactMatch(unitName, faction);
        if (match)
            co_return match;
    }
    // A full-length match beats a shorter one, and both beat partial matches in factions the
    // roster does not name.
    if (fullLength || shorter) {
        match = fullLength ? fullLength : shorter;
        co_return match;
    }
    // The first remaining faction with any partial match wins, without comparing it with later
    // factions.
    for (const QString &faction : std::as_const(remaining)) {
        std::optional<Partial> partial = co_await partialMatch(unitName, faction);
        if (partial) {
            match = std::move(partial->unit);
            co_return match;
        }
    }
    co_return match;
}

// Makes three passes over the provider's detachment names: equal normalizeForMatching text, then
// equal normalizeDetachmentName key, then equal normalizeDetachmentNameIgnoringCommas key. Each
// pass returns the first name in provider order.
QCoro::Task<std::optional<QString>> ReferenceService::findMatchingDetachmentName(QString detachmentName)
{
    std::optional<QString> match;
    try {
        const std::shared_ptr<ReferenceDataProvider> provider = activeProvider();
        const QStringList names = co_await provider->getAllDetachments();
        const QString wanted = normalizeForMatching(detachmentName);
        // An empty wanted text ends the whole search, the later passes included.
        if (wanted.isEmpty())
            co_return match;
        for (const QString &name : names) {
            if (normalizeForMatching(name) == wanted) {
                match = name;
                co_return match;
            }
        }
        for (QString (*normalise)(const std::optional<QString> &) :
             {&normalizeDetachmentName, &normalizeDetachmentNameIgnoringCommas}) {
            const QString key = normalise(detachmentName);
            // An empty key skips only its own pass.
            if (key.isEmpty())
                continue;
            const QString found = firstWithNormalised(names, key, normalise);
            if (!found.isEmpty()) {
                match = found;
                co_return match;
            }
        }
    } catch (const std::exception &error) {
        LoggingService::error(kTag + QStringLiteral("Error matching detachment: ") + errorText(error));
        match.reset();
    }
    co_return match;
}

} // namespace kestrine
