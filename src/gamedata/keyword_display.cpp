/*
 * Builds the keyword lists shown for a set of units and finds rule text for a keyword. group
 * gathers each unit's category names through collect and walk, plus unit profile keywords and
 * those of non-model descendants when includeNested, while keeping per-model sets apart. Keywords
 * every unit has become the shared list, and the rest are grouped under unit and model names in
 * first-seen order. describe matches a keyword to rule names after folding case, hyphens and
 * whitespace, and split and markValue handle comma-separated characteristic values.
 */
#include "gamedata/keyword_display.h"

#include "foundation/pattern.h"

#include <QHash>
#include <QSet>

#include <algorithm>


namespace kestrine {

namespace {

// An ordered set of keywords.
struct KeywordSet
{
    // items keeps insertion order for display; seen drops duplicates and answers contains without
    // scanning the list.
    QStringList items;
    QSet<QString> seen;

    void add(const QString &keyword)
    {
        if (!seen.contains(keyword)) {
            seen.insert(keyword);
            items.append(keyword);
        }
    }
    [[nodiscard]] bool contains(const QString &keyword) const { return seen.contains(keyword); }
};

struct UnitKeywords
{
    QString name;
    KeywordSet own;
    // Records the order models were first met, since the QHash below has no order.
    QStringList modelNames;
    QHash<QString, KeywordSet> models;
};

// Category names are always taken, except empty names, "Configuration", "Order of Battle" and
// hidden categories. Profile keywords are added only when includeNested, and only from profiles
// whose type name contains "unit" in any case, e.g. "Unit"; their "Keywords" value is split on
// commas.
void collect(const Selection &selection, KeywordSet &into, bool includeNested)
{
    const QString type = selection.type.value_or(QString());
    if (selection.categories) {
        for (const Category &category : *selection.categories) {
            if (category.name.isEmpty() || category.name == QStringLiteral("Configuration")
                || category.name == QStringLiteral("Order of Battle")
                || KeywordDisplay::isHiddenCategory(category.name, type))
                continue;
            into.add(category.name);
        }
    }
    if (!includeNested || !selection.profiles)
        return;
    for (const ProfilePtr &profile : *selection.profiles) {
        if (!profile->typeName.toLower().contains(QStringLiteral("unit")))
            continue;
        for (const Characteristic &characteristic : profile->characteristics) {
            if (characteristic.name != QStringLiteral("Keywords"))
                continue;
            for (const QString &token : KeywordDisplay::split(characteristic.value))
                into.add(token);
        }
    }
}

// Model children at any depth collect into a set keyed by model name, so two models with the same
// name share one set, and keywords below a model go to that set. Other children add to current
// only when includeNested but are always descended into, so models under upgrades are still found.
void walk(const Selection &selection, KeywordSet &current, UnitKeywords &unit, bool includeNested)
{
    if (!selection.selections)
        return;
    for (const SelectionPtr &child : *selection.selections) {
        if (child->type == QStringLiteral("model")) {
            if (!unit.models.contains(child->name))
                unit.modelNames.append(child->name);
            KeywordSet &model = unit.models[child->name];
            collect(*child, model, includeNested);
            walk(*child, model, unit, includeNested);
        } else {
            if (includeNested)
                collect(*child, current, includeNested);
            walk(*child, current, unit, includeNested);
        }
    }
}

// "Heavy-Weapon  Team" becomes "heavy weapon team"; both keywords and rule names pass through this
// so they compare alike.
QString normalizeForRuleMatch(const QString &text)
{
    QString result = text.toLower();
    result.replace(u'-', u' ');
    static const QRegularExpression spaces = compilePattern(u"\\s+");
    result.replace(spaces, QStringLiteral(" "));
    return trimWhiteSpace(result);
}

} // namespace

Json KeywordGroup::toJson() const
{
    Json keywordList = Json::array();
    for (const QString &keyword : keywords)
        keywordList.push_back(keyword.toStdString());
    return Json{{"label", label.toStdString()}, {"keywords", std::move(keywordList)}};
}

QStringList KeywordDisplay::split(const QString &value)
{
    QStringList tokens;
    for (const QString &piece : value.split(u',')) {
        const QString token = trimWhiteSpace(piece);
        // Blank pieces and a lone "-" are dropped, so "A, -, , B" gives ["A", "B"].
        if (!token.isEmpty() && token != QStringLiteral("-"))
            tokens.append(token);
    }
    return tokens;
}

QString KeywordDisplay::markToken(const QString &token, const Characteristic &characteristic)
{
    return characteristic.isTokenModified(token) ? token + u'*' : token;
}

QString KeywordDisplay::markValue(const Characteristic &characteristic)
{
    QStringList marked;
    for (const QString &token : split(characteristic.value))
        marked.append(markToken(token, characteristic));
    return marked.join(QStringLiteral(", "));
}

bool KeywordDisplay::isHiddenCategory(const QString &name, const QString &selectionType)
{
    // The "Dx" pattern is case-sensitive and matches only that whole word. "non-" must start the
    // name or follow whitespace, and the " weapon" ending hides a category only on upgrade
    // selections.
    static const QRegularExpression dx = compilePattern(u"\\bDx\\b");
    static const QRegularExpression non =
        compilePattern(u"(^|\\s)non-", QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression weapon =
        compilePattern(u" weapon$", QRegularExpression::CaseInsensitiveOption);
    if (dx.match(name).hasMatch() || non.match(name).hasMatch())
        return true;
    return selectionType == QStringLiteral("upgrade") && weapon.match(name).hasMatch();
}

GroupedKeywords KeywordDisplay::group(const SelectionList &units, bool includeNested)
{
    std::vector<UnitKeywords> collected;
    for (const SelectionPtr &unit : units) {
        UnitKeywords keywords{unit->name, {}, {}, {}};
        collect(*unit, keywords.own, includeNested);
        walk(*unit, keywords.own, keywords, includeNested);
        collected.push_back(std::move(keywords));
    }

    GroupedKeywords result;
    if (collected.empty())
        return result;
    // A keyword is shared only if every unit's own set holds it, and starting from the first unit
    // keeps that unit's order. With one unit, all its keywords are shared and its own group stays
    // empty.
    KeywordSet shared;
    for (const QString &keyword : collected.front().own.items) {
        const bool everywhere = std::all_of(collected.begin(), collected.end(), [&](const UnitKeywords &unit) {
            return unit.own.contains(keyword);
        });
        if (everywhere)
            shared.add(keyword);
    }
    result.shared = shared.items;

    QStringList labels;
    QHash<QString, KeywordSet> groups;
    // Empty lists add no group; a label met twice, e.g. two units of the same name, merges into
    // one group at its first position.
    const auto addTo = [&](const QString &label, const QStringList &keywords) {
        if (keywords.isEmpty())
            return;
        if (!groups.contains(label))
            labels.append(label);
        KeywordSet &group = groups[label];
        for (const QString &keyword : keywords)
            group.add(keyword);
    };
    for (const UnitKeywords &unit : collected) {
        QStringList own;
        for (const QString &keyword : unit.own.items) {
            if (!shared.contains(keyword))
                own.append(keyword);
        }
        addTo(unit.name, own);
        for (const QString &modelName : unit.modelNames) {
            QStringList extra;
            for (const QString &keyword : unit.models.value(modelName).items) {
                // Model groups show only what neither the shared list nor the unit's own set
                // already shows.
                if (!shared.contains(keyword) && !unit.own.contains(keyword))
                    extra.append(keyword);
            }
            addTo(modelName, extra);
        }
    }
    for (const QString &label : labels)
        result.groups.push_back(KeywordGroup{label, groups.value(label).items});
    return result;
}

std::optional<QString> KeywordDisplay::describe(const QString &keyword, const SharedList<Rule> &rules)
{
    // An exact normalized match returns at once. Otherwise a rule name that is the keyword's
    // leading words scores its length plus 10000, beating any name merely contained, which scores
    // its length. For "Deep Strike (6)", the rule "Deep Strike" scores 10011. On equal scores the
    // earlier rule stays.
    const QString wanted = normalizeForRuleMatch(keyword);
    if (wanted.isEmpty())
        return std::nullopt;
    const Rule *best = nullptr;
    qsizetype bestScore = -1;
    for (const Shared<Rule> &rule : rules) {
        const QString description = trimWhiteSpace(rule->description());
        // Rules with no text or only "..." are skipped, so a placeholder never becomes the answer;
        // the untrimmed description is what gets returned.
        if (description.isEmpty() || description == QStringLiteral("..."))
            continue;
        const QString name = normalizeForRuleMatch(rule->name);
        if (name.isEmpty())
            continue;
        if (name == wanted)
            return rule->description();
        qsizetype score = 0;
        if (wanted.startsWith(name + u' '))
            score = name.size() + 10000;
        else if (wanted.contains(name))
            score = name.size();
        else
            continue;
        if (score > bestScore) {
            best = rule.get();
            bestScore = score;
        }
    }
    if (!best)
        return std::nullopt;
    return best->description();
}

} // namespace kestrine
