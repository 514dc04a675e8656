/*
 * Chooses a catalogue for an import in two ways. resolveCatalogueName matches the text's hints
 * against faction catalogues, first by fuzzy name and then by whole-word token overlap.
 * catalogueFieldingDetachments reads raw catalogue files here and hands them to scanFiles on a
 * worker thread. scanFiles picks the owner whose files mention the most parts of the detachment
 * name, then switches to a linked faction catalogue if the unit names favour it. A library file
 * counts for the faction that owns it, and one catalogue can be excluded.
 */
#include "text_import/text_import_11e_service.h"

#include "text_import/detachment_catalogue_scan.h"
#include "text_import/import_name_matcher.h"

#include "gamedata/catalogue_service.h"
#include "rules/engine/rules_host.h"

#include "foundation/errors.h"
#include "foundation/homebrew_names.h"
#include "foundation/logging_service.h"

#include <QHash>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace kestrine {

namespace {

// Library and Unaligned catalogues never become candidates.
bool isFactionCatalogue(const QString &name)
{
    return !name.contains(QStringLiteral("Library")) && !name.contains(QStringLiteral("Unaligned"));
}

// Maps a few lowercased hint spellings to catalogue faction names, after turning the typographic
// apostrophe into a plain one. Unknown hints come back exactly as given, not lowercased.
QString translatedFaction(const QString &hint)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("legiones daemonica"), QStringLiteral("Chaos Daemons")},
        {QStringLiteral("n\u00e9crons"), QStringLiteral("Necrons")},
        {QStringLiteral("empire t'au"), QStringLiteral("T'au Empire")},
        {QStringLiteral("ligas de los votann"), QStringLiteral("Leagues of Votann")},
    };
    QString key = hint.trimmed().toLower();
    key.replace(QChar(0x2019), u'\'');
    return names.value(key, hint);
}

// The same split as factionPartOf but untrimmed; the caller trims.
QString coreName(const QString &name)
{
    const qsizetype dash = name.lastIndexOf(QStringLiteral(" - "));
    return dash >= 0 ? name.mid(dash + 3) : name;
}

// The raw files of the scan, copied for the worker.
struct ScanInput
{
    QString detachment;
    // The searchable pieces of the detachment name, looked for in each file.
    QStringList parts;
    QString excluded;
    QStringList unitNames;
    // Faction catalogue names without homebrew ones; only these can win as the unit-name
    // alternative.
    QSet<QString> factions;
    // Catalogue name, its owner and its raw text, in the host's order.
    std::vector<std::tuple<QString, QString, QString>> files;
};

struct ScanOutcome
{
    std::optional<QString> catalogue;
    QStringList infoLines;
};

// Works only on its copied input and touches no host state; its log lines are returned and written
// by the caller.
ScanOutcome scanFiles(const ScanInput &input)
{
    ScanOutcome outcome;
    QStringList owners;
    QHash<QString, QSet<QString>> found;
    QHash<QString, const QString *> rawByName;
    // Every file is indexed by name, matched or not, so the best owner's own text can be found
    // later. Parts are counted per owner, lowercased, so a part found in several of one owner's
    // files counts once.
    for (const auto &[name, owner, raw] : input.files) {
        rawByName.insert(name, &raw);
        const QStringList matched = DetachmentCatalogueScan::matchedParts(raw, input.parts);
        if (matched.isEmpty())
            continue;
        if (!owners.contains(owner))
            owners << owner;
        for (const QString &part : matched)
            found[owner].insert(part.toLower());
    }
    std::optional<QString> best;
    qsizetype bestCount = 0;
    bool tie = false;
    // A strictly higher count takes the lead, and an equal one marks a tie that only a later
    // higher count clears. Counts 2, 2, 3 pick the third owner; 3, 3 gives no result.
    for (const QString &owner : owners) {
        const qsizetype count = found.value(owner).size();
        if (count > bestCount) {
            best = owner;
            bestCount = count;
            tie = false;
        } else if (count == bestCount) {
            tie = true;
        }
    }
    const QString quotedDetachment = u'"' + input.detachment + u'"';
    if (!best || tie) {
        outcome.infoLines << QStringLiteral("[textImport] detachment rescan for %1: %2 match")
                                 .arg(quotedDetachment, best ? QStringLiteral("ambiguous") : QStringLiteral("no catalogue"));
        return outcome;
    }
    QString result = *best;
    // Found only when a file named like the owner was read. An owner reached only through library
    // files has none, so the unit check is skipped.
    const QString *bestRaw = rawByName.value(*best);
    const std::optional<QString> bestId = bestRaw ? DetachmentCatalogueScan::catalogueIdOf(*bestRaw) : std::nullopt;
    // A faction catalogue that links to the best one's id wins if the union of both catalogues'
    // matched unit names is larger. Example: the best matches 3 names and a linked catalogue adds
    // 2 new ones, so 5 beats 3.
    if (bestRaw && bestId && !input.unitNames.isEmpty()) {
        const QStringList own = DetachmentCatalogueScan::matchedParts(*bestRaw, input.unitNames);
        qsizetype toBeat = own.size();
        std::optional<QString> alternative;
        bool altTie = false;
        for (const auto &[name, owner, raw] : input.files) {
            if (name == *best || !input.factions.contains(name) || !DetachmentCatalogueScan::linksTo(raw, *bestId))
                continue;
            QStringList joined = own;
            for (const QString &unit : DetachmentCatalogueScan::matchedParts(raw, input.unitNames)) {
                if (!joined.contains(unit))
                    joined << unit;
            }
            const qsizetype score = joined.size();
            if (score > toBeat) {
                alternative = name;
                toBeat = score;
                altTie = false;
            } else if (alternative && score == toBeat) {
                altTie = true;
            }
        }
        if (alternative && !altTie) {
            outcome.infoLines << QStringLiteral("[textImport] detachment rescan: %1 outscores %2 on unit names (%3 vs %4)")
                                     .arg(*alternative, *best)
                                     .arg(toBeat)
                                     .arg(own.size());
            result = *alternative;
        }
    }
    outcome.infoLines << QStringLiteral("[textImport] detachment rescan for %1 -> %2").arg(quotedDetachment, result);
    outcome.catalogue = result;
    return outcome;
}

} // namespace

// Lowercases and splits on anything outside a-z and 0-9, so accented letters also split words.
// Pieces shorter than two characters are dropped, so "T'au Empire" gives "au" and "empire".
QStringList TextImport11eService::tokenListOf(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[^a-z0-9]+"));
    QStringList tokens;
    for (const QString &piece : text.toLower().split(separators)) {
        if (piece.size() >= 2)
            tokens << piece;
    }
    return tokens;
}

std::optional<QString> TextImport11eService::resolveCatalogueName(const QStringList &hints,
                                                                  const QStringList &catalogueNames)
{
    QStringList mapped;
    for (const QString &hint : hints)
        mapped << translatedFaction(hint);
    QStringList candidates;
    for (const QString &name : catalogueNames) {
        if (isFactionCatalogue(name))
            candidates << name;
    }
    if (candidates.isEmpty())
        return std::nullopt;
    // First pass: fuzzy-match each hint, last hint first; the first hint with a match decides.
    for (auto hint = mapped.crbegin(); hint != mapped.crend(); ++hint) {
        const auto match = ImportNameMatcher::bestMatch(*hint, candidates, [](const QString &name) { return name; }, 65);
        if (match)
            return match->item;
    }
    // Second pass: a candidate qualifies only if every distinct token of its faction part occurs
    // among the hint's tokens. The most tokens wins, and on equal counts the one whose earliest
    // token comes earliest in the hint wins. For hint "alpha beta gamma", "Alpha Gamma" (2 tokens,
    // at 0) beats "Beta Gamma" (2 tokens, at 1).
    for (auto hint = mapped.crbegin(); hint != mapped.crend(); ++hint) {
        const QStringList hintTokens = tokenListOf(*hint);
        if (hintTokens.isEmpty())
            continue;
        std::optional<QString> best;
        qsizetype bestOverlap = 0;
        qsizetype bestPosition = hintTokens.size();
        for (const QString &candidate : candidates) {
            const QStringList tokens = tokenListOf(coreName(candidate).trimmed());
            const QSet<QString> distinct(tokens.begin(), tokens.end());
            if (distinct.isEmpty()
                || std::any_of(distinct.begin(), distinct.end(), [&](const QString &t) { return !hintTokens.contains(t); }))
                continue;
            qsizetype position = hintTokens.size();
            for (const QString &token : distinct)
                position = std::min(position, hintTokens.indexOf(token));
            const qsizetype overlap = distinct.size();
            if (overlap > bestOverlap || (overlap == bestOverlap && position < bestPosition)) {
                best = candidate;
                bestOverlap = overlap;
                bestPosition = position;
            }
        }
        if (best)
            return best;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> TextImport11eService::catalogueFieldingDetachments(RulesHost &host,
                                                                                       QString detachment,
                                                                                       QString excluded,
                                                                                       QStringList unitNames)
{
    ScanInput input;
    input.detachment = detachment;
    input.parts = DetachmentCatalogueScan::partsOf(detachment);
    // A detachment name without searchable parts ends the scan at once.
    if (input.parts.isEmpty())
        co_return std::nullopt;
    input.excluded = excluded;
    input.unitNames = unitNames;
    const QStringList names = host.catalogueNameList();
    for (const QString &name : names) {
        if (isFactionCatalogue(name) && !isHomebrewCatalogueName(name))
            input.factions.insert(name);
    }
    // Unaligned and homebrew-suffixed files are skipped. A library file is read for the faction
    // that owns it, and is dropped when it has no owner or its owner is the excluded catalogue.
    for (const QString &name : names) {
        if (name.contains(QStringLiteral("Unaligned")) || name.endsWith(QStringLiteral(" [Homebrew]")))
            continue;
        const std::optional<QString> owner =
            name.contains(QStringLiteral("Library")) ? DetachmentCatalogueScan::libraryOwnerOf(name, input.factions)
                                                     : std::optional<QString>(name);
        if (!owner || *owner == excluded)
            continue;
        // A read error skips only that file, and a file that reads as nothing is left out.
        std::optional<QString> raw;
        try {
            std::optional<QString> read = co_await host.catalogueService().readCatalogueRaw(name);
            raw = std::move(read);
        } catch (const std::exception &error) {
            LoggingService::warning(QStringLiteral("[textImport] detachment rescan failed to read %1: %2")
                                        .arg(name, errorText(error)));
            continue;
        }
        if (raw)
            input.files.emplace_back(name, *owner, std::move(*raw));
    }
    // The input moves to the worker thread, and the coroutine resumes once the scan has finished.
    QFuture<ScanOutcome> scan = QtConcurrent::run(scanFiles, std::move(input));
    const ScanOutcome outcome = co_await scan;
    for (const QString &line : outcome.infoLines)
        LoggingService::info(line);
    std::optional<QString> catalogue = outcome.catalogue;
    co_return catalogue;
}

} // namespace kestrine
