// The attachment sections of a datasheet map: the units a leader or supporting unit names after
// the header line of its rule, read forwards from the unit's own rules and backwards from every
// other unit's rules, resolved to datasheets of the same army.
#include "reference/reference_datasheet_parts.h"

#include "foundation/logging_service.h"
#include "foundation/pattern.h"
#include "reference/reference_row_text.h"
#include "reference/reference_unit_lists.h"

#include <QRegularExpression>

#include <algorithm>
#include <unordered_map>

namespace kestrine::ReferenceDatasheet {

namespace {

using ReferenceIds::hasIdText;
using ReferenceIds::IdSet;
using ReferenceIds::idText;
using ReferenceRows::cleanCell;
using ReferenceRows::isTrue;
using ReferenceTables::textOf;

const QString kTag = QStringLiteral("[StratagemService] ");

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

QString idSetText(const std::vector<std::string> &ids)
{
    QStringList texts;
    for (const std::string &id : ids)
        texts.append(QString::fromStdString(id));
    return u'{' + texts.join(QStringLiteral(", ")) + u'}';
}

QString truth(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The rule's text with escaped line breaks made real.
QString ruleText(const Json &rule)
{
    QString text = ReferenceRows::cellText(rule, "rules");
    // Replace the doubled escape first. If the single "\n" replacement ran first, a text holding
    // backslash, backslash, n would keep a stray backslash in front of the new line.
    text.replace(QStringLiteral("\\\\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return text;
}

// A line is a list header when it contains either phrase in any case, anywhere in the line, e.g.
// "This model can be attached to the following units:".
bool isListHeader(const QString &line)
{
    const QString lower = line.toLower();
    return lower.contains(QLatin1String("following units")) || lower.contains(QLatin1String("can be attached"));
}

// The lines after the header line of a rule text, trimmed, empty ones dropped.
QStringList listedLines(const QString &text)
{
    QStringList lines;
    bool afterHeader = false;
    for (const QString &raw : text.split(u'\n')) {
        const QString line = trimWhiteSpace(raw);
        if (line.isEmpty())
            continue;
        // Only the first header line switches collection on, so a later header-like line is kept
        // as an entry. A text without any header yields an empty list.
        if (afterHeader)
            lines.append(line);
        else
            afterHeader = isListHeader(line);
    }
    return lines;
}

// Resolves unit names found in rule texts to datasheet rows of the unit's army, and finds which
// datasheets' rules name this unit. It caches candidate positions and lowered names, so one reader
// serves all lookups for one datasheet. It keeps references into the source, which must outlive
// it.
class AttachmentReader
{
public:
    // _names gets one empty slot per datasheet row, so lowerName can index by row position.
    // _unitPublication is empty when the unit row has no publicationId, and then candidates()
    // widens to the whole table.
    explicit AttachmentReader(const DatasheetSource &source)
        : _source(source)
        , _datasheets(source.table("datasheet"))
        , _publications(ReferenceUnitLists::firstRowsById(source.table("publication")))
        , _unitPublication(textOf(source.unit, "publicationId"))
    {
        _names.resize(_datasheets.size());
    }

    // The entries of the units a rule list names, resolved ones first, each sorted by name.
    [[nodiscard]] Json targets(const std::vector<const Json *> &rules)
    {
        // Removes one leading bullet mark (square, dot, hyphen or asterisk) and the spaces after
        // it, e.g. "■ Captain" becomes "Captain".
        thread_local const QRegularExpression bullet = compilePattern(u"^[\u25A0\u2022\\-\\*]\\s*");
        // Each entry is (resolved id or none, display name). Resolved entries dedupe by id and
        // unresolved ones by case-insensitive name, so a unit named in two rules appears once.
        std::vector<std::pair<std::optional<QString>, QString>> entries;
        for (const Json *rule : rules) {
            for (const QString &line : listedLines(ruleText(*rule))) {
                QString stripped = line;
                stripped.remove(bullet);
                const QString name = cleanReferenceText(trimWhiteSpace(stripped));
                if (name.isEmpty())
                    continue;
                const Json *found = resolveName(name);
                if (found) {
                    const QString id = ReferenceRows::cellText(*found, "id");
                    const bool listed = std::any_of(entries.begin(), entries.end(),
                                                    [&](const auto &entry) { return entry.first == id; });
                    if (!listed)
                        entries.emplace_back(id, cleanCell(*found, "name"));
                } else {
                    const QString lower = name.toLower();
                    const bool listed = std::any_of(entries.begin(), entries.end(),
                                                    [&](const auto &entry) { return entry.second.toLower() == lower; });
                    if (!listed)
                        entries.emplace_back(std::nullopt, name);
                }
            }
        }
        // Resolved entries come before unresolved ones, then entries sort by name using QString
        // code-unit order, so upper case sorts before lower case. Ties keep rule order. E.g.
        // (none,"Bob"), ("7","Zed"), ("3","Abe") become Abe, Zed, Bob.
        std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
            if (a.first.has_value() != b.first.has_value())
                return a.first.has_value();
            return a.second < b.second;
        });
        Json list = Json::array();
        for (const auto &[id, name] : entries)
            list.push_back(Json{{"id", id ? Json(id->toStdString()) : Json()}, {"name", name.toStdString()}});
        return list;
    }

    // The owners of the rules that name this unit after their header line, in rule order.
    [[nodiscard]] Json attachersListing(const std::vector<const Json *> &rules, const QString &unitName)
    {
        Json list = Json::array();
        std::vector<std::string> listed;
        for (const Json *rule : rules) {
            const QString text = ruleText(*rule);
            // A cheap check on the whole text before splitting it into lines. The test below then
            // requires the name to appear after the header line. Matching is a case-insensitive
            // substring test, so a longer listed name containing this unit's name also matches.
            if (text.isEmpty() || !text.contains(unitName, Qt::CaseInsensitive))
                continue;
            const QStringList lines = listedLines(text);
            const bool names = std::any_of(lines.begin(), lines.end(),
                                           [&](const QString &line) { return line.contains(unitName, Qt::CaseInsensitive); });
            if (!names)
                continue;
            // A rule is skipped when it has no datasheetId, when its owner is neither a candidate
            // nor acceptable in fallback, or when that owner was already listed from an earlier
            // rule.
            const std::optional<std::string> ownerId = idText(*rule, "datasheetId");
            const Json *owner = ownerId ? ownerOf(*ownerId) : nullptr;
            if (!owner || std::find(listed.begin(), listed.end(), *ownerId) != listed.end())
                continue;
            listed.push_back(*ownerId);
            list.push_back(Json{{"id", *ownerId}, {"name", cleanCell(*owner, "name").toStdString()}});
        }
        return list;
    }

private:
    // Faction keyword ids linked to the datasheet through datasheet_faction_keyword, in link
    // order, with duplicates kept.
    [[nodiscard]] std::vector<std::string> keywordsOf(const Json &datasheet) const
    {
        std::vector<std::string> keywords;
        for (const Json *link : _source.rowsWith("datasheet_faction_keyword", "datasheetId", idText(datasheet, "id"))) {
            if (std::optional<std::string> keyword = idText(*link, "factionKeywordId"))
                keywords.push_back(std::move(*keyword));
        }
        return keywords;
    }

    // The positions of the candidate datasheets in the datasheet table, found on first use.
    const std::vector<std::size_t> &candidates()
    {
        if (_candidates)
            return *_candidates;
        _candidates.emplace();
        if (_datasheets.empty())
            return *_candidates;
        // A row's position is its offset from the first row. This assumes the rows returned by
        // rowsWith point into this same contiguous array.
        const Json *first = &*_datasheets.begin();
        const auto consider = [&](const Json &row) {
            if (isCandidate(row))
                _candidates->push_back(std::size_t(&row - first));
        };
        // With a unit publication, only datasheets indexed under that publication are examined;
        // otherwise every row is. Either way, isCandidate still requires a shared faction keyword.
        if (_unitPublication) {
            for (const Json *row : _source.rowsWith("datasheet", "publicationId", _unitPublication->toStdString()))
                consider(*row);
        } else {
            for (const Json &row : _datasheets)
                consider(row);
        }
        return *_candidates;
    }

    // The datasheet's faction keywords that the unit also has, each listed once. A non-empty
    // result is what ties a datasheet to the unit's army.
    [[nodiscard]] std::vector<std::string> sharedKeywords(const Json &datasheet) const
    {
        std::vector<std::string> shared;
        for (const std::string &keyword : keywordsOf(datasheet)) {
            if (_source.factionKeywordIds.count(keyword)
                && std::find(shared.begin(), shared.end(), keyword) == shared.end())
                shared.push_back(keyword);
        }
        return shared;
    }

    // The normal-search filter: not a combat patrol, the same publication as the unit when the
    // unit has one, and at least one shared faction keyword.
    [[nodiscard]] bool isCandidate(const Json &datasheet) const
    {
        if (isTrue(datasheet, "isCombatPatrol"))
            return false;
        if (_unitPublication && textOf(datasheet, "publicationId") != _unitPublication)
            return false;
        return !sharedKeywords(datasheet).empty();
    }

    // The fallback filter ignores the unit's publication but rejects excluded and box-set
    // publications. A datasheet with no publicationId passes those two checks. A shared faction
    // keyword is still required.
    [[nodiscard]] bool acceptableInFallback(const Json &datasheet) const
    {
        if (isTrue(datasheet, "isCombatPatrol"))
            return false;
        if (const std::optional<std::string> publication = idText(datasheet, "publicationId")) {
            if (ReferenceUnitLists::isExcludedPublication(publication))
                return false;
            const auto found = _publications.find(*publication);
            if (found != _publications.end() && ReferenceUnitLists::isBoxSetPublication(*found->second))
                return false;
        }
        return !sharedKeywords(datasheet).empty();
    }

    // The lower-cased clean name of a datasheet row, cleaned once per build.
    const QString &lowerName(std::size_t index)
    {
        if (!_names[index])
            _names[index] = cleanCell(_datasheets[index], "name").toLower();
        return *_names[index];
    }

    // Two passes, each returning its first match. The first pass searches the candidates; the
    // second searches the whole table with the looser fallback filter. Names compare exactly,
    // case-insensitively, against the cleaned datasheet name. Returns null when neither pass finds
    // one.
    const Json *resolveName(const QString &name)
    {
        const QString lower = name.toLower();
        for (std::size_t index : candidates()) {
            if (lowerName(index) == lower) {
                LoggingService::debug([&] { return kTag + QStringLiteral("Found unit ") + quoted(name) + QStringLiteral(" in normal faction datasheets"); });
                return &_datasheets[index];
            }
        }
        LoggingService::debug([&] { return kTag + QStringLiteral("Unit ") + quoted(name) + QStringLiteral(" not found in normal faction datasheets"); });
        traceFallback(name);
        for (std::size_t index = 0; index < _datasheets.size(); ++index) {
            if (acceptableInFallback(_datasheets[index]) && lowerName(index) == lower) {
                LoggingService::debug([&] { return kTag + QStringLiteral("Found unit ") + quoted(name) + QStringLiteral(" in fallback search"); });
                return &_datasheets[index];
            }
        }
        LoggingService::debug([&] { return kTag + QStringLiteral("Unit ") + quoted(name) + QStringLiteral(" not found in fallback search either"); });
        return nullptr;
    }

    // Builds one multi-line debug message that lists every datasheet with the searched name, with
    // its publication, its keywords and whether it would pass the fallback filter.
    void traceFallback(const QString &name)
    {
        LoggingService::debug([&] {
            const QString unitPublication = _unitPublication.value_or(QStringLiteral("null"));
            const std::vector<std::string> unitKeywords = keywordsOf(_source.unit);
            QStringList lines{
                kTag + QStringLiteral("Attempting fallback search for unit ") + quoted(name)
                    + QStringLiteral(" (searching datasheets sharing any faction keyword)..."),
                kTag + QStringLiteral("Unit faction keyword IDs for fallback: ") + idSetText(unitKeywords),
                kTag + QStringLiteral("Publication ID filter: ") + unitPublication};
            QStringList details;
            int matching = 0;
            const QString lower = name.toLower();
            for (std::size_t index = 0; index < _datasheets.size(); ++index) {
                if (lowerName(index) != lower)
                    continue;
                ++matching;
                const Json &row = _datasheets[index];
                details << kTag + QStringLiteral("  Datasheet ") + quoted(cleanCell(row, "name")) + QStringLiteral(" (ID: ")
                               + textOf(row, "id").value_or(QStringLiteral("null")) + QStringLiteral("):")
                        << kTag + QStringLiteral("    Combat Patrol: ") + truth(isTrue(row, "isCombatPatrol"))
                        << kTag + QStringLiteral("    Publication ID: ")
                               + textOf(row, "publicationId").value_or(QStringLiteral("null")) + QStringLiteral(" (unit: ")
                               + unitPublication + u')'
                        << kTag + QStringLiteral("    Faction keyword IDs: ") + idSetText(keywordsOf(row))
                        << kTag + QStringLiteral("    Shared keywords: ") + idSetText(sharedKeywords(row))
                        << kTag + QStringLiteral("    Would match: ") + truth(acceptableInFallback(row));
            }
            lines << kTag + QStringLiteral("Found %1 datasheets with matching name ").arg(matching) + quoted(name);
            return (lines + details).join(u'\n');
        });
    }

    // Looks the rule owner up by id among the candidates first, then among datasheets with that id
    // that pass the fallback filter.
    [[nodiscard]] const Json *ownerOf(const std::string &id)
    {
        for (std::size_t index : candidates()) {
            if (hasIdText(_datasheets[index], "id", id))
                return &_datasheets[index];
        }
        for (const Json *row : _source.rowsWith("datasheet", "id", id)) {
            if (acceptableInFallback(*row))
                return row;
        }
        return nullptr;
    }

    const DatasheetSource &_source;
    const Json &_datasheets;
    ReferenceUnitLists::RowsById _publications;
    std::optional<QString> _unitPublication;
    // _candidates stays empty until candidates() first runs. _names is filled slot by slot as
    // lowerName is called.
    std::optional<std::vector<std::size_t>> _candidates;
    std::vector<std::optional<QString>> _names;
};

QString ruleName(const Json &rule)
{
    return ReferenceRows::cellText(rule, "name");
}

} // namespace

// Sorts the unit's own rules into leader, support and attachment groups. It then writes the
// forward lists (units this unit's rules name) and the backward lists (datasheets whose Leader or
// Support rules name this unit).
void addAttachmentSections(Json &datasheet, const DatasheetSource &source)
{
    const QString unitName = cleanCell(source.unit, "name");
    std::vector<const Json *> leaderRules;
    std::vector<const Json *> supportRules;
    std::vector<const Json *> attachmentRules;
    // Leader and Support rules of every datasheet, used for the backward lists.
    const Rows &allLeaderRules = source.rowsWith("datasheet_rule", "name", "Leader");
    const Rows &allSupportRules = source.rowsWith("datasheet_rule", "name", "Support");
    for (const Json *rule : source.unitRows("datasheet_rule")) {
        const QString name = ruleName(*rule);
        const bool support = name == u"Support";
        if (name == u"Leader")
            leaderRules.push_back(rule);
        if (support)
            supportRules.push_back(rule);
        const QString rules = ReferenceRows::cellText(*rule, "rules").toLower();
        // A rule counts as an attachment rule when it is named Attached Unit or its lower-cased
        // text mentions attaching. Support rules never count, but a Leader rule whose text matches
        // is counted too.
        if (!support && (name == u"Attached Unit" || rules.contains(QLatin1String("can be attached"))
                         || rules.contains(QLatin1String("attached to"))))
            attachmentRules.push_back(rule);
    }
    AttachmentReader reader(source);
    for (const Json *rule : attachmentRules) {
        LoggingService::debug([rule] {
            return kTag + QStringLiteral("  Attachment rule ")
                   + quoted(textOf(*rule, "name").value_or(QStringLiteral("Unknown"))) + QStringLiteral(": ")
                   + textOf(*rule, "rules").value_or(QStringLiteral("null"));
        });
    }
    // An empty list leaves its key absent rather than storing [].
    const auto store = [&datasheet](const char *key, Json list) {
        if (!list.empty())
            datasheet[key] = std::move(list);
    };
    if (!leaderRules.empty())
        store("unitsCanLead", reader.targets(leaderRules));
    // Backward lists are built whether or not the unit has rules of its own.
    store("leadersCanLeadThis", reader.attachersListing(allLeaderRules, unitName));
    if (!supportRules.empty())
        store("unitsCanSupport", reader.targets(supportRules));
    store("supportersCanSupportThis", reader.attachersListing(allSupportRules, unitName));
    // The attached-unit text is stored only for units without a Leader rule. It takes the first
    // attachment rule in table order and is skipped when that rule's rules cell is empty.
    if (!attachmentRules.empty() && leaderRules.empty()) {
        const Json &rule = *attachmentRules.front();
        if (!ReferenceRows::cellText(rule, "rules").isEmpty()) {
            datasheet["attachedUnitRule"] = cleanReferenceText(ruleText(rule)).toStdString();
            datasheet["attachedUnitRuleName"] =
                textOf(rule, "name").value_or(QStringLiteral("Attached Unit")).toStdString();
        }
    }
}

} // namespace kestrine::ReferenceDatasheet
