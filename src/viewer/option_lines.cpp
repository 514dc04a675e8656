/*
 * Builds the indented text lines that summarise a unit's chosen options, marked with their in-game
 * usage. OptionLineBuilder first walks the selection tree to decide which children count as shown.
 * Next it lists spent once-per-battle abilities on selections that are not shown. Then it adds one
 * bullet for each costed sub-selection, and finally the attached unit's name. collectShownIds()
 * must run before addSpentAbilityLines(), which skips shown selections.
 */
#include "viewer/option_lines.h"

#include "viewer/roster_grouping.h"
#include "viewer/selection_parts.h"

#include "games/in_game_usage_store.h"
#include "rules/validation/cost_service.h"
#include "rules/engine/roster_utils.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace kestrine {

using viewer::childrenOf;

namespace {

bool isOncePerBattleAbility(const Profile &profile)
{
    // A profile counts when its type is exactly "Abilities" or contains "ability" or "rule" in any
    // case, and its description marks it as once per battle.
    const bool abilityLike = profile.typeName == u"Abilities"
                             || profile.typeName.contains(u"ability"_s, Qt::CaseInsensitive)
                             || profile.typeName.contains(u"rule"_s, Qt::CaseInsensitive);
    return abilityLike && InGameUsageStore::hasOncePerBattleDescription(profile);
}

class OptionLineBuilder
{
public:
    explicit OptionLineBuilder(const OptionLineInputs &inputs)
        : _in(inputs)
    {
    }

    std::vector<OptionLine> build()
    {
        std::vector<OptionLine> lines;
        // A unit without children still gets spent-ability lines from its own profiles; only the
        // bullets need children.
        const bool hasChildren = !childrenOf(_in.unit).empty();
        if (hasChildren)
            collectShownIds(_in.unit, 0, _in.unit.name);
        if (!_in.store.usedAbilityCounts.isEmpty())
            addSpentAbilityLines(_in.unit, lines);
        if (!hasChildren)
            return lines;
        const auto isUsed = [this](const Selection &s) { return used(s); };
        // Only selections with a positive cost become bullets; nested bullets are indented 28 and
        // top-level ones 16.
        const auto include = [this](const Selection &s) { return _in.selectionCost(s) > 0; };
        for (const SubBullet &bullet : RosterUtils::buildSubBullets(_in.unit, include, isUsed)) {
            QString text = u"• "_s;
            if (bullet.count > 1)
                text += QString::number(bullet.count) + u"x "_s;
            if (bullet.enhancement)
                text += u"E: "_s;
            text += markedName(*bullet.selection);
            lines.push_back({text, bullet.nested ? 28 : 16});
        }
        if (_in.unit.attached && !_in.unit.attached->isEmpty())
            lines.push_back({u"• Attached: "_s + attachedName(*_in.unit.attached), 16});
        return lines;
    }

private:
    bool usedWeapons(const Selection &s) const
    {
        return RosterGrouping::hasUsedWeapons(_in.store, s, _in.topLevelSelection);
    }
    bool usedAbilities(const Selection &s) const
    {
        return RosterGrouping::hasUsedAbilities(_in.store, s, &_in.topLevelSelection);
    }
    bool used(const Selection &s) const { return usedWeapons(s) || usedAbilities(s); }

    void collectShownIds(const Selection &selection, int depth, const QString &parentName)
    {
        for (const SelectionPtr &child : childrenOf(selection)) {
            const QString name = child->name.trimmed().toLower();
            // Every direct child of the unit is shown. A deeper one is shown only when it is used,
            // or when it costs at least one point and its name is empty or not contained in its
            // parent's name. For example, "Bolt Pistol" under a shown "Sergeant with Bolt Pistol"
            // is hidden unless used.
            const bool shown = depth == 0 || used(*child)
                               || (CostService::instance().calculateSelectionPoints(*child) >= 1
                                   && (name.isEmpty() || !parentName.toLower().contains(name)));
            if (shown)
                _shownIds.insert(child->id);
            // A hidden child passes its parent's name down, so grandchildren are compared with the
            // nearest shown ancestor, or with the unit.
            collectShownIds(*child, depth + 1, shown ? child->name : parentName);
        }
    }

    void addSpentAbilityLines(const Selection &selection, std::vector<OptionLine> &lines) const
    {
        // A shown selection and its whole subtree are skipped.
        if (_shownIds.contains(selection.id))
            return;
        for (const ProfilePtr &profile : selection.profiles.value_or(ProfileList())) {
            if (!isOncePerBattleAbility(*profile))
                continue;
            const qint64 spent = _in.store.abilityUsedCount(
                InGameUsageStore::abilityId(selection, *profile, _in.topLevelSelection));
            if (spent <= 0)
                continue;
            QString text = u"• "_s;
            if (selection.number > 1)
                text += QString::number(selection.number) + u"x "_s;
            text += profile->name;
            // A selection of one reads "(used)"; a larger one shows the spent count, so number 3
            // with 2 spent gives "• 3x Name (2 used)".
            text += selection.number <= 1 ? u" (used)"_s : u" ("_s + QString::number(spent) + u" used)"_s;
            lines.push_back({text, 16});
        }
        for (const SelectionPtr &child : childrenOf(selection))
            addSpentAbilityLines(*child, lines);
    }

    QString markedName(const Selection &selection) const
    {
        const bool weapons = usedWeapons(selection);
        const bool abilities = usedAbilities(selection);
        const qint64 spentWeapons =
            RosterGrouping::usedWeaponCountForSelection(_in.store, selection, _in.topLevelSelection);
        const qint64 weaponLimit = RosterGrouping::maxWeaponCountForSelection(selection);
        qint64 spentAbility = 0;
        qint64 abilityLimit = 1;
        // Only the first once-per-battle profile counts, with a limit of one use per model and at
        // least one.
        for (const ProfilePtr &profile : selection.profiles.value_or(ProfileList())) {
            if (isOncePerBattleAbility(*profile)) {
                spentAbility = _in.store.abilityUsedCount(
                    InGameUsageStore::abilityId(selection, *profile, _in.topLevelSelection));
                abilityLimit = std::max<qint64>(selection.number, 1);
                break;
            }
        }
        // A count appears only when more than one use is possible, and weapons are checked first.
        // A selection of 2 with one ability spent and no weapon count reads "Name (1 used)".
        if (weapons && weaponLimit > 1 && spentWeapons > 0)
            return selection.name + u" ("_s + QString::number(spentWeapons) + u" used)"_s;
        if (abilities && abilityLimit > 1 && spentAbility > 0)
            return selection.name + u" ("_s + QString::number(spentAbility) + u" used)"_s;
        if (weapons || abilities)
            return selection.name + u" (used)"_s;
        return selection.name;
    }

    QString attachedName(const QString &id) const
    {
        for (const ForcePtr &force : _in.forces) {
            for (const SelectionPtr &selection : force->selections) {
                if (selection->id == id)
                    return selection->name;
            }
        }
        // An id found in no force's top-level selections gives this fixed label.
        return u"Unknown Unit"_s;
    }

    const OptionLineInputs &_in;
    QSet<QString> _shownIds;
};

} // namespace

std::vector<OptionLine> buildOptionLines(const OptionLineInputs &inputs)
{
    return OptionLineBuilder(inputs).build();
}

} // namespace kestrine
