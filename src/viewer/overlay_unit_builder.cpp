/*
 * Turns one roster selection into an OverlayUnit, folding attached units into their host's entry.
 * processSelectionForOverlay decides whether the selection gets an entry, chooses which attached
 * units merge into it and builds the name with its model total. It then runs UnitBuild's
 * collectUsedLines, collectProfiles (expanded units only) and collectAbilityChips in that order.
 * Usage counts come from the side's InGameUsageStore, keyed by holding selection, profile and
 * host. extractBaseAbilityName is the shared way ability and rule names are compared.
 */
#include "viewer/overlay_state_builder.h"

#include "viewer/profile_grouping.h"
#include "viewer/selection_parts.h"

#include "gamedata/keyword_display.h"
#include "gamedata/profile_holder.h"
#include "rules/engine/profile_key.h"
#include "rules/engine/roster_utils.h"

#include <QRegularExpression>
#include <QSet>

#include <functional>

using namespace Qt::StringLiterals;

namespace kestrine {

using viewer::childrenOf;
using viewer::isWeaponProfile;
using viewer::profilesOf;

namespace {

// Name of the characteristic that holds a profile's keywords. It is dropped from unit and other
// profiles but kept on weapons, where collectAbilityChips reads it.
const QString kKeywords = u"Keywords"_s;
// Joins merged unit names; its presence in a name marks a merged entry here and in sortUnits.
const QString kJoin = u" + "_s;

bool isAbilityType(const Profile &profile)
{
    // The exact "Abilities" test is needed because that word does not contain "ability"; any type
    // name containing "ability", in any case, also matches.
    return profile.typeName == u"Abilities" || profile.typeName.contains(u"ability"_s, Qt::CaseInsensitive);
}

bool isAbilityOrRuleType(const Profile &profile)
{
    return isAbilityType(profile) || profile.typeName.contains(u"rule"_s, Qt::CaseInsensitive);
}

// Pre-order depth-first: each selection is visited before its children, all the way down.
void walk(const Selection &selection, const std::function<void(const Selection &)> &visit)
{
    visit(selection);
    for (const SelectionPtr &child : childrenOf(selection))
        walk(*child, visit);
}

// "<number>x " before a line of a model stack of at least two.
QString numbered(const Selection &visited, const QString &line)
{
    // For example, number 3 with "Frag (used)" gives "3x Frag (used)", while number 1 leaves the
    // line unchanged.
    return visited.number >= 2 ? QString::number(visited.number) + u"x "_s + line : line;
}

QString usedSuffix(qint64 max, qint64 count)
{
    // A maximum of at most one prints " (used)"; otherwise the count is shown, so max 3 and count
    // 2 give " (2 used)".
    return max <= 1 ? u" (used)"_s : u" ("_s + QString::number(count) + u" used)"_s;
}

std::vector<OverlayCharacteristic> characteristicsOf(const Profile &profile, bool withKeywords)
{
    std::vector<OverlayCharacteristic> out;
    for (const Characteristic &characteristic : profile.characteristics) {
        if (withKeywords || characteristic.name != kKeywords)
            out.push_back({characteristic.name, characteristic.value});
    }
    return out;
}

std::optional<qint64> shownCount(qint64 n)
{
    return n < 2 ? std::nullopt : std::optional<qint64>(n);
}

QString normalizeKeywordForMatching(const QString &keyword)
{
    // Strips a trailing number so keywords compare without their value; for example, "Rapid Fire
    // 2" becomes "Rapid Fire".
    static const QRegularExpression trailingNumber(u"\\s*\\d+\\s*$"_s);
    return QString(keyword).remove(trailingNumber).trimmed();
}

// References to the pieces of one entry: selection is the host, merged holds the attached units
// folded into it, and group is the host followed by merged. All of them must outlive the
// UnitBuild, which holds because processSelectionForOverlay keeps them as locals for the whole
// build.
struct UnitBuild
{
    const Selection &selection;
    const SelectionList &group;
    const SelectionList &merged;
    const InGameUsageStore &usage;
    OverlayUnit &unit;

    // Spent uses of a grouped profile over the members holding it.
    qint64 groupUses(const Profile &profile, bool weapon) const
    {
        qint64 sum = 0;
        for (const SelectionPtr &member : group) {
            // Members without the profile are skipped. The usage id combines the holding
            // selection, the profile and the host, so the same profile on two members sums two
            // separate counts.
            const Selection *holder = findSelectionContainingProfile(*member, profile);
            if (!holder)
                continue;
            sum += weapon ? usage.weaponUsedCount(InGameUsageStore::weaponId(*holder, profile, selection))
                          : usage.abilityUsedCount(InGameUsageStore::abilityId(*holder, profile, selection));
        }
        return sum;
    }

    // Walks every selection under every group member; a one-shot weapon or once-per-battle ability
    // gets a line only once at least one use is spent. Weapons are capped by the selection's
    // maximum weapon count and abilities by the visited selection's number. For example, a single
    // model with one spent ability shows "Name (used)".
    void collectUsedLines()
    {
        for (const SelectionPtr &member : group) {
            walk(*member, [&](const Selection &visited) {
                for (const ProfilePtr &profile : profilesOf(visited)) {
                    if (isWeaponProfile(*profile) && InGameUsageStore::hasOneShotKeyword(*profile)) {
                        const qint64 count =
                            usage.weaponUsedCount(InGameUsageStore::weaponId(visited, *profile, selection));
                        if (count > 0) {
                            const qint64 max = RosterGrouping::maxWeaponCountForSelection(visited);
                            unit.usedWeapons.append(numbered(visited, profile->name + usedSuffix(max, count)));
                        }
                    }
                    if (isAbilityOrRuleType(*profile) && InGameUsageStore::hasOncePerBattleDescription(*profile)) {
                        const qint64 count =
                            usage.abilityUsedCount(InGameUsageStore::abilityId(visited, *profile, selection));
                        if (count > 0)
                            unit.usedAbilities.append(
                                numbered(visited, profile->name + usedSuffix(visited.number, count)));
                    }
                }
            });
        }
    }

    void collectProfiles(const OverlayBuildContext &context)
    {
        const GroupedProfiles profiles = getMergedProfilesForAttachedGroup(selection, merged);
        // Copies counted by profile key in the grouped profiles, never below 1.
        const auto countOf = [&](const Profile &profile) {
            const qint64 n = profiles.count(profileKey(profile));
            return n > 0 ? n : qint64(1);
        };
        const qint64 ownModels = RosterUtils::getTotalModelCount(selection);
        // Unit and weapon profiles are deduplicated by profile key, keeping the first; other
        // profiles are not.
        QSet<QString> seen;
        for (const ProfilePtr &profile : profiles.unit) {
            const QString key = profileKey(*profile);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            const qint64 n = countOf(*profile);
            // A lone unit profile with one copy on a multi-model, unmerged selection shows the
            // model count instead. For example, a 10-model squad with one datasheet profile gets
            // count 10 rather than none.
            const bool modelCount =
                n == 1 && ownModels >= 2 && !unit.name.contains(kJoin) && profiles.unit.size() == 1;
            unit.unitProfiles.push_back({profile->name, profile->typeName, characteristicsOf(*profile, false),
                                         modelCount ? std::optional<qint64>(ownModels) : shownCount(n)});
        }
        seen.clear();
        for (const ProfilePtr &profile : profiles.weapons) {
            const QString key = profileKey(*profile);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            const qint64 n = countOf(*profile);
            QString name = profile->name;
            // One-shot weapons get a suffix with the uses summed over the group, capped by the
            // copy count; 2 copies with 1 use give " (1 used)".
            if (InGameUsageStore::hasOneShotKeyword(*profile)) {
                if (const qint64 uses = groupUses(*profile, true); uses > 0)
                    name += usedSuffix(n, uses);
            }
            unit.weaponProfiles.push_back(
                {name, profile->typeName, characteristicsOf(*profile, true), shownCount(n)});
        }
        for (const ProfilePtr &profile : profiles.other) {
            if (RosterUtils::isAttachmentMarkerName(extractBaseAbilityName(profile->name)))
                continue;
            const qint64 n = countOf(*profile);
            QString name = profile->name;
            if (isAbilityType(*profile) && InGameUsageStore::hasOncePerBattleDescription(*profile)) {
                if (const qint64 uses = groupUses(*profile, false); uses > 0)
                    name += usedSuffix(n, uses);
            }
            unit.otherProfiles.push_back(
                {name, profile->typeName, characteristicsOf(*profile, false), shownCount(n)});
        }
        if (childrenOf(selection).empty())
            return;
        const bool isCharacter = RosterUtils::isCharacterUnit(selection);
        SelectionList children = childrenOf(selection);
        RosterUtils::sortForBullets(children, isCharacter);
        for (const SelectionPtr &child : children) {
            // Without a selectionCost callback every child costs 0, so only children with spent
            // weapon or ability uses are listed.
            const int points = context.selectionCost ? context.selectionCost(*child) : 0;
            const bool usedWeapons = RosterGrouping::hasUsedWeapons(usage, *child, selection);
            const bool usedAbilities = RosterGrouping::hasUsedAbilities(usage, *child, &selection);
            if (points <= 0 && !usedWeapons && !usedAbilities)
                continue;
            OverlaySubSelection line;
            line.name = RosterUtils::isEnhancementSelection(*child, isCharacter) ? u"E: "_s + child->name
                                                                                 : child->name;
            line.number = child->number;
            line.hasUsedWeapons = usedWeapons;
            line.hasUsedAbilities = usedAbilities;
            // A numeric used-weapon count is set only when the child can hold more than one
            // weapon; otherwise hasUsedWeapons alone marks it.
            if (usedWeapons && RosterGrouping::maxWeaponCountForSelection(*child) > 1)
                line.weaponUsedCount = RosterGrouping::usedWeaponCountForSelection(usage, *child, selection);
            unit.subSelections.push_back(std::move(line));
        }
    }

    void collectAbilityChips()
    {
        // Ability names already shown as profiles are not repeated as chips. Both this set and the
        // weapon keywords stay empty for a collapsed unit, because its profile lists are never
        // filled.
        QSet<QString> profileBases;
        for (const OverlayProfile &profile : unit.otherProfiles) {
            const QString base = extractBaseAbilityName(profile.name);
            if (!base.isEmpty())
                profileBases.insert(base);
        }
        QSet<QString> weaponKeywords;
        for (const OverlayProfile &profile : unit.weaponProfiles) {
            for (const OverlayCharacteristic &characteristic : profile.characteristics) {
                if (characteristic.name != kKeywords || characteristic.value.isEmpty() || characteristic.value == u"-")
                    continue;
                for (const QString &part : characteristic.value.split(u", "_s)) {
                    const QString keyword = part.trimmed();
                    if (keyword.isEmpty() || keyword == u"-")
                        continue;
                    weaponKeywords.insert(keyword);
                    // Each keyword is stored both raw and normalised in lower case, and chips are
                    // matched on the normalised form. For example, "Sustained Hits 1" on a weapon
                    // excludes a "Sustained Hits" rule.
                    weaponKeywords.insert(normalizeKeywordForMatching(keyword).toLower());
                }
            }
        }
        // Once-per-battle names found anywhere in the group, by full profile name, so those
        // abilities are left out of the chips.
        QSet<QString> oncePerBattle;
        for (const SelectionPtr &member : group) {
            walk(*member, [&](const Selection &visited) {
                for (const ProfilePtr &profile : profilesOf(visited)) {
                    if (isAbilityOrRuleType(*profile) && InGameUsageStore::hasOncePerBattleDescription(*profile))
                        oncePerBattle.insert(profile->name);
                }
            });
        }
        const auto excluded = [&](const QString &base) {
            return base.isEmpty() || RosterUtils::isAttachmentMarkerName(base) || profileBases.contains(base)
                   || weaponKeywords.contains(normalizeKeywordForMatching(base).toLower());
        };
        // Keeps each base once in first-seen order: nested rules first, then group profiles.
        QSet<QString> added;
        const auto add = [&](const QString &base) {
            if (!added.contains(base)) {
                added.insert(base);
                unit.abilities.append(base);
            }
        };
        for (const Shared<Rule> &rule : getAllNestedRules(selection)) {
            const QString base = extractBaseAbilityName(rule->name);
            const QString lower = base.toLower();
            // Rules named "anti" or starting with "anti-", in any case, are left out, as are rules
            // whose full or base name is once per battle.
            if (excluded(base) || lower == u"anti" || lower.startsWith(u"anti-"_s) || oncePerBattle.contains(rule->name)
                || oncePerBattle.contains(base))
                continue;
            add(base);
        }
        for (const SelectionPtr &member : group) {
            walk(*member, [&](const Selection &visited) {
                for (const ProfilePtr &profile : profilesOf(visited)) {
                    if (!isAbilityOrRuleType(*profile) || InGameUsageStore::hasOncePerBattleDescription(*profile)
                        || profile->name.isEmpty())
                        continue;
                    const QString base = extractBaseAbilityName(profile->name);
                    if (!excluded(base) && !base.toLower().startsWith(u"anti-"_s))
                        add(base);
                }
            });
        }
    }
};

// Searches only the top-level selections of every force and returns the first with the id, or
// null.
const Selection *hostOf(const ArmyList &list, const QString &id)
{
    for (const ForcePtr &force : list.forces()) {
        for (const SelectionPtr &selection : force->selections) {
            if (selection->id == id)
                return selection.get();
        }
    }
    return nullptr;
}

// Every top-level selection whose attached id equals id, in force order.
SelectionList attachedTo(const ArmyList &list, const QString &id)
{
    SelectionList out;
    for (const ForcePtr &force : list.forces()) {
        for (const SelectionPtr &selection : force->selections) {
            if (selection->attached && *selection->attached == id)
                out.push_back(selection);
        }
    }
    return out;
}

} // namespace

QString extractBaseAbilityName(const QString &name)
{
    // Steps run in this order: a "(used)" or "(n used)" suffix is removed first, then one more
    // trailing bracket, then the prefix after trimming. For example, "Leader: Deadly Demise (D3)
    // (used)" becomes "Deadly Demise".
    static const QRegularExpression used(u"\\s*\\(used\\)\\s*$"_s);
    static const QRegularExpression usedCount(u"\\s*\\(\\d+\\s+used\\)\\s*$"_s);
    static const QRegularExpression bracketed(u"\\s*\\([^)]+\\)\\s*$"_s);
    static const QRegularExpression prefix(u"^(Leader|Attached\\s+Unit|Unit):\\s*"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    QString base = name;
    base.remove(used).remove(usedCount).remove(bracketed);
    base = base.trimmed();
    base.remove(prefix);
    return base.trimmed();
}

void processSelectionForOverlay(const ViewerData &data, const OverlayBuildContext &context, const ArmyList &list,
                                const SelectionPtr &selection, const ViewerSide &side,
                                std::vector<OverlayUnit> &units, std::vector<OverlayUnit> &killedUnits)
{
    // An attached unit gets its own entry only when its host is a killed top-level selection and
    // at least one unit attached to that host is still alive; otherwise nothing is added for it
    // here.
    if (selection->attached && !selection->attached->isEmpty()) {
        const Selection *host = hostOf(list, *selection->attached);
        if (!host || !side.killedIds.contains(host->id))
            return;
        // A killed bodyguard whose attached units are all killed shows them inside its entry.
        const SelectionList siblings = attachedTo(list, host->id);
        if (std::all_of(siblings.begin(), siblings.end(),
                        [&](const SelectionPtr &member) { return side.killedIds.contains(member->id); }))
            return;
    }
    // A missing type counts as empty and is skipped, as is every type other than unit or model,
    // compared without regard to case.
    const QString type = selection->type.value_or(QString()).toLower();
    if (type != u"unit" && type != u"model")
        return;
    OverlayUnit unit;
    unit.id = selection->id;
    const bool killed = side.killedIds.contains(selection->id);
    unit.expanded = data.expandedUnits.value(selection->id, false);

    const SelectionList attached = attachedTo(list, selection->id);
    SelectionList merged;
    const bool allKilled = std::all_of(attached.begin(), attached.end(),
                                       [&](const SelectionPtr &member) { return side.killedIds.contains(member->id); });
    for (const SelectionPtr &member : attached) {
        // A killed host merges all its attached units only when every one of them is killed, and
        // none otherwise; a living host merges only the living ones.
        if (killed ? allKilled : !side.killedIds.contains(member->id))
            merged.push_back(member);
    }
    SelectionList group{selection};
    group.insert(group.end(), merged.begin(), merged.end());

    unit.name = selection->name;
    // The model total covers the host and the merged units and is appended only above one. For
    // example, a 10-model squad with one attached leader becomes "Squad + Leader (11)".
    qint64 models = RosterUtils::getTotalModelCount(*selection);
    for (const SelectionPtr &member : merged) {
        unit.name += kJoin + member->name;
        models += RosterUtils::getTotalModelCount(*member);
    }
    if (models > 1)
        unit.name += u" ("_s + QString::number(models) + u")"_s;

    UnitBuild build{*selection, group, merged, side.usage, unit};
    build.collectUsedLines();
    // collectAbilityChips must run after this step because it reads the unit's weapon and other
    // profiles.
    if (unit.expanded)
        build.collectProfiles(context);
    build.collectAbilityChips();

    unit.notes = selection->notes;
    unit.counters = selection->counters;
    unit.selectionModelCount = RosterUtils::getTotalModelCount(*selection);
    // Keywords are grouped over the host and the merged units together.
    const GroupedKeywords keywords = KeywordDisplay::group(group, true);
    unit.keywords = keywords.shared;
    unit.keywordGroups = keywords.groups;
    (killed ? killedUnits : units).push_back(std::move(unit));
}

} // namespace kestrine
