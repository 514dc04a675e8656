/*
 * Converts a stored target map to an editable draft and back. from() makes one group draft per
 * stored group, or one group built from the flat fields, and reads the modifier options and
 * keywords. The editing methods add, move and remove groups and toggle keywords on the draft only.
 * save() checks every group through read() and writes the result onto a copy of the given map.
 * Each group draft gets a key from the increasing _nextKey counter, and removed keys are not
 * reused.
 */
#include "calculator/mathhammer_target_draft.h"

#include "dice/mathhammer_target.h"

namespace kestrine {

namespace {

// Accepts only a trimmed whole number from 1 to 99; "", "0", "100" and "3.5" all give none.
std::optional<int> counted(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 1 || value > 99)
        return std::nullopt;
    return value;
}

// A missing or non-numeric value gives the fallback; numbers are cut to int through jsonToInt64.
int intOf(const Json &target, const char *key, int fallback)
{
    const auto it = target.find(key);
    return it != target.end() && it->is_number() ? int(jsonToInt64(*it)) : fallback;
}

QString textOf(const Json &target, const char *key, const QString &fallback)
{
    const auto it = target.find(key);
    return it != target.end() && it->is_string() ? it->get<QString>() : fallback;
}

// One-based: index 0 gives "Group 1".
QString fallbackName(std::size_t index)
{
    return QStringLiteral("Group ") + QString::number(index + 1);
}

} // namespace

MathhammerGroupDraft MathhammerGroupDraft::from(const TargetGroup &group, int key)
{
    MathhammerGroupDraft draft;
    draft.key = key;
    draft.name = group.name;
    draft.models = QString::number(group.models);
    draft.toughness = QString::number(group.toughness);
    draft.wounds = QString::number(group.wounds);
    // A points value below 1 is shown as an empty field.
    draft.points = group.points >= 1 ? QString::number(group.points) : QString();
    draft.save = group.save;
    draft.invul = group.invul;
    draft.invulRanged = group.invulRanged;
    draft.invulMelee = group.invulMelee;
    draft.feelNoPain = group.feelNoPain;
    draft.fnpMortal = group.fnpMortal;
    draft.fnpPsychic = group.fnpPsychic;
    draft.character = group.character;
    return draft;
}

std::optional<TargetGroup> MathhammerGroupDraft::read(const QString &fallbackName) const
{
    const std::optional<int> m = counted(models);
    const std::optional<int> t = counted(toughness);
    const std::optional<int> w = counted(wounds);
    // Name and points never make a group invalid; only these three counted fields do.
    if (!m || !t || !w)
        return std::nullopt;
    TargetGroup group;
    const QString trimmed = name.trimmed();
    group.name = trimmed.isEmpty() ? fallbackName : trimmed;
    group.models = *m;
    group.toughness = *t;
    group.wounds = *w;
    bool ok = false;
    const int p = points.trimmed().toInt(&ok);
    // Blank or non-numeric points become 0 instead of rejecting the group.
    group.points = ok ? p : 0;
    group.save = save;
    group.invul = invul;
    group.invulRanged = invulRanged;
    group.invulMelee = invulMelee;
    group.feelNoPain = feelNoPain;
    group.fnpMortal = fnpMortal;
    group.fnpPsychic = fnpPsychic;
    group.character = character;
    return group;
}

QString MathhammerGroupDraft::label(const QString &fallbackName) const
{
    const std::optional<TargetGroup> group = read(fallbackName);
    // A draft that fails read() shows only the fallback name.
    return group ? group->label() : fallbackName;
}

MathhammerTargetDraft MathhammerTargetDraft::from(const Json &target)
{
    MathhammerTargetDraft draft;
    draft.name = textOf(target, "name", QString());
    const std::optional<std::vector<TargetGroup>> stored = MathhammerTarget::storedGroups(target);
    // Uses the stored group list when present, else one group made from the target's flat fields.
    const std::vector<TargetGroup> groups = stored ? *stored : std::vector<TargetGroup>{TargetGroup::fromFlat(target)};
    for (const TargetGroup &group : groups)
        draft.groups.push_back(MathhammerGroupDraft::from(group, draft._nextKey++));
    draft.damageModifier = intOf(target, "damageModifier", 0);
    draft.hitOption = textOf(target, "hitModifierOption", QStringLiteral("none"));
    draft.woundOption = textOf(target, "woundModifierOption", QStringLiteral("none"));
    draft.apOption = textOf(target, "apModifierOption", QStringLiteral("none"));
    // Array entries that are not strings are skipped.
    if (const auto it = target.find("keywords"); it != target.end() && it->is_array()) {
        for (const Json &keyword : *it) {
            if (keyword.is_string())
                draft.keywords.append(keyword.get<QString>());
        }
    }
    return draft;
}

void MathhammerTargetDraft::addGroup()
{
    int toughness = 4;
    if (!groups.empty()) {
        // The fallback name uses the group count, which is the last group's one-based position.
        if (const std::optional<TargetGroup> last = groups.back().read(QStringLiteral("Group ") + QString::number(groups.size())))
            toughness = last->toughness;
    }
    TargetGroup leader;
    leader.name = QStringLiteral("Leader");
    leader.models = 1;
    leader.toughness = toughness;
    leader.wounds = 5;
    leader.save = 3;
    leader.character = true;
    groups.push_back(MathhammerGroupDraft::from(leader, _nextKey++));
}

void MathhammerTargetDraft::moveGroup(int from, int to)
{
    const int count = int(groups.size());
    // An out-of-range index or from == to does nothing. With groups A, B, C, moveGroup(0, 2) gives
    // B, C, A: the insert index applies to the shortened list.
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    MathhammerGroupDraft moved = groups[std::size_t(from)];
    groups.erase(groups.begin() + from);
    groups.insert(groups.begin() + to, moved);
}

void MathhammerTargetDraft::removeGroup(int index)
{
    // The only remaining group cannot be removed.
    if (groups.size() < 2 || index < 0 || index >= int(groups.size()))
        return;
    groups.erase(groups.begin() + index);
}

void MathhammerTargetDraft::setKeyword(const QString &keyword, bool selected)
{
    // Selecting an existing keyword does not add it again.
    if (selected && !keywords.contains(keyword))
        keywords.append(keyword);
    else if (!selected)
        keywords.removeAll(keyword);
}

std::optional<Json> MathhammerTargetDraft::save(const Json &target) const
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    std::vector<TargetGroup> ordinary;
    std::vector<TargetGroup> characters;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // Any invalid group cancels the save; fallback names follow each group's position.
        const std::optional<TargetGroup> group = groups[i].read(fallbackName(i));
        if (!group)
            return std::nullopt;
        (group->character ? characters : ordinary).push_back(*group);
    }
    // Starts from a copy of the target so its other keys are kept; a non-object target starts from
    // an empty object.
    Json map = target.is_object() ? target : Json::object();
    map["name"] = trimmed;
    map["damageModifier"] = damageModifier;
    map["hitModifierOption"] = hitOption;
    map["woundModifierOption"] = woundOption;
    map["apModifierOption"] = apOption;
    Json list = Json::array();
    for (const QString &keyword : keywords)
        list.push_back(keyword);
    map["keywords"] = list;
    // Character groups go after the ordinary ones, and each kind keeps its draft order.
    ordinary.insert(ordinary.end(), characters.begin(), characters.end());
    return MathhammerTarget::withGroups(map, ordinary);
}

} // namespace kestrine
