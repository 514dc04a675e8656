/*
 * Reads a datasheet's detail Json into display pieces: stat rows, weapon rows, composition rows
 * and notes, ability texts, wargear, keywords and linked units. Lookups go through entryOf, mapOf,
 * listOf and textOf, which return shared static empty values for missing or wrongly typed keys, so
 * lookups can be chained without type checks. Text passes through cleanText, which strips tags and
 * trims, or cleanAbilityDescription, which also normalises line breaks. Ability descriptions fall
 * back in steps: the ability's own text, army rules, then rule containers matched by id or by a
 * loosened name. Composition rows are first merged by mergedCompositionRows, then turned into
 * cells and conditions.
 */
#include "reference/datasheet_reading.h"

#include "reference/reference_tables.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kestrine::DatasheetReading {

namespace {

// Compiled once and reused; [^>]* keeps each match inside one tag.
const QRegularExpression &tagPattern()
{
    static const QRegularExpression pattern(QStringLiteral("<[^>]*>"));
    return pattern;
}

// Matches a newline, any whitespace (including more newlines), then a newline, and is used to
// split paragraphs.
const QRegularExpression &blankLinePattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\n\\s*\\n"));
    return pattern;
}

QStringList latin(std::initializer_list<const char *> keys)
{
    QStringList list;
    for (const char *key : keys)
        list.append(QLatin1String(key));
    return list;
}

bool isMap(const Json &value)
{
    return value.is_object();
}

// Returns a reference to a function-local static null for a non-map or a missing key, so the
// reference never dangles and is_null tells absence.
const Json &entryOf(const Json &map, const char *key)
{
    static const Json none;
    if (!map.is_object())
        return none;
    const auto it = map.find(key);
    return it == map.end() ? none : *it;
}

// A value that is not a map reads as a shared empty object.
const Json &mapOf(const Json &map, const char *key)
{
    static const Json empty = Json::object();
    const Json &value = entryOf(map, key);
    return value.is_object() ? value : empty;
}

QString cleanEntry(const Json &map, const char *key)
{
    return cleanText(textOf(map, key));
}

// Stable sort by "displayOrder" (whole part; absent 0).
std::vector<const Json *> byDisplayOrder(std::vector<const Json *> entries)
{
    // Stable, so entries with equal or missing displayOrder keep their input order. Float orders
    // truncate, so 1.7 sorts with 1.
    std::stable_sort(entries.begin(), entries.end(), [](const Json *a, const Json *b) {
        return wholeNumber(entryOf(*a, "displayOrder")) < wholeNumber(entryOf(*b, "displayOrder"));
    });
    return entries;
}

// textContent is preferred; text is read only when cleaned textContent is empty.
QString componentText(const Json &component)
{
    QString text = cleanEntry(component, "textContent");
    if (text.isEmpty())
        text = cleanEntry(component, "text");
    return text;
}

// The key must be present. Without that check a missing key reads as "" and would match an empty
// containerId.
std::vector<const Json *> componentsWhere(const Json &detail, const char *key, const QString &containerId)
{
    std::vector<const Json *> found;
    for (const Json &component : listOf(detail, "ruleContainerComponents")) {
        if (isMap(component) && !entryOf(component, key).is_null() && textOf(component, key) == containerId)
            found.push_back(&component);
    }
    return found;
}

// Empty texts are dropped and the rest joined with single spaces, in list order.
QString joinedTexts(const std::vector<const Json *> &components)
{
    QStringList texts;
    for (const Json *component : components) {
        const QString text = componentText(*component);
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts.join(u' ');
}

// A non-array gives an empty list; items that are lists or maps read as empty and are dropped.
QStringList nonEmptyTexts(const Json &list)
{
    QStringList texts;
    if (!list.is_array())
        return texts;
    for (const Json &item : list) {
        const QString text = textOf(item);
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

// The own list is used whenever it is non-empty, and the title follows the list chosen. Example:
// unitsCanLead is empty and leadersCanLeadThis has two entries, so the title is "Led By" with two
// units. A missing name becomes "Unknown" and a missing id an empty string.
std::optional<LinkedUnits> linked(const Json &detail, const char *own, const QString &ownTitle, const char *other,
                                  const QString &otherTitle)
{
    const Json &first = listOf(detail, own);
    const Json &second = listOf(detail, other);
    const Json &chosen = first.empty() ? second : first;
    if (chosen.empty())
        return std::nullopt;
    LinkedUnits result{first.empty() ? otherTitle : ownTitle, {}};
    for (const Json &entry : chosen) {
        LinkedUnit unit;
        unit.id = textOf(entry, "id");
        unit.name = entryOf(entry, "name").is_null() ? QStringLiteral("Unknown") : textOf(entry, "name");
        result.units.append(unit);
    }
    return result;
}

} // namespace

QString textOf(const Json &value)
{
    // A list or a map where a text belongs reads as absent.
    if (value.is_array() || value.is_object())
        return {};
    // Scalars go through ReferenceTables::textOf; a value it cannot render reads as empty.
    return ReferenceTables::textOf(value).value_or(QString());
}

QString textOf(const Json &map, const char *key)
{
    return textOf(entryOf(map, key));
}

const Json &listOf(const Json &map, const char *key)
{
    static const Json empty = Json::array();
    const Json &value = entryOf(map, key);
    return value.is_array() ? value : empty;
}

// Integers convert directly. Floats truncate toward zero (2.9 to 2, -2.9 to -2), and NaN or
// infinity gives 0. Strings are parsed only when texts is true: "12" gives 12, while "12 pts"
// fails and gives 0. Every other type gives 0.
std::int64_t wholeNumber(const Json &value, bool texts)
{
    if (value.is_number_integer())
        return jsonToInt64(value);
    if (value.is_number_float()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? static_cast<std::int64_t>(std::trunc(number)) : 0;
    }
    if (texts && value.is_string()) {
        bool ok = false;
        const qlonglong parsed = QString::fromStdString(value.get<std::string>()).toLongLong(&ok);
        return ok ? parsed : 0;
    }
    return 0;
}

QString cleanText(const QString &text)
{
    QString clean = text;
    // Tags are removed before trimming, so whitespace left at the ends by removed tags is trimmed
    // too.
    clean.remove(tagPattern());
    return clean.trimmed();
}

QString cleanAbilityDescription(const QString &text)
{
    if (text.isEmpty())
        return {};
    static const QRegularExpression changeTo(QStringLiteral("^[Cc]hange\\s+to\\s*:?\\s*\\n*\\s*"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression manyBreaks(QStringLiteral("\\n{3,}"));
    QString result = text;
    // Literal backslash-n sequences become real newlines first, so the prefix and break patterns
    // below can see them.
    result.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    // Strips a leading "Change to", an optional colon and the newlines after it.
    const QRegularExpressionMatch match = changeTo.match(result);
    if (match.hasMatch())
        result.remove(match.capturedStart(), match.capturedLength());
    // Three or more newlines in a row collapse to one blank line.
    result.replace(manyBreaks, QStringLiteral("\n\n"));
    return cleanText(result);
}

// Statistics ------------------------------------------------------------------------------------

const QList<std::pair<QString, QStringList>> &statKeys()
{
    // Column order here sets the order of statValues: M, T, Sv, W, Ld, OC. Each column's aliases
    // are tried in the order listed.
    static const QList<std::pair<QString, QStringList>> keys{
        {QStringLiteral("M"),
         latin({"movement", "movementValue", "M", "m", "Move", "move", "movement_value"})},
        {QStringLiteral("T"),
         latin({"toughness", "toughnessValue", "T", "t", "Tough", "tough", "toughness_value"})},
        {QStringLiteral("Sv"),
         latin({"save", "saveValue", "SV", "sv", "Save", "save_value", "armourSave", "armourSaveValue"})},
        {QStringLiteral("W"), latin({"wounds", "woundsValue", "W", "w", "Wound", "wound", "wounds_value"})},
        {QStringLiteral("Ld"),
         latin({"leadership", "leadershipValue", "LD", "Ld", "ld", "Leadership", "leadership_value"})},
        {QStringLiteral("OC"),
         latin({"objectiveControl", "objectiveControlValue", "OC", "Obj", "oc", "obj", "ObjectiveControl",
          "objective_control", "objective_control_value"})},
    };
    return keys;
}

// Exact keys are tried first in alias order, then a case-insensitive pass over the map in its own
// iteration order. A non-map, or no usable value, gives "-".
QString statValue(const Json &map, const QStringList &keys)
{
    if (!map.is_object())
        return QStringLiteral("-");
    // A value is unusable when it is null, a list or map, empty, or the literal text "null".
    const auto usable = [](const Json &value) {
        const QString text = textOf(value);
        return !value.is_null() && !text.isEmpty() && text != u"null";
    };
    for (const QString &key : keys) {
        const auto it = map.find(key.toStdString());
        if (it != map.end() && usable(*it))
            return textOf(*it);
    }
    QStringList lowered;
    for (const QString &key : keys)
        lowered.append(key.toLower());
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (lowered.contains(QString::fromStdString(it.key()).toLower()) && usable(it.value()))
            return textOf(it.value());
    }
    return QStringLiteral("-");
}

QStringList statValues(const Json &map)
{
    QStringList values;
    for (const auto &[column, keys] : statKeys())
        values.append(statValue(map, keys));
    return values;
}

namespace {

bool hasStats(const QStringList &values)
{
    // A row has stats when at least one column is not "-".
    return std::any_of(values.begin(), values.end(), [](const QString &value) { return value != u"-"; });
}

} // namespace

QList<StatRow> statRows(const Json &detail)
{
    // The datasheet map is required even though model rows come from "miniatures".
    const Json &datasheet = entryOf(detail, "datasheet");
    if (!datasheet.is_object())
        return {};
    QList<StatRow> rows;
    QList<QString> names;
    for (const Json &model : listOf(detail, "miniatures")) {
        if (!isMap(model))
            continue;
        QStringList values = statValues(model);
        // Models with no stats are skipped, and their names are skipped with them, so names stays
        // aligned with rows.
        if (hasStats(values)) {
            rows.append({QString(), std::move(values)});
            names.append(cleanEntry(model, "name"));
        }
    }
    // Names are attached only when there are several rows, so a single stat line shows unnamed.
    if (rows.size() > 1) {
        for (qsizetype i = 0; i < rows.size(); ++i)
            rows[i].name = names[i];
    }
    // The datasheet's own stats are used only when no model has any.
    if (rows.isEmpty()) {
        QStringList values = statValues(datasheet);
        if (hasStats(values))
            rows.append({QString(), std::move(values)});
    }
    return rows;
}

std::optional<InvulnerableSave> invulnerableSave(const Json &detail)
{
    // Only the first invulnerable save is read.
    const Json &saves = listOf(detail, "invulnerableSaves");
    if (saves.empty())
        return std::nullopt;
    const Json &first = saves.front();
    QString value;
    // The first present key wins even if its text is empty; the save is then dropped by the check
    // below.
    for (const char *key : {"save", "value", "invulnerableSave"}) {
        if (!entryOf(first, key).is_null()) {
            value = textOf(first, key);
            break;
        }
    }
    if (value.isEmpty())
        return std::nullopt;
    InvulnerableSave save{value, std::nullopt};
    const QString rules = textOf(first, "rules");
    if (!rules.isEmpty() && rules != u"null")
        save.rules = cleanText(rules);
    return save;
}

QList<WeaponRow> weaponRows(const Json &detail, bool melee)
{
    QList<WeaponRow> rows;
    for (const Json &weapon : listOf(detail, "weapons")) {
        std::vector<const Json *> kept;
        for (const Json &profile : listOf(weapon, "profiles")) {
            if (!isMap(profile))
                continue;
            const QString range = cleanEntry(profile, "range").toLower();
            const QString type = cleanEntry(profile, "type").toLower();
            // Example: range "24\"" is ranged only. Empty range and type is melee only. Range
            // "12\"" with type "melee" counts as both, so the profile appears in both tables.
            const bool isRanged = (!range.isEmpty() && range != u"melee") || type == u"ranged";
            const bool isMelee = range == u"melee" || (range.isEmpty() && type != u"ranged") || type == u"melee";
            if (melee ? isMelee : isRanged)
                kept.push_back(&profile);
        }
        const QString weaponName = cleanEntry(weapon, "name");
        for (const Json *profile : kept) {
            WeaponRow row;
            const QString profileName = cleanEntry(*profile, "name");
            // The profile name is appended only when this weapon has more than one profile kept
            // for this table.
            row.name = kept.size() > 1 && !profileName.isEmpty() ? weaponName + QStringLiteral(" — ") + profileName
                                                                 : weaponName;
            const QString range = cleanEntry(*profile, "range");
            // An empty range shows as "Melee" in the melee table and "-" in the ranged one.
            row.values.append(range.isEmpty() ? (melee ? QStringLiteral("Melee") : QStringLiteral("-")) : range);
            // After range the columns are attacks, WS or BS, strength, AP and damage, each "-"
            // when empty.
            for (const char *key : {"attacks", melee ? "weaponSkill" : "ballisticSkill", "strength",
                                    "armourPenetration", "damage"}) {
                const QString value = cleanEntry(*profile, key);
                row.values.append(value.isEmpty() ? QStringLiteral("-") : value);
            }
            for (const Json &ability : listOf(*profile, "abilities")) {
                if (!isMap(ability))
                    continue;
                WeaponAbilityChip chip{cleanEntry(ability, "name"), cleanAbilityDescription(textOf(ability, "description"))};
                if (chip.description.isEmpty())
                    chip.description = weaponAbilityDescription(chip.name, textOf(ability, "id"), detail).value_or(QString());
                row.abilities.append(chip);
            }
            rows.append(std::move(row));
        }
    }
    return rows;
}

// Composition and points ------------------------------------------------------------------------

QStringList baseSizeLines(const Json &detail, const Json &unitRow)
{
    const Json &datasheet = mapOf(detail, "datasheet");
    // The datasheet's baseSize is used whenever the key is present, even if it is empty; unitRow
    // is read only when the key is absent or null.
    QString text = entryOf(datasheet, "baseSize").is_null() ? textOf(unitRow, "baseSize") : textOf(datasheet, "baseSize");
    if (text.isEmpty() || text == u"null")
        return {};
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    QStringList lines;
    // Paragraphs are split on blank lines, and each trimmed non-empty paragraph becomes one line.
    for (const QString &part : text.split(blankLinePattern())) {
        const QString line = part.trimmed();
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

QList<CompositionLine> compositionLines(const QString &compositionText)
{
    // Matches a leading heading such as "Squad (5 models)" so it can be removed from the
    // composition.
    static const QRegularExpression heading(QStringLiteral("^[^(]+\\s*\\(\\d+\\s+models?\\)\\s*"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString text = compositionText;
    // The doubled-backslash form is replaced first; replacing the single form first would leave a
    // stray backslash before each newline.
    text.replace(QStringLiteral("\\\\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    text = cleanText(text);
    const QRegularExpressionMatch match = heading.match(text);
    if (match.hasMatch())
        text.remove(match.capturedStart(), match.capturedLength());
    QList<CompositionLine> lines;
    // gap marks that a blank line came before the next line. Blank lines before the first line do
    // not set it.
    bool gap = false;
    for (const QString &raw : text.trimmed().split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) {
            gap = !lines.isEmpty();
            continue;
        }
        // Indentation is read from the untrimmed line, so a leading space or tab marks a nested
        // line.
        lines.append({line, raw.startsWith(u' ') || raw.startsWith(u'\t'), gap});
        gap = false;
    }
    return lines;
}

std::int64_t parsePoints(const Json &value)
{
    // Unlike other numbers here, points also accept numeric text such as "90".
    return wholeNumber(value, true);
}

QList<MergedCompositionRow> mergedCompositionRows(const Json &rows)
{
    std::vector<const Json *> sorted;
    for (const Json &row : rows) {
        if (isMap(row))
            sorted.push_back(&row);
    }
    // Rows are sorted by points ascending; ties keep input order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Json *a, const Json *b) {
        return parsePoints(entryOf(*a, "points")) < parsePoints(entryOf(*b, "points"));
    });
    QList<MergedCompositionRow> merged;
    QStringList keys;
    for (const Json *row : sorted) {
        const Json &miniatures = listOf(*row, "miniatures");
        QStringList modelParts;
        for (const Json &model : miniatures)
            modelParts.append(isMap(model) ? textOf(model, "name") + QStringLiteral(" x") + textOf(model, "count")
                                           : textOf(model));
        // Rows with the same points text and the same model list merge into one. The first row's
        // points value and models are kept.
        const QString key = textOf(*row, "points") + u'|' + modelParts.join(u';');
        const QStringList factions = nonEmptyTexts(entryOf(*row, "requiredFactionKeywords"));
        const QStringList detachments = nonEmptyTexts(entryOf(*row, "requiredDetachments"));
        const QString grouping = textOf(*row, "groupingKeyword");
        const bool unconditional = factions.isEmpty() && detachments.isEmpty() && grouping.isEmpty();
        const qsizetype at = keys.indexOf(key);
        if (at < 0) {
            keys.append(key);
            merged.append({miniatures, entryOf(*row, "points"), factions, detachments, grouping, unconditional});
            continue;
        }
        MergedCompositionRow &target = merged[at];
        // The merged row is unconditional if any of its rows is. Faction keywords and detachments
        // are unioned in first-seen order, and the first non-empty grouping keyword wins.
        target.unconditional = target.unconditional || unconditional;
        for (const QString &faction : factions) {
            if (!target.factionKeywords.contains(faction))
                target.factionKeywords.append(faction);
        }
        for (const QString &detachment : detachments) {
            if (!target.detachments.contains(detachment))
                target.detachments.append(detachment);
        }
        if (target.groupingKeyword.isEmpty())
            target.groupingKeyword = grouping;
    }
    return merged;
}

bool isFactionGated(const QList<MergedCompositionRow> &rows)
{
    // Gated when some conditional row requires a faction keyword.
    return std::any_of(rows.begin(), rows.end(), [](const MergedCompositionRow &row) {
        return !row.unconditional && !row.factionKeywords.isEmpty();
    });
}

QString compositionCondition(const MergedCompositionRow &row, bool factionGated)
{
    if (row.unconditional)
        return {};
    QStringList factions = row.factionKeywords;
    QString grouping = row.groupingKeyword;
    // When a row has both faction keywords and a grouping keyword, both are dropped and only
    // detachments remain in the note.
    if (!factions.isEmpty() && !grouping.isEmpty()) {
        factions.clear();
        grouping.clear();
    }
    QStringList parts;
    if (!factions.isEmpty())
        parts.append(factions.join(QStringLiteral(" or ")) + QStringLiteral(" army"));
    if (!grouping.isEmpty())
        parts.append(factionGated ? QStringLiteral("Other ") + grouping + QStringLiteral(" armies")
                                  : grouping + QStringLiteral(" armies"));
    if (!row.detachments.isEmpty())
        parts.append(row.detachments.join(QStringLiteral(" or ")) + QStringLiteral(" detachment"));
    return parts.join(QStringLiteral(" or "));
}

CompositionCells compositionCells(const MergedCompositionRow &row, bool factionGated)
{
    CompositionCells cells;
    cells.note = compositionCondition(row, factionGated);
    // Null points show as "-".
    cells.points = row.points.is_null() ? QStringLiteral("-") : textOf(row.points);
    // A row with no models gets "-" cells and leaves pointsCentred untouched.
    if (row.miniatures.empty()) {
        cells.names = QStringLiteral("-");
        cells.counts = QStringLiteral("-");
        return cells;
    }
    QStringList names;
    QStringList counts;
    for (const Json &model : row.miniatures) {
        const QString name = cleanText(isMap(model) ? textOf(model, "name") : textOf(model));
        if (!name.isEmpty())
            names.append(name);
        // Counts keep one entry per model, using "-" where count is missing or the model is plain
        // text.
        counts.append(isMap(model) && !entryOf(model, "count").is_null() ? textOf(model, "count") : QStringLiteral("-"));
    }
    cells.names = names.join(u'\n');
    cells.counts = counts.join(u'\n');
    cells.pointsCentred = true;
    return cells;
}

QString ordinal(std::int64_t n)
{
    // Examples: 1 gives 1st, 22 gives 22nd, 13 gives 13th, 112 gives 112th.
    const std::int64_t hundred = n % 100;
    if (hundred == 11 || hundred == 12 || hundred == 13)
        return QString::number(n) + QStringLiteral("th");
    switch (n % 10) {
    case 1:
        return QString::number(n) + QStringLiteral("st");
    case 2:
        return QString::number(n) + QStringLiteral("nd");
    case 3:
        return QString::number(n) + QStringLiteral("rd");
    default:
        return QString::number(n) + QStringLiteral("th");
    }
}

QStringList pointsStepNotes(const Json &detail)
{
    QStringList notes;
    for (const Json &step : listOf(detail, "pointsSteps")) {
        const std::int64_t at = wholeNumber(entryOf(step, "stepAt"));
        const std::int64_t points = wholeNumber(entryOf(step, "stepPoints"));
        // Steps that start at zero or below, or that change nothing, are skipped.
        if (at <= 0 || points == 0)
            continue;
        // Positive costs get a "+". Example: stepAt 3 and stepPoints 10 give "the 3rd and
        // subsequent units ... cost +10 pts."
        const QString cost = points > 0 ? QStringLiteral("+") + QString::number(points) : QString::number(points);
        notes.append(QStringLiteral("Repeated units: the ") + ordinal(at)
                     + QStringLiteral(" and subsequent units of this datasheet each cost ") + cost
                     + QStringLiteral(" pts."));
    }
    return notes;
}

// Abilities -------------------------------------------------------------------------------------

QString ownDescription(const Json &ability)
{
    // Returns the first non-empty cleaned text among description, rule and rules.
    for (const char *key : {"description", "rule", "rules"}) {
        const QString text = cleanAbilityDescription(textOf(ability, key));
        if (!text.isEmpty())
            return text;
    }
    return {};
}

QString factionAbilityDescription(const Json &ability, const QList<ArmyRule> &armyRules)
{
    const QString ruleId = textOf(ability, "armyRuleId");
    // An id match with an empty description stops the id search and falls back to the name.
    if (!ruleId.isEmpty()) {
        for (const ArmyRule &rule : armyRules) {
            if (rule.id == ruleId) {
                if (!rule.description.isEmpty())
                    return rule.description;
                break;
            }
        }
    }
    const QString name = cleanEntry(ability, "name");
    // The first case-insensitive name match is returned as it is, uncleaned and possibly empty.
    for (const ArmyRule &rule : armyRules) {
        if (rule.name.compare(name, Qt::CaseInsensitive) == 0)
            return rule.description;
    }
    return {};
}

QString datasheetAbilityChipDescription(const Json &ability, const QList<ArmyRule> &armyRules, const Json &detail)
{
    const QString type = textOf(ability, "abilityType");
    // Core abilities use their own text first; when that is empty they fall through to the steps
    // below.
    if (type == u"core") {
        const QString own = ownDescription(ability);
        if (!own.isEmpty())
            return own;
    }
    const QString ruleId = textOf(ability, "armyRuleId");
    // Faction abilities with an army rule id use that rule's cleaned description when it has one.
    if (type == u"faction" && !ruleId.isEmpty()) {
        for (const ArmyRule &rule : armyRules) {
            if (rule.id == ruleId) {
                if (!rule.description.isEmpty())
                    return cleanAbilityDescription(rule.description);
                break;
            }
        }
    }
    const std::optional<QString> contained = ruleContainerDescription(cleanEntry(ability, "name"), detail);
    if (contained && !contained->isEmpty())
        return *contained;
    // Own text is the last resort for non-core abilities, and a repeat for core ones.
    return ownDescription(ability);
}

std::optional<QString> ruleContainerDescription(const QString &name, const Json &detail)
{
    if (!detail.is_object())
        return std::nullopt;
    const QString wanted = name.toLower();
    for (const Json &container : listOf(detail, "ruleContainers")) {
        const QString own = cleanEntry(container, "name").toLower();
        // An unnamed container would match every short name.
        if (own.isEmpty())
            continue;
        // Names match when equal, or when one contains the other with at most four extra
        // characters. Example: "deep strikes" matches "deep strike".
        const bool matches = own == wanted || (own.contains(wanted) && own.size() - wanted.size() <= 4)
                             || (wanted.contains(own) && wanted.size() - own.size() <= 4);
        if (!matches)
            continue;
        // Only components tied by ruleContainerId are joined here, in list order. The first
        // container with non-empty text wins.
        const QString text = cleanAbilityDescription(
            joinedTexts(componentsWhere(detail, "ruleContainerId", textOf(container, "id"))));
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

QList<SubAbilityGroup> subAbilityGroups(const Json &detail)
{
    QStringList ids;
    QList<std::vector<const Json *>> members;
    // Sub-abilities are grouped by parent id, in first-seen order; entries without an id are
    // skipped.
    for (const Json &sub : listOf(detail, "subAbilities")) {
        const QString id = textOf(sub, "datasheetAbilityId");
        if (id.isEmpty())
            continue;
        qsizetype at = ids.indexOf(id);
        if (at < 0) {
            ids.append(id);
            members.append(std::vector<const Json *>());
            at = ids.size() - 1;
        }
        members[at].push_back(&sub);
    }
    QList<SubAbilityGroup> groups;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        QString parentName;
        for (const Json &ability : listOf(detail, "datasheetAbilities")) {
            if (!entryOf(ability, "id").is_null() && textOf(ability, "id") == ids[i]) {
                parentName = cleanEntry(ability, "name");
                break;
            }
        }
        // Groups whose parent is missing from datasheetAbilities, or is unnamed, are dropped.
        if (parentName.isEmpty())
            continue;
        SubAbilityGroup group{parentName, {}};
        for (const Json *member : byDisplayOrder(members[i]))
            group.members.append({cleanEntry(*member, "name"), ownDescription(*member)});
        groups.append(std::move(group));
    }
    return groups;
}

bool hasDamagedKeyword(const Json &detail)
{
    // Matches text starting with "damaged", whitespace and a digit, such as "Damaged 1",
    // case-insensitively.
    static const QRegularExpression damaged(QStringLiteral("^damaged\\s+\\d"), QRegularExpression::CaseInsensitiveOption);
    for (const Json &keyword : listOf(detail, "keywords")) {
        if (damaged.match(cleanText(textOf(keyword))).hasMatch())
            return true;
    }
    for (const char *list : {"datasheetAbilities", "factionAbilities"}) {
        for (const Json &ability : listOf(detail, list)) {
            if (damaged.match(cleanEntry(ability, "name")).hasMatch())
                return true;
        }
    }
    return false;
}

QList<AbilityBlock> damagedEntries(const Json &detail)
{
    // When damage is already shown as a keyword or ability, the datasheetDamages entries are not
    // returned again.
    if (hasDamagedKeyword(detail))
        return {};
    std::vector<const Json *> entries;
    for (const Json &entry : listOf(detail, "datasheetDamages"))
        entries.push_back(&entry);
    QList<AbilityBlock> blocks;
    for (const Json *entry : byDisplayOrder(entries))
        blocks.append({cleanEntry(*entry, "name"), cleanAbilityDescription(textOf(*entry, "rules"))});
    return blocks;
}

// Wargear ---------------------------------------------------------------------------------------

QList<AbilityBlock> wargearAbilities(const Json &detail)
{
    QStringList ids;
    QList<Json> entries;
    // One id list covers both item rule texts and profile abilities, so each id yields one block,
    // in first-seen order.
    for (const Json &item : listOf(detail, "otherWargear")) {
        const Json &id = entryOf(item, "id");
        const QString ruleText = cleanEntry(item, "ruleText");
        // An item needs an id and non-empty ruleText to become a block; its profile abilities are
        // still scanned even when it does not.
        if (!id.is_null() && !ruleText.isEmpty() && !ids.contains(textOf(id))) {
            ids.append(textOf(id));
            entries.append(Json{{"id", id}, {"name", cleanEntry(item, "name").toStdString()},
                                {"description", ruleText.toStdString()}});
        }
        for (const Json &profile : listOf(item, "profiles")) {
            for (const Json &ability : listOf(profile, "abilities")) {
                const Json &abilityId = entryOf(ability, "id");
                if (isMap(ability) && !abilityId.is_null() && !ids.contains(textOf(abilityId))) {
                    ids.append(textOf(abilityId));
                    entries.append(ability);
                }
            }
        }
    }
    QList<AbilityBlock> blocks;
    for (const Json &entry : entries) {
        AbilityBlock block{cleanEntry(entry, "name"), cleanAbilityDescription(textOf(entry, "description"))};
        if (block.description.isEmpty())
            block.description = weaponAbilityDescription(block.name, textOf(entry, "id"), detail).value_or(QString());
        blocks.append(block);
    }
    return blocks;
}

std::optional<QString> weaponAbilityDescription(const QString &name, const QString &id, const Json &detail)
{
    if (!detail.is_object())
        return std::nullopt;
    if (!id.isEmpty()) {
        // The first container whose wargearAbilityId equals id is used. Its components, by
        // container id and then by component id, are joined without sorting. If they give no text,
        // the search moves on to the name.
        for (const Json &container : listOf(detail, "ruleContainers")) {
            if (entryOf(container, "wargearAbilityId").is_null() || textOf(container, "wargearAbilityId") != id)
                continue;
            const QString containerId = textOf(container, "id");
            std::vector<const Json *> components = componentsWhere(detail, "ruleContainerId", containerId);
            for (const Json *component : componentsWhere(detail, "ruleContainerComponentId", containerId))
                components.push_back(component);
            const QString text = cleanAbilityDescription(joinedTexts(components));
            if (!text.isEmpty())
                return text;
            break;
        }
    }
    static const QRegularExpression dice(QStringLiteral("\\s+D\\d+$"));
    static const QRegularExpression roll(QStringLiteral("\\s+\\d+\\+?$"));
    static const QRegularExpression number(QStringLiteral("\\s+\\d+$"));
    // Trailing dice, roll and number suffixes are stripped in that order. Example: "Sustained Hits
    // D3" becomes "Sustained Hits"; "Anti-Infantry 4+" becomes "Anti-Infantry", which is then
    // sought as "Anti".
    QString base = name;
    base.remove(dice);
    base.remove(roll);
    base.remove(number);
    base = base.trimmed();
    const QString sought = base.toLower().startsWith(u"anti-") ? QStringLiteral("Anti") : base;
    for (const Json &container : listOf(detail, "ruleContainers")) {
        const QString title = cleanEntry(container, "title");
        const QString own = cleanEntry(container, "name");
        // A container matches when its title or name equals the stripped name or the full name,
        // ignoring case.
        const auto same = [&](const QString &text) {
            return !text.isEmpty()
                   && (text.compare(sought, Qt::CaseInsensitive) == 0 || text.compare(name, Qt::CaseInsensitive) == 0);
        };
        if (!same(title) && !same(own))
            continue;
        const QString containerId = textOf(container, "id");
        std::vector<const Json *> components = componentsWhere(detail, "ruleContainerId", containerId);
        for (const Json *component : componentsWhere(detail, "ruleContainerComponentId", containerId))
            components.push_back(component);
        // Here the components are sorted by displayOrder before joining.
        const QString text = cleanAbilityDescription(joinedTexts(byDisplayOrder(components)));
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

std::optional<WargearOption> wargearOption(const QString &text)
{
    const QString clean = cleanText(text);
    if (clean.isEmpty())
        return std::nullopt;
    const auto linesOf = [](const QString &part) {
        QStringList lines;
        for (const QString &line : part.split(u'\n')) {
            if (!line.trimmed().isEmpty())
                lines.append(line.trimmed());
        }
        return lines;
    };
    WargearOption option;
    const QStringList paragraphs = clean.split(blankLinePattern());
    // With two or more paragraphs, the first paragraph is the head and every non-empty line after
    // it is a choice. Example: "Replace X with one of:\nA\nB" has one paragraph, so the line split
    // below makes the first line the head and A and B the choices.
    if (paragraphs.size() >= 2) {
        option.head = paragraphs.front().trimmed();
        for (qsizetype i = 1; i < paragraphs.size(); ++i)
            option.choices += linesOf(paragraphs[i]);
    } else {
        const QStringList lines = linesOf(clean);
        if (lines.size() >= 2) {
            option.head = lines.front();
            option.choices = lines.mid(1);
        }
    }
    // With no choices, the whole cleaned text is the head.
    if (option.choices.isEmpty())
        option.head = clean;
    return option;
}

QList<std::pair<QString, QString>> wargearCosts(const Json &detail)
{
    QList<std::pair<QString, QString>> costs;
    for (const Json &entry : listOf(detail, "wargearCosts")) {
        const QString name = cleanEntry(entry, "name");
        if (name.isEmpty())
            continue;
        // Example: points 5 gives "  +5 pts"; missing points give "  +0 pts".
        costs.append({name, QStringLiteral("  +") + QString::number(wholeNumber(entryOf(entry, "points")))
                                + QStringLiteral(" pts")});
    }
    return costs;
}

// Keywords and linked units ---------------------------------------------------------------------

KeywordGroups keywordGroups(const Json &detail)
{
    KeywordGroups result;
    const Json &restrictions = mapOf(detail, "keywordModelRestrictions");
    for (const Json &item : listOf(detail, "keywords")) {
        const QString keyword = textOf(item);
        // Keywords listed in keywordModelRestrictions go under the heading given by their value;
        // headings appear in first-seen order. All other keywords stay ungrouped.
        const auto it = restrictions.find(keyword.toStdString());
        if (it == restrictions.end()) {
            result.ungrouped.append(keyword);
            continue;
        }
        const QString heading = textOf(*it);
        auto group = std::find_if(result.groups.begin(), result.groups.end(),
                                  [&](const auto &entry) { return entry.first == heading; });
        if (group == result.groups.end())
            result.groups.append({heading, {keyword}});
        else
            group->second.append(keyword);
    }
    return result;
}

std::optional<LinkedUnits> leaderUnits(const Json &detail)
{
    return linked(detail, "unitsCanLead", QStringLiteral("Leader"), "leadersCanLeadThis", QStringLiteral("Led By"));
}

std::optional<LinkedUnits> supportUnits(const Json &detail)
{
    return linked(detail, "unitsCanSupport", QStringLiteral("Support"), "supportersCanSupportThis",
                  QStringLiteral("Supported By"));
}

// Catalogue unit details ------------------------------------------------------------------------

QString howManyText(const Json &minValue, const Json &maxValue)
{
    // A min or max that is not a number counts as absent. Examples: no max and min 2 gives "Choose
    // at least 2"; min 1 and max 1 gives "Choose one"; no min and max 3 gives "Up to 3"; min 1 and
    // max 3 gives "Choose 1 to 3"; no bounds gives an empty string.
    const std::int64_t min = minValue.is_number() ? wholeNumber(minValue) : 0;
    if (!maxValue.is_number()) {
        if (min <= 0)
            return {};
        return QStringLiteral("Choose at least ") + QString::number(min);
    }
    const std::int64_t max = wholeNumber(maxValue);
    if (min == max)
        return min == 1 ? QStringLiteral("Choose one") : QStringLiteral("Choose ") + QString::number(min);
    if (min == 0)
        return max == 1 ? QStringLiteral("Up to one") : QStringLiteral("Up to ") + QString::number(max);
    return QStringLiteral("Choose ") + QString::number(min) + QStringLiteral(" to ") + QString::number(max);
}

std::optional<QString> optionGroupTitle(const Json &group, const QString &upgradeLabel)
{
    const QString name = textOf(group, "name");
    // The upgrade group itself gets no title; an empty label never suppresses one.
    if (!upgradeLabel.isEmpty() && name == upgradeLabel)
        return std::nullopt;
    const QString howMany = howManyText(entryOf(group, "min"), entryOf(group, "max"));
    const QString title = name.isEmpty() ? QStringLiteral("Options") : name;
    // Example: "Weapons" with min 0 and max 2 gives "Weapons (Up to 2)"; an unnamed group is
    // titled "Options".
    return howMany.isEmpty() ? title : title + QStringLiteral(" (") + howMany + u')';
}

} // namespace kestrine::DatasheetReading
