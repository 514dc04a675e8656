/*
 * Builds the calculator's tab-separated text summary, and the weapon and target rows behind it,
 * from a MathhammerScreenModel. weaponRows picks one profile per multi-profile weapon (its chosen
 * mode) plus every single profile, dropping those whose profile key is excluded. The
 * characteristic helpers look up a user edit keyed "profileKey::name" before falling back to the
 * profile's own value. targetRows adds up each target's per-weapon breakdowns into average damage
 * and kills. textSummary joins a header, the weapon table, the active modifier labels and the
 * target results, and passes user-supplied text through safeCell or safeNameCell so each line
 * stays one table row.
 */
#include "calculator/mathhammer_summary.h"

#include "calculator/mathhammer_display.h"
#include "calculator/mathhammer_screen_model.h"

#include "dice/mathhammer_engine.h"
#include "dice/mathhammer_target.h"
#include "foundation/logging_service.h"
#include "rules/engine/profile_key.h"

#include <QRegularExpression>

#include <cmath>

namespace kestrine::mathhammer_summary {

namespace {

// Leading mark on the name of a multi-profile weapon's mode; withoutMarker strips it for display.
const QChar kMultiProfileMarker(0x27A4);

// Only positive values get an explicit "+": 2 gives "+2", -1 already reads "-1", and 0 reads "0".
QString signedValue(int value)
{
    return value > 0 ? QStringLiteral("+") + QString::number(value) : QString::number(value);
}

// Stage codes shared by the single re-roll and flip-to-6 modifiers; any other code, including 0,
// reads "None", though activeModifierLabels only calls this for non-zero stages.
QString stageText(int stage)
{
    switch (stage) {
    case 1:
        return QStringLiteral("Hit");
    case 2:
        return QStringLiteral("Wound");
    case 3:
        return QStringLiteral("Both");
    case 4:
        return QStringLiteral("Hit or Wound");
    default:
        return QStringLiteral("None");
    }
}

// An unknown condition code yields an empty string, which activeModifierLabels drops instead of
// printing an empty label.
QString woundConditionText(const QString &condition)
{
    if (condition == u"s_le_t")
        return QStringLiteral("Wound if S ≤ T");
    if (condition == u"s_lt_t")
        return QStringLiteral("Wound if S < T");
    if (condition == u"s_eq_t")
        return QStringLiteral("Wound if S = T");
    if (condition == u"s_ge_t")
        return QStringLiteral("Wound if S ≥ T");
    if (condition == u"s_gt_t")
        return QStringLiteral("Wound if S > T");
    return {};
}

// The first characteristic with that name wins when names repeat; the pointer refers into the
// profile and is only valid while that profile lives.
const Characteristic *firstNamed(const Profile &profile, const QString &name)
{
    for (const Characteristic &c : profile.characteristics) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

// Lowercases the keyword and removes runs of hyphens and whitespace, so "Anti-Infantry 4+" and
// "anti infantry 4+" both become "antiinfantry4+". The pattern is built once and reused.
QString normalizedKeyword(const QString &keyword)
{
    static const QRegularExpression pattern(QStringLiteral("[-\\s]+"));
    return keyword.toLower().remove(pattern);
}

// The name of a multi-profile weapon's mode without its marker.
QString withoutMarker(const QString &name)
{
    // Only a name whose trimmed form starts with the marker is changed; any other name is returned
    // as given, untrimmed.
    const QString trimmed = name.trimmed();
    return trimmed.startsWith(kMultiProfileMarker) ? trimmed.mid(1).trimmed() : name;
}

// ("Bolter", 3) gives "Bolter (x3)"; a count of 0 or 1 leaves the name unchanged.
QString withCount(const QString &name, int count)
{
    return count > 1 ? name + QStringLiteral(" (x") + QString::number(count) + QStringLiteral(")") : name;
}

// Renders a stored value whatever its JSON type: integers through jsonToInt64, other numbers as
// doubles, strings as they are. A missing key or any other type gives an empty string, which
// targetRows shows as a count of "1".
QString storedText(const Json &target, const char *key)
{
    const auto it = target.find(key);
    if (it == target.end())
        return {};
    if (it->is_number_integer())
        return QString::number(jsonToInt64(*it));
    if (it->is_number())
        return QString::number(it->get<double>());
    if (it->is_string())
        return it->get<QString>();
    return {};
}

// Two decimals; NaN is written as "NaN" instead of being passed to the number formatter.
QString fixed2(double value)
{
    return std::isnan(value) ? QStringLiteral("NaN") : QString::number(value, 'f', 2);
}

// What a custom target's AP modifier was read from, for reports of wrong summaries.
void logCustomTarget(const Json &target)
{
    // A missing key is logged as "null". The "extracted" figure is the integer value only when the
    // raw value is numeric, otherwise 0. The message is built before the call, even if debug
    // output is off.
    const auto raw = target.find("apModifier");
    const QString value = raw == target.end() ? QStringLiteral("null") : QString::fromStdString(raw->dump());
    const QString type = raw == target.end() ? QStringLiteral("null") : QString::fromLatin1(raw->type_name());
    const QString text = QStringLiteral("Export: custom target ") + jsonString(target, "name") + QStringLiteral(" raw apModifier=")
                         + value + QStringLiteral(" (") + type + QStringLiteral("), raw apModifierType=")
                         + jsonString(target, "apModifierType") + QStringLiteral(", extracted apModifier=")
                         + QString::number(raw != target.end() && raw->is_number() ? jsonToInt64(*raw) : 0);
    LoggingService::debug([text] { return text; });
}

QString tabbed(const QStringList &cells)
{
    return cells.join(u'\t');
}

} // namespace

// Levels outside 1 to 4 read "None"; activeModifierLabels only asks for levels above 0.
QString rerollText(int level)
{
    switch (level) {
    case 1:
        return QStringLiteral("Reroll 1s");
    case 2:
        return QStringLiteral("Reroll 1s & 2s");
    case 3:
        return QStringLiteral("Full Rerolls");
    case 4:
        return QStringLiteral("Fish for Crits");
    default:
        return QStringLiteral("None");
    }
}

// Replaces each tab, carriage return, line feed, vertical tab, form feed and the two other listed
// separator characters with a space, one for one. A cell then cannot split a row or start a new
// line, and its length stays the same.
QString safeCell(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c == u'\t' || c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == u'\v' || c == u'\f')
            c = u' ';
    }
    return out;
}

// After safeCell, a cell that begins with "=", "+", "-" or "@" gets a leading apostrophe so a
// spreadsheet reads it as text: "=SUM(A1)" becomes "'=SUM(A1)".
QString safeNameCell(const QString &text)
{
    const QString cell = safeCell(text);
    if (cell.startsWith(u'=') || cell.startsWith(u'+') || cell.startsWith(u'-') || cell.startsWith(u'@'))
        return QStringLiteral("'") + cell;
    return cell;
}

// Labels come out in a fixed order, and each appears only when its modifier differs from its
// neutral value (0 or false, or 6 for the critical thresholds). Ranged-only options are skipped
// for melee, and "Charged" is skipped for ranged.
QStringList activeModifierLabels(const MathhammerScreenModel &model)
{
    const MathhammerModifiers &m = model.modifiers();
    const bool ranged = model.isRanged();
    const bool eleventh = model.is11eRules();
    QStringList labels;
    if (m.hitModifier != 0)
        labels << QStringLiteral("Hit: ") + signedValue(m.hitModifier);
    if (m.woundModifier != 0)
        labels << QStringLiteral("Wound: ") + signedValue(m.woundModifier);
    // The condition label is only added alongside a non-zero wound modifier.
    if (m.woundModifier != 0 && m.woundModifierCondition != u"none") {
        const QString condition = woundConditionText(m.woundModifierCondition);
        if (!condition.isEmpty())
            labels << condition;
    }
    if (m.attacksModifier != 0)
        labels << QStringLiteral("A: ") + signedValue(m.attacksModifier);
    if (m.skillModifier != 0)
        labels << (ranged ? QStringLiteral("BS") : QStringLiteral("WS")) + QStringLiteral(": ") + signedValue(m.skillModifier);
    if (m.strengthModifier != 0)
        labels << QStringLiteral("S: ") + signedValue(m.strengthModifier);
    if (m.apModifier != 0)
        labels << QStringLiteral("AP: ") + signedValue(m.apModifier);
    // Codes 1, 2, -1 and -2 each have a label, -2 meaning halved damage; any other value adds
    // nothing.
    switch (m.damageModifier) {
    case 1:
        labels << QStringLiteral("+1 Damage");
        break;
    case 2:
        labels << QStringLiteral("+2 Damage");
        break;
    case -2:
        labels << QStringLiteral("Half Damage");
        break;
    case -1:
        labels << QStringLiteral("-1 Damage");
        break;
    default:
        break;
    }
    if (m.damageReroll)
        labels << QStringLiteral("Reroll Damage");
    if (m.attackReroll)
        labels << QStringLiteral("Reroll # of Attacks");
    if (m.hitRerollLevel > 0)
        labels << QStringLiteral("Hit: ") + rerollText(m.hitRerollLevel);
    if (m.woundRerollLevel > 0)
        labels << QStringLiteral("Wound: ") + rerollText(m.woundRerollLevel);
    if (m.criticalHitOn != 6)
        labels << QStringLiteral("Critical hit on ") + QString::number(m.criticalHitOn) + QStringLiteral("+");
    if (m.criticalWoundOn != 6)
        labels << QStringLiteral("Critical wound on ") + QString::number(m.criticalWoundOn) + QStringLiteral("+");
    if (m.sustainedHits > 0)
        labels << QStringLiteral("Sustained Hits ") + QString::number(m.sustainedHits);
    if (ranged && m.cover)
        labels << QStringLiteral("Cover");
    if (ranged && m.withinRange > 0)
        labels << QStringLiteral("Within ") + QString::number(m.withinRange) + QStringLiteral("\"");
    // The same flag is worded differently under the 11e rules.
    if (ranged && m.stationary)
        labels << (eleventh ? QStringLiteral("Moved 3 or less") : QStringLiteral("Stationary"));
    if (ranged && m.overwatch)
        labels << QStringLiteral("Overwatch");
    if (ranged && eleventh && m.indirectFire == 1)
        labels << QStringLiteral("Indirect (Sighted)");
    if (ranged && eleventh && m.indirectFire == 2)
        labels << QStringLiteral("Indirect (Unsighted)");
    if (m.feelNoPain > 0)
        labels << QStringLiteral("Feel No Pain ") + QString::number(m.feelNoPain) + QStringLiteral("+");
    if (m.lethalHits)
        labels << QStringLiteral("Lethal Hits");
    if (m.devastatingWounds)
        labels << QStringLiteral("Devastating Wounds");
    if (!ranged && m.charged)
        labels << QStringLiteral("Charged");
    // Precision 1 never gets a label; 0 and 2 are listed only when the model reports precision as
    // relevant.
    if ((m.precision == 0 || m.precision == 2) && model.precisionRelevant())
        labels << (m.precision == 0 ? QStringLiteral("No Precision") : QStringLiteral("Precision: Always"));
    if (m.singleRerollStage != 0)
        labels << QStringLiteral("Single Reroll (") + stageText(m.singleRerollStage) + QStringLiteral(") x")
                      + QString::number(m.singleRerollCount);
    if (m.flipToSixStage != 0)
        labels << QStringLiteral("Flip to 6 (") + stageText(m.flipToSixStage) + QStringLiteral(") x")
                      + QString::number(m.flipToSixCount);
    if (m.rerollOneDamage > 0)
        labels << QStringLiteral("Reroll One Damage x") + QString::number(m.rerollOneDamage);
    if (ranged && model.firePistols() && model.loadout().hasPistolChoice(model.inPlayPredicate()))
        labels << QStringLiteral("Models with pistols fire pistols");
    // Lists only the groups that have an entry in modelsLeft differing from their full size, for
    // example "Squad: 3 of 5 left".
    for (const MathhammerModelGroup &group : model.loadout().groups) {
        const auto left = model.modelsLeft().constFind(group.id);
        if (left != model.modelsLeft().constEnd() && *left != group.models)
            labels << group.name + QStringLiteral(": ") + QString::number(*left) + QStringLiteral(" of ")
                          + QString::number(group.models) + QStringLiteral(" left");
    }
    return labels;
}

std::vector<MathhammerSummaryWeapon> weaponRows(const MathhammerScreenModel &model)
{
    // Computed once and passed to countFor for every row, so all counts come from the same firing
    // state.
    const MathhammerFiring firing = model.computeFiring();
    const auto included = [&model](const Profile &profile) {
        return !model.excludedWeapons().contains(profileKey(profile));
    };
    std::vector<MathhammerSummaryWeapon> rows;
    const std::vector<ProfileList> &groups = model.profileGroups();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // One row per multi-profile weapon: the variant chosen for group i.
        const ProfilePtr &profile = groups[i][std::size_t(model.chosenVariant(int(i)))];
        if (included(*profile))
            rows.push_back({profile, withCount(withoutMarker(profile->name), model.countFor(*profile, firing))});
    }
    for (const ProfilePtr &profile : model.singleProfiles()) {
        if (included(*profile))
            rows.push_back({profile, withCount(profile->name, model.countFor(*profile, firing))});
    }
    return rows;
}

// An edit stored under "profileKey::name" wins over the printed value, even when the edit is
// empty; for example, an edit of "5" shows instead of a printed "4".
QString characteristicValue(const MathhammerScreenModel &model, const Profile &profile, const QString &name)
{
    const QString key = profileKey(profile) + QStringLiteral("::") + name;
    if (const auto edit = model.characteristicEdits().constFind(key); edit != model.characteristicEdits().constEnd())
        return *edit;
    const Characteristic *c = firstNamed(profile, name);
    return c ? c->value : QStringLiteral("-");
}

// True when the rules marked the printed characteristic as modified or when the user has an edit
// for it.
bool isCharacteristicModified(const MathhammerScreenModel &model, const Profile &profile, const QString &name)
{
    const Characteristic *c = firstNamed(profile, name);
    if (c && c->isModified)
        return true;
    return model.characteristicEdits().contains(profileKey(profile) + QStringLiteral("::") + name);
}

QString characteristicCell(const MathhammerScreenModel &model, const Profile &profile, const QString &name)
{
    return characteristicValue(model, profile, name)
           + (isCharacteristicModified(model, profile, name) ? QStringLiteral("*") : QString());
}

// Splits the printed keywords on ", " and drops empty and "-" parts. It then appends each added
// keyword marked "*", unless its normalized form matches a printed one. An added "anti infantry
// 4+" is not repeated after a printed "Anti-Infantry 4+".
QString keywordsText(const MathhammerScreenModel &model, const Profile &profile)
{
    QStringList parts;
    const QString printed = characteristicValue(model, profile, QStringLiteral("Keywords"));
    if (!printed.isEmpty() && printed != u"-") {
        for (const QString &part : printed.split(QStringLiteral(", "))) {
            const QString keyword = part.trimmed();
            if (!keyword.isEmpty() && keyword != u"-")
                parts.append(keyword);
        }
    }
    QStringList own;
    for (const QString &keyword : parts)
        own.append(normalizedKeyword(keyword));
    for (const QString &added : model.addedKeywords().value(profileKey(profile))) {
        if (!own.contains(normalizedKeyword(added)))
            parts.append(added + QStringLiteral("*"));
    }
    return parts.join(QStringLiteral(", "));
}

QString skillColumn(const MathhammerScreenModel &model)
{
    return model.isRanged() ? QStringLiteral("BS") : QStringLiteral("WS");
}

std::vector<MathhammerSummaryTarget> targetRows(MathhammerScreenModel &model)
{
    using namespace mathhammer_display;
    std::vector<MathhammerSummaryTarget> rows;
    for (const Json &target : model.targetDefinitions()) {
        const std::vector<WeaponBreakdown> breakdowns = model.breakdownsFor(target);
        double damage = 0.0;
        double kills = 0.0;
        for (const WeaponBreakdown &row : breakdowns) {
            damage += row.damage;
            kills += row.modelsKilled;
        }
        // The trade is empty or NaN when it cannot be computed, and both show as "-". Otherwise it
        // is rounded to a percent, so 1.234 shows "123%".
        const std::optional<double> trade = model.pointsKilledPerPoint(kills, target);
        MathhammerSummaryTarget line;
        const QString number = storedText(target, "number");
        // For example "5x Intercessors"; a target with no stored number shows "1x".
        line.target = (number.isEmpty() ? QStringLiteral("1") : number) + QStringLiteral("x ") + jsonString(target, "name");
        line.toughness = storedText(target, "toughness");
        line.wounds = targetStat(target, QStringLiteral("wounds"));
        line.save = targetStat(target, QStringLiteral("save"));
        line.invul = targetStat(target, QStringLiteral("invul"));
        line.damage = fixed2(damage);
        line.kills = fixed2(kills);
        line.trade = trade && !std::isnan(*trade) ? QString::number(std::lround(*trade * 100)) + QStringLiteral("%")
                                                  : QStringLiteral("-");
        line.modifierParts = targetModifierParts(target);
        // Only composite targets set groupLabels, which textSummary uses to decide whether to
        // print the group and firing-order lines.
        if (MathhammerTarget::isComposite(target)) {
            QStringList labels;
            for (const TargetGroup &group : MathhammerTarget::groupsOf(target))
                labels.append(group.label());
            line.groupLabels = labels;
            line.firingOrder = model.firingOrderNames(target);
        }
        rows.push_back(line);
    }
    return rows;
}

QString textSummary(MathhammerScreenModel &model)
{
    QStringList lines;
    lines << QStringLiteral("Kestrine Mathhammer") << safeNameCell(model.attackers().allNames())
          << (model.isRanged() ? QStringLiteral("Ranged Summary") : QStringLiteral("Melee Summary")) << QString();

    const std::vector<MathhammerSummaryWeapon> weapons = weaponRows(model);
    // Tested against every profile of this attack type before exclusions, so switching all weapons
    // off prints the header with no rows instead of "No … weapons found".
    const bool anyOfMode = !model.profileGroups().empty() || !model.singleProfiles().empty();
    if (!anyOfMode) {
        lines << QStringLiteral("No ") + (model.isRanged() ? QStringLiteral("ranged") : QStringLiteral("melee"))
                     + QStringLiteral(" weapons found");
    } else {
        const QStringList columns = {QStringLiteral("A"), skillColumn(model), QStringLiteral("S"), QStringLiteral("AP"),
                                     QStringLiteral("D")};
        lines << tabbed(QStringList{QStringLiteral("Name")} + columns);
        for (const MathhammerSummaryWeapon &weapon : weapons) {
            QStringList cells{safeNameCell(weapon.name)};
            for (const QString &column : columns)
                cells << safeCell(characteristicCell(model, *weapon.profile, column));
            lines << tabbed(cells);
        }
    }
    lines << QString();

    const QStringList labels = activeModifierLabels(model);
    if (!labels.isEmpty()) {
        lines << QStringLiteral("Active Modifiers");
        for (const QString &label : labels)
            lines << QStringLiteral("• ") + safeCell(label);
    }
    lines << QString();

    lines << QStringLiteral("Damage Results")
          << tabbed({QStringLiteral("Target"), QStringLiteral("T"), QStringLiteral("W"), QStringLiteral("Sv"),
                     QStringLiteral("Invul"), QStringLiteral("Avg Dmg"), QStringLiteral("Avg Kills"), QStringLiteral("Trade")});
    // Custom targets are logged here, before their rows are built.
    for (const Json &target : model.targetDefinitions()) {
        if (jsonBool(target, "isCustom"))
            logCustomTarget(target);
    }
    for (const MathhammerSummaryTarget &row : targetRows(model)) {
        lines << tabbed({safeNameCell(row.target), safeCell(row.toughness), safeCell(row.wounds), safeCell(row.save),
                         safeCell(row.invul), row.damage, row.kills, row.trade});
        if (!row.modifierParts.isEmpty())
            lines << QStringLiteral("  ") + safeCell(row.modifierParts.join(QStringLiteral(", ")));
        if (row.groupLabels) {
            lines << QStringLiteral("  ") + safeCell(row.groupLabels->join(QStringLiteral(", ")));
            lines << QStringLiteral("  Firing order: ") + safeCell(row.firingOrder.join(QStringLiteral(", ")));
        }
    }
    // Lines are joined with "\n", and the text ends with one.
    return lines.join(u'\n') + u'\n';
}

} // namespace kestrine::mathhammer_summary
