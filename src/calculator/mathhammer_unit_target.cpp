/*
 * Turns roster selections into dice target maps. build reads one set of stat lines: the line with
 * the most models gives toughness, wounds and save, invulnerable saves come from "InSv" or ability
 * names, and feel-no-pain values come from ability names. statLinesOf and abilitiesIn gather a
 * selection's profiles and abilities, including rules and child selections. groupsOf builds one
 * group per profile, merges non-character groups with identical defence, splits characters into
 * one-model groups and shares out points with PointsShare. target returns the flat map of the
 * first member, with groups attached when there are two or more.
 */
#include "calculator/mathhammer_unit_sources.h"
#include "viewer/profile_table.h"

#include "calculator/calculator_limits.h"
#include "dice/mathhammer_target.h"

#include "rules/validation/cost_service.h"
#include "rules/engine/profile_key.h"
#include "rules/engine/roster_utils.h"

#include "foundation/pattern.h"

#include <QSet>

#include <cmath>

namespace kestrine {

namespace {

constexpr int kMaxNameLength = 20;

// Matches the name case-insensitively and returns the first matching value; a missing
// characteristic gives an empty string.
QString characteristic(const Profile &profile, const QString &name)
{
    for (const Characteristic &c : profile.characteristics) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return c.value;
    }
    return QString();
}

// Takes the first run of digits anywhere in the text, so "3+" gives 3. A text without digits, or
// digits too long for an int, gives the fallback.
int firstNumber(const QString &text, int fallback)
{
    static const QRegularExpression digits = compilePattern(u"\\d+");
    const QRegularExpressionMatch match = digits.match(text);
    if (!match.hasMatch())
        return fallback;
    bool ok = false;
    const int value = match.captured(0).toInt(&ok);
    return ok ? value : fallback;
}

// A lower roll is the better save and 0 means none. Starting from 0, the candidates 5, 4 and 6
// leave 4; values of 0 or below are ignored.
void keepBest(int &current, int candidate)
{
    if (candidate > 0 && (current == 0 || candidate < current))
        current = candidate;
}

struct DefensiveValues
{
    int invul = 0;
    int invulRanged = 0;
    int invulMelee = 0;
    int feelNoPain = 0;
    int fnpMortal = 0;
    int fnpPsychic = 0;
};

// "unknown" is the scope of a starred save that no ability explains, and such a save is dropped.
enum class Scope { all, ranged, melee, unknown };

// The scope that the first invulnerable-save ability gives a starred save.
Scope starredScope(const ProfileList &abilities)
{
    for (const ProfilePtr &ability : abilities) {
        const QString name = ability->name.toLower();
        // Only abilities whose name starts with "invulnerable save" are read.
        if (!name.startsWith(u"invulnerable save"))
            continue;
        // The name and the description are searched together, and "ranged" is checked first, so
        // text that mentions both gives ranged. An ability mentioning neither is passed over.
        const QString text = (ability->name + u' ' + characteristic(*ability, QStringLiteral("Description"))).toLower();
        if (text.contains(u"ranged"))
            return Scope::ranged;
        if (text.contains(u"melee"))
            return Scope::melee;
    }
    return Scope::unknown;
}

void addInvul(DefensiveValues &values, const QString &text, const ProfileList &abilities)
{
    // Reads a single digit, "+", an optional star and an optional condition in brackets. "5+
    // (melee)" sets the melee invul to 5, while "4+*" asks the abilities for the scope.
    static const QRegularExpression pattern = compilePattern(u"(\\d)\\+\\s*(\\*)?\\s*(?:\\(([^)]*)\\))?");
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return;
    const int value = match.captured(1).toInt();
    // Values outside 2 to 6 are ignored.
    if (value < 2 || value > 6)
        return;
    const QString condition = match.captured(3).toLower();
    Scope scope = Scope::all;
    // A condition in brackets decides the scope before the star is considered; a plain save
    // applies to all attacks.
    if (condition.contains(u"ranged"))
        scope = Scope::ranged;
    else if (condition.contains(u"melee"))
        scope = Scope::melee;
    else if (!match.captured(2).isEmpty())
        scope = starredScope(abilities);
    switch (scope) {
    case Scope::all:
        keepBest(values.invul, value);
        break;
    case Scope::ranged:
        keepBest(values.invulRanged, value);
        break;
    case Scope::melee:
        keepBest(values.invulMelee, value);
        break;
    case Scope::unknown:
        break;
    }
}

QStringList invulCandidates(const std::vector<StatLine> &lines, const StatLine *best, const ProfileList &abilities)
{
    // The best line's "InSv" is tried first, then each other line in turn. A value such as
    // "4+/5+*" yields two candidates that are read separately.
    QString value = best ? characteristic(*best->first, QStringLiteral("InSv")).trimmed() : QString();
    for (std::size_t i = 0; value.isEmpty() && i < lines.size(); ++i)
        value = characteristic(*lines[i].first, QStringLiteral("InSv")).trimmed();
    if (!value.isEmpty())
        return value.split(u'/');
    // Ability names are read only when no line has an "InSv" value. Names are trimmed first, so
    // "Invulnerable Save (4+*)" yields "4+*".
    static const QRegularExpression named =
        compilePattern(u"^invulnerable save\\s*\\(?\\s*(\\d\\+\\*?)", QRegularExpression::CaseInsensitiveOption);
    QStringList candidates;
    for (const ProfilePtr &ability : abilities) {
        const QRegularExpressionMatch match = named.match(ability->name.trimmed());
        if (match.hasMatch())
            candidates.append(match.captured(1));
    }
    return candidates;
}

void addFeelNoPain(DefensiveValues &values, const ProfileList &abilities)
{
    // "Feel No Pain 5+" sets the general value. A starred one goes to the mortal value when its
    // description mentions "mortal", otherwise to psychic when it mentions "psychic", and is
    // otherwise dropped.
    static const QRegularExpression pattern =
        compilePattern(u"feel no pain\\s*(\\d)\\+\\s*(\\*)?", QRegularExpression::CaseInsensitiveOption);
    for (const ProfilePtr &ability : abilities) {
        const QRegularExpressionMatch match = pattern.match(ability->name);
        if (!match.hasMatch())
            continue;
        const int value = match.captured(1).toInt();
        if (match.captured(2).isEmpty()) {
            keepBest(values.feelNoPain, value);
            continue;
        }
        const QString description = characteristic(*ability, QStringLiteral("Description")).toLower();
        if (description.contains(u"mortal"))
            keepBest(values.fnpMortal, value);
        else if (description.contains(u"psychic"))
            keepBest(values.fnpPsychic, value);
    }
}

// Drops blank keywords and those starting with "faction:", and removes duplicates
// case-insensitively while keeping the first spelling.
QStringList cleanKeywords(const QStringList &keywords)
{
    QStringList clean;
    QSet<QString> seen;
    for (const QString &keyword : keywords) {
        const QString trimmed = keyword.trimmed();
        if (trimmed.isEmpty() || trimmed.toLower().startsWith(u"faction:"))
            continue;
        const QString folded = trimmed.toCaseFolded();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        clean.append(trimmed);
    }
    return clean;
}

qint64 totalOf(const std::vector<StatLine> &lines)
{
    qint64 total = 0;
    for (const StatLine &line : lines)
        total += line.second;
    return total;
}

// Hands a selection's points out to its groups so that they add up to the selection's points.
class PointsShare
{
public:
    PointsShare(qint64 points, qint64 total)
        : _points(points)
        , _total(total)
    {
    }

    // Each share is rounded from the running model count, so the parts add up to the points once
    // every model is taken. With 100 points over 3 models, three calls to take(1) give 33, 34 and
    // 33. A total below 1 gives 0 for every call.
    int take(qint64 models)
    {
        _models += models;
        const qint64 share = _total < 1 ? 0 : std::llround(double(_points) * double(_models) / double(_total));
        const qint64 part = share - _given;
        _given = share;
        return int(part);
    }

private:
    qint64 _points;
    qint64 _total;
    qint64 _models = 0;
    qint64 _given = 0;
};

// Names, models, points and toughness are not compared; toughness is merged as the larger value.
bool sameDefence(const TargetGroup &a, const TargetGroup &b)
{
    return a.wounds == b.wounds && a.save == b.save && a.invul == b.invul && a.invulRanged == b.invulRanged
           && a.invulMelee == b.invulMelee && a.feelNoPain == b.feelNoPain && a.fnpMortal == b.fnpMortal
           && a.fnpPsychic == b.fnpPsychic;
}

} // namespace

Json MathhammerUnitTarget::build(const ProfileList &abilities, const QStringList &keywords, const QString &name,
                                 int points, const std::vector<StatLine> &statLines, int attachedModels,
                                 const std::optional<Json> &source)
{
    // The comparison is strict, so the first of several lines with equal model counts is used.
    const StatLine *best = nullptr;
    for (const StatLine &line : statLines) {
        if (!best || line.second > best->second)
            best = &line;
    }
    // The count includes the attached models and is at least 1.
    const qint64 models = std::max<qint64>(1, attachedModels + totalOf(statLines));
    const Profile *profile = best ? best->first.get() : nullptr;
    // Missing profiles or values without digits fall back to toughness 4, wounds 1 and save 6.
    const int toughness = profile ? firstNumber(characteristic(*profile, QStringLiteral("T")), 4) : 4;
    const int wounds = profile ? firstNumber(characteristic(*profile, QStringLiteral("W")), 1) : 1;
    const int save = profile ? firstNumber(characteristic(*profile, QStringLiteral("Sv")), 6) : 6;

    DefensiveValues values;
    for (const QString &candidate : invulCandidates(statLines, best, abilities))
        addInvul(values, candidate, abilities);
    addFeelNoPain(values, abilities);

    Json target = Json::object();
    target["name"] = name.left(kMaxNameLength);
    target["number"] = clampDataCount(double(models), QStringLiteral("model count"));
    target["toughness"] = toughness;
    target["wounds"] = wounds;
    target["save"] = save;
    target["invul"] = values.invul;
    target["invulRanged"] = values.invulRanged;
    target["invulMelee"] = values.invulMelee;
    target["feelNoPain"] = values.feelNoPain;
    target["fnpMortal"] = values.fnpMortal;
    target["fnpPsychic"] = values.fnpPsychic;
    target["points"] = points;
    // The modifiers start neutral.
    target["damageModifier"] = 0;
    target["hitModifierOption"] = "none";
    target["woundModifierOption"] = "none";
    target["apModifierOption"] = "none";
    Json keywordList = Json::array();
    for (const QString &keyword : cleanKeywords(keywords))
        keywordList.push_back(keyword);
    target["keywords"] = std::move(keywordList);
    if (source)
        target["source"] = *source;
    return target;
}

std::vector<StatLine> MathhammerUnitSources::statLinesOf(const Selection &selection)
{
    const GroupedProfiles grouped = getAllProfilesGrouped(selection);
    std::vector<StatLine> lines;
    for (const ProfilePtr &profile : uniqueByProfileKey(grouped.unit)) {
        const QString key = profileKey(*profile);
        // Profiles are made unique by profile key; a key missing from the counts is taken as one
        // model.
        lines.emplace_back(profile, grouped.counts.contains(key) ? grouped.counts.value(key) : 1);
    }
    return lines;
}

ProfileList MathhammerUnitSources::abilitiesIn(const Selection &selection)
{
    ProfileList abilities;
    if (selection.profiles) {
        for (const ProfilePtr &profile : *selection.profiles) {
            // "abilit" matches type names such as "Abilities" in any case.
            if (profile && profile->typeName.toLower().contains(u"abilit"))
                abilities.push_back(profile);
        }
    }
    if (selection.rules) {
        // Visible rules become ability profiles with a "Description", so the invulnerable and
        // feel-no-pain readers treat them like ability profiles.
        for (const Shared<Rule> &rule : *selection.rules) {
            if (!rule || rule->hidden)
                continue;
            auto profile = std::make_shared<Profile>();
            profile->id = rule->id;
            profile->name = rule->name;
            profile->typeName = QStringLiteral("Abilities");
            profile->characteristics.emplace_back(QStringLiteral("Description"), QString(), rule->description());
            abilities.push_back(profile);
        }
    }
    if (selection.selections) {
        for (const SelectionPtr &child : *selection.selections) {
            if (!child)
                continue;
            // The recursion adds the abilities of every child selection after the parent's own.
            const ProfileList nested = abilitiesIn(*child);
            abilities.insert(abilities.end(), nested.begin(), nested.end());
        }
    }
    return abilities;
}

std::vector<TargetGroup> MathhammerUnitSources::groupsOf(const SelectionList &members)
{
    std::vector<TargetGroup> plain;
    std::vector<QString> creators;
    std::vector<TargetGroup> characters;
    for (const SelectionPtr &selection : members) {
        if (!selection)
            continue;
        const std::vector<StatLine> lines = statLinesOf(*selection);
        const ProfileList abilities = abilitiesIn(*selection);
        const bool character = RosterUtils::isCharacterUnit(*selection);
        // Points are spread over all models of the selection's lines.
        PointsShare share(CostService::instance().calculateSelectionPoints(*selection), totalOf(lines));
        for (const StatLine &line : lines) {
            // Lines with fewer than one model make no group.
            if (line.second < 1)
                continue;
            const int models = clampDataCount(double(line.second), QStringLiteral("model count"));
            const TargetGroup stats = TargetGroup::fromFlat(
                MathhammerUnitTarget::build(abilities, {}, line.first->name, 0, {line}));
            // Each character model becomes its own one-model group with its own share of the
            // points.
            if (character) {
                for (int i = 0; i < models; ++i) {
                    characters.push_back(stats.copyWith([&](TargetGroup &g) {
                        g.models = 1;
                        g.character = true;
                        g.points = share.take(1);
                    }));
                }
                continue;
            }
            const int points = share.take(models);
            const auto same = std::find_if(plain.begin(), plain.end(),
                                           [&stats](const TargetGroup &g) { return sameDefence(g, stats); });
            if (same == plain.end()) {
                plain.push_back(stats.copyWith([&](TargetGroup &g) {
                    g.models = models;
                    g.points = points;
                }));
                creators.push_back(selection->name);
                continue;
            }
            // A group with the same defence absorbs the line's models and points and keeps the
            // higher toughness. If the names differ, it takes the name of the selection that
            // created it, so "Trooper" and "Sergeant" of "Squad" become one group named "Squad".
            same->models += models;
            same->points += points;
            same->toughness = std::max(same->toughness, stats.toughness);
            if (same->name != stats.name)
                same->name = creators[std::size_t(same - plain.begin())];
        }
    }
    // Character groups are added after the plain groups and before the default ordering is
    // applied.
    plain.insert(plain.end(), characters.begin(), characters.end());
    return MathhammerTarget::defaultOrder(plain);
}

Json MathhammerUnitSources::target(const SelectionList &members, const QString &name, const std::optional<Json> &source)
{
    std::vector<StatLine> lines;
    ProfileList abilities;
    QStringList keywords;
    qint64 attached = 0;
    qint64 points = 0;
    bool first = true;
    for (const SelectionPtr &selection : members) {
        if (!selection)
            continue;
        // Only the first non-null member gives stat lines and abilities. Every member adds its
        // keywords and points, and each later member adds its models as attached models.
        if (first) {
            lines = statLinesOf(*selection);
            abilities = abilitiesIn(*selection);
        } else {
            attached += totalOf(statLinesOf(*selection));
        }
        first = false;
        if (selection->categories) {
            for (const Category &category : *selection->categories)
                keywords.append(category.name);
        }
        points += CostService::instance().calculateSelectionPoints(*selection);
    }
    const Json flat = MathhammerUnitTarget::build(abilities, keywords, name, int(points), lines,
                                                  clampDataCount(double(attached), QStringLiteral("model count")),
                                                  source);
    const std::vector<TargetGroup> groups = groupsOf(members);
    // With fewer than two groups, the flat map alone is returned.
    return groups.size() >= 2 ? MathhammerTarget::withGroups(flat, groups) : flat;
}

} // namespace kestrine
