/*
 * Turns roster selections into summary tables of unit and weapon profiles, plus a sorted ability
 * list for the single-unit summary, and writes the army summary as tab-separated text. collect
 * walks each selection tree and sorts profiles into unit, weapon and ability buckets, keeping the
 * nearest model's name as bearer and the selection's number. buildArmySummaryData merges identical
 * rows across the whole army with dedupSummaryRows. buildUnitSummaryData sums repeats through
 * SummedRows. Characteristic values are stripped of markup, and modified ones get a trailing '*'.
 */
#include "export/army_summary.h"

#include "rules/engine/roster_utils.h"

#include <QRegularExpression>

#include <algorithm>

namespace kestrine {

namespace {

// InSv is inserted at index 3 later, giving M T Sv InSv W Ld OC, the order of the text header.
const QStringList kUnitStats{QStringLiteral("M"), QStringLiteral("T"), QStringLiteral("Sv"), QStringLiteral("W"),
                             QStringLiteral("Ld"), QStringLiteral("OC")};

// Uses the first characteristic whose name matches in any case. '*' is appended only when the
// value is modified and not blank. No match gives empty, which orDash turns into "-".
QString charValue(const Profile &profile, const QString &name)
{
    for (const Characteristic &characteristic : profile.characteristics) {
        if (characteristic.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QString value = ArmySummary::cleanSummaryValue(characteristic.value);
        if (characteristic.isModified && !value.trimmed().isEmpty())
            value += u'*';
        return value;
    }
    return {};
}

QString orDash(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("-") : value;
}

QString summaryInvulnValue(const ProfileList &profiles)
{
    // Matches a single digit followed by "+". Example: "Invulnerable Save (4+)" gives "4+", and a
    // name containing '*' gives "4+*". No matching ability gives "-".
    static const QRegularExpression save(QStringLiteral("(\\d\\+)"));
    for (const ProfilePtr &profile : profiles) {
        if (!profile->name.startsWith(QStringLiteral("Invulnerable Save")))
            continue;
        const QRegularExpressionMatch match = save.match(profile->name);
        if (!match.hasMatch())
            continue;
        return match.captured(1) + (profile->name.contains(u'*') ? QStringLiteral("*") : QString());
    }
    return QStringLiteral("-");
}

enum class Kind { unit, weapon, ability };

Kind kindOf(const Profile &profile)
{
    // The exact type "Unit" is a unit profile. Any type containing "weapon" (any case) is a
    // weapon. Everything else is an ability.
    if (profile.typeName == u"Unit")
        return Kind::unit;
    if (profile.typeName.toLower().contains(QStringLiteral("weapon")))
        return Kind::weapon;
    return Kind::ability;
}

struct Held
{
    ProfilePtr profile;
    QString bearer;
    // The count of the selection that carried the profile; it is not multiplied by parent counts.
    qint64 number = 1;
};

struct Collected
{
    std::vector<Held> units;
    std::vector<Held> weapons;
    ProfileList abilities;
};

// bearer is taken by value, so a model's name applies only within its own subtree. Example: a
// weapon directly on squad "Squad" bears "Squad", and one under model "Sergeant" bears "Sergeant".
void collect(const Selection &selection, QString bearer, Collected &out)
{
    if (selection.type == u"model")
        bearer = selection.name;
    if (selection.profiles) {
        for (const ProfilePtr &profile : *selection.profiles) {
            switch (kindOf(*profile)) {
            case Kind::unit: out.units.push_back({profile, bearer, selection.number}); break;
            case Kind::weapon: out.weapons.push_back({profile, bearer, selection.number}); break;
            case Kind::ability: out.abilities.push_back(profile); break;
            }
        }
    }
    if (selection.selections) {
        for (const SelectionPtr &child : *selection.selections)
            collect(*child, bearer, out);
    }
}

QString profileName(const Profile &profile)
{
    QString name = profile.name;
    name.replace(QStringLiteral("➤"), QStringLiteral(">"));
    return name;
}

bool isMeleeRange(const QString &range)
{
    QString value = range;
    // The '*' added by charValue is stripped, so "Melee*" still counts as melee.
    if (value.endsWith(u'*'))
        value.chop(1);
    return value.trimmed().toLower() == u"melee";
}

QString keywordsOf(const Profile &profile)
{
    const QString keywords = charValue(profile, QStringLiteral("Keywords"));
    // A "-" keyword value counts as no keywords.
    return keywords == u"-" ? QString() : keywords;
}

std::vector<SummaryRowData> dedupSummaryRows(const std::vector<SummaryRowData> &rows)
{
    std::vector<SummaryRowData> kept;
    // Per signature: unit name to its total count, in first-seen order.
    QHash<QString, std::vector<std::pair<QString, qint64>>> totals;
    // First pass: the first row of each signature is kept, and counts are summed per unit name for
    // that signature.
    for (const SummaryRowData &row : rows) {
        const QString signature = row.signature();
        auto &perUnit = totals[signature];
        if (perUnit.empty())
            kept.push_back(row);
        auto it = std::find_if(perUnit.begin(), perUnit.end(), [&row](const auto &e) { return e.first == row.unitName; });
        if (it == perUnit.end())
            perUnit.emplace_back(row.unitName, row.count);
        else
            it->second += row.count;
    }
    QHash<QString, int> namesCarried;
    for (const SummaryRowData &row : kept)
        namesCarried[row.name] += 1;
    std::vector<SummaryRowData> out;
    // Second pass: a name carried by only one kept row stays as is. Rows that share a name but
    // differ in stats get the unit with the largest total for their signature appended. Example:
    // "Bolt pistol (Squad)" and "Bolt pistol (Captain)". Ties go to the first-seen unit because
    // the comparison is strict.
    for (const SummaryRowData &row : kept) {
        if (namesCarried.value(row.name) <= 1) {
            out.push_back(row);
            continue;
        }
        QString best;
        qint64 bestTotal = -1;
        for (const auto &[unit, total] : totals.value(row.signature())) {
            if (total > bestTotal) {
                best = unit;
                bestTotal = total;
            }
        }
        if (best.isEmpty() || best == row.name) {
            out.push_back(row);
            continue;
        }
        SummaryRowData renamed = row;
        renamed.name = row.name + QStringLiteral(" (") + best + u')';
        renamed.unitName = best;
        renamed.count = 1;
        out.push_back(renamed);
    }
    return out;
}

void sortByName(std::vector<SummaryRowData> &rows)
{
    // Stable, so rows with equal names keep their first-seen order.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
}

int abilityPriority(const QString &name)
{
    // Order: invulnerable saves 1, ordinary abilities 2, Leader 3, Damaged 4.
    if (name.startsWith(QStringLiteral("Invulnerable Save")))
        return 1;
    if (name.startsWith(QStringLiteral("Leader")))
        return 3;
    if (name.startsWith(QStringLiteral("Damaged")))
        return 4;
    return 2;
}

// Rows of one kind kept once per signature with their numbers summed, in first-seen order.
struct SummedRows
{
    std::vector<SummaryRowData> rows;
    std::vector<qint64> numbers;

    // A linear scan over the kept rows, so repeated rows only add to the number of their first
    // occurrence.
    void add(const SummaryRowData &row, qint64 number)
    {
        const QString signature = row.signature();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].signature() == signature) {
                numbers[i] += number;
                return;
            }
        }
        rows.push_back(row);
        numbers.push_back(number);
    }
};

// The square bullets replaced, then the bold and caps markups removed (never across lines).
QString withoutMarkup(const QString &text, const QString &bullet)
{
    // Lazy groups and '.' not matching newlines keep each markup pair within one line. Bullets are
    // replaced before the markup is stripped.
    static const QRegularExpression bold(QStringLiteral("\\*\\*(.*?)\\*\\*"));
    static const QRegularExpression caps(QStringLiteral("\\^\\^(.*?)\\^\\^"));
    QString out = text;
    out.replace(QStringLiteral("■"), bullet);
    out.replace(bold, QStringLiteral("\\1"));
    out.replace(caps, QStringLiteral("\\1"));
    return out;
}

} // namespace

QString SummaryRowData::signature() const
{
    // unitName and count are not part of the signature, so the same profile on different units
    // matches.
    return name + QStringLiteral("::") + values.join(QStringLiteral("::")) + QStringLiteral("::") + keywords;
}

namespace ArmySummary {

QString cleanSummaryValue(const QString &text)
{
    return withoutMarkup(text, QStringLiteral("-"));
}

QString cleanSummaryDescription(const QString &text)
{
    // In descriptions each square bullet starts a new line. In values it becomes a plain "-".
    return withoutMarkup(text, QStringLiteral("\n-"));
}

ArmySummaryData buildArmySummaryData(const SelectionList &selections)
{
    ArmySummaryData data;
    for (const SelectionPtr &top : selections) {
        Collected found;
        collect(*top, top->name, found);
        // The invulnerable value comes from this top-level unit's own tree. It is used only where
        // a unit profile has no InSv of its own.
        const QString invuln = summaryInvulnValue(found.abilities);
        for (const Held &held : found.units) {
            QStringList values;
            for (const QString &stat : kUnitStats)
                values << orDash(charValue(*held.profile, stat));
            const QString own = charValue(*held.profile, QStringLiteral("InSv"));
            values.insert(3, own.isEmpty() ? invuln : own);
            // Each unit profile occurrence counts 1, and unit rows have no keywords.
            data.units.push_back({profileName(*held.profile), top->name, 1, values, QString()});
        }
        for (const Held &held : found.weapons) {
            const Profile &profile = *held.profile;
            const QString range = charValue(profile, QStringLiteral("Range"));
            QStringList values;
            const bool melee = isMeleeRange(range);
            // Melee rows have no range column, matching the melee header.
            if (!melee)
                values << range;
            const QStringList columns = melee ? QStringList{QStringLiteral("A"), QStringLiteral("WS"), QStringLiteral("S"),
                                                            QStringLiteral("AP"), QStringLiteral("D")}
                                              : QStringList{QStringLiteral("A"), QStringLiteral("BS"), QStringLiteral("S"),
                                                            QStringLiteral("AP"), QStringLiteral("D")};
            for (const QString &column : columns)
                values << orDash(charValue(profile, column));
            SummaryRowData row{profileName(profile), held.bearer, held.number, values, keywordsOf(profile)};
            (melee ? data.melee : data.ranged).push_back(row);
        }
    }
    // Deduplicated before sorting. Unit rows are not sorted and keep roster order.
    data.units = dedupSummaryRows(data.units);
    data.ranged = dedupSummaryRows(data.ranged);
    data.melee = dedupSummaryRows(data.melee);
    sortByName(data.ranged);
    sortByName(data.melee);
    return data;
}

UnitSummaryData buildUnitSummaryData(const SelectionList &selections)
{
    static const QRegularExpression savePattern(QStringLiteral("\\d\\+"));
    SummedRows units;
    SummedRows weapons;
    ProfileList abilities;
    QStringList abilityNames;
    for (std::size_t i = 0; i < selections.size(); ++i) {
        const Selection &selection = *selections[i];
        Collected found;
        collect(selection, selection.name, found);
        const QString invuln = summaryInvulnValue(found.abilities);
        ProfileList unitProfiles;
        for (const Held &held : found.units) {
            unitProfiles.push_back(held.profile);
            QStringList values;
            for (const QString &stat : {QStringLiteral("M"), QStringLiteral("T"), QStringLiteral("Sv")})
                values << orDash(charValue(*held.profile, stat));
            const QString own = charValue(*held.profile, QStringLiteral("InSv"));
            // No orDash here, because summaryInvulnValue already returns "-" when there is no
            // save.
            values << (own.isEmpty() ? invuln : own);
            for (const QString &stat : {QStringLiteral("W"), QStringLiteral("Ld"), QStringLiteral("OC")})
                values << orDash(charValue(*held.profile, stat));
            units.add({profileName(*held.profile), selection.name, 1, values, QString()}, held.number);
        }
        for (const Held &held : found.weapons) {
            const Profile &profile = *held.profile;
            const QString bs = charValue(profile, QStringLiteral("BS"));
            // One skill column: BS, or WS when BS is missing, left empty if both are missing.
            // Range is kept for melee too, which the weapon sort below relies on.
            const QStringList values{orDash(charValue(profile, QStringLiteral("Range"))),
                                     orDash(charValue(profile, QStringLiteral("A"))),
                                     bs.isEmpty() ? charValue(profile, QStringLiteral("WS")) : bs,
                                     orDash(charValue(profile, QStringLiteral("S"))),
                                     orDash(charValue(profile, QStringLiteral("AP"))),
                                     orDash(charValue(profile, QStringLiteral("D")))};
            weapons.add({profileName(profile), selection.name, 1, values, keywordsOf(profile)}, held.number);
        }
        // With an unconditional invulnerable save on the unit profiles, every "Invulnerable Save"
        // ability is dropped. Otherwise only plain ones with a save value and no '*' are dropped,
        // and starred conditional ones stay.
        const bool unconditional = RosterUtils::unitProfilesCarryUnconditionalInvuln(unitProfiles);
        for (const ProfilePtr &profile : found.abilities) {
            const QString &name = profile->name;
            if (name.startsWith(QStringLiteral("Invulnerable Save"))
                && (unconditional || (!name.contains(u'*') && savePattern.match(name).hasMatch())))
                continue;
            if (RosterUtils::isAttachmentMarkerName(name))
                continue;
            // Ability names are kept once across all selections, so the first selection wins.
            // abilityNames stores the unsuffixed name.
            if (abilityNames.contains(name))
                continue;
            abilityNames << name;
            // From the second selection on, an ability is added under a suffixed name such as
            // "Oath (Captain)", unless it shares the selection's name.
            if (i >= 1 && name != selection.name)
                abilities.push_back(profile->copyWith(
                    [&selection](Profile &copy) { copy.name = copy.name + QStringLiteral(" (") + selection.name + u')'; }));
            else
                abilities.push_back(profile);
        }
    }
    UnitSummaryData data;
    for (std::size_t i = 0; i < units.rows.size(); ++i) {
        SummaryRowData row = units.rows[i];
        // A summed number above 1 is shown as " (x3)" and stored as the row's count.
        if (units.numbers[i] > 1) {
            row.name += QStringLiteral(" (x%1)").arg(units.numbers[i]);
            row.count = units.numbers[i];
        }
        data.unitRows.push_back(row);
    }
    // The profile column shows for two or more rows, or for one row that stands for several
    // models.
    data.showProfileColumn = data.unitRows.size() >= 2 || (data.unitRows.size() == 1 && data.unitRows.front().count > 1);
    for (std::size_t i = 0; i < weapons.rows.size(); ++i) {
        SummaryRowData row = weapons.rows[i];
        if (weapons.numbers[i] > 1)
            row.name += QStringLiteral(" (x%1)").arg(weapons.numbers[i]);
        data.weaponRows.push_back(row);
    }
    // Ranged rows come before melee rows, then rows sort by name.
    std::stable_sort(data.weaponRows.begin(), data.weaponRows.end(), [](const auto &a, const auto &b) {
        const bool ma = isMeleeRange(a.values.front());
        const bool mb = isMeleeRange(b.values.front());
        if (ma != mb)
            return !ma;
        return a.name < b.name;
    });
    std::stable_sort(abilities.begin(), abilities.end(), [](const ProfilePtr &a, const ProfilePtr &b) {
        const int pa = abilityPriority(a->name);
        const int pb = abilityPriority(b->name);
        if (pa != pb)
            return pa < pb;
        return a->name < b->name;
    });
    data.abilities = abilities;
    return data;
}

// Costs and child signatures are sorted, so the result does not depend on the order of selections.
// Example shape: "entry|2|model|pts:10[childA,childB]".
QString selectionContentSignature(const Selection &selection)
{
    QStringList costs;
    if (selection.costs) {
        for (const auto &cost : *selection.costs)
            costs << cost->typeId + u':' + cost->value;
    }
    std::sort(costs.begin(), costs.end());
    QStringList children;
    if (selection.selections) {
        for (const SelectionPtr &child : *selection.selections)
            children << selectionContentSignature(*child);
    }
    std::sort(children.begin(), children.end());
    // A missing type contributes an empty field.
    return selection.entryId + u'|' + QString::number(selection.number) + u'|' + selection.type.value_or(QString()) + u'|'
        + costs.join(u';') + u'[' + children.join(u',') + u']';
}

QString buildArmySummaryText(const QString &title, const ArmySummaryData &data)
{
    QString out = QStringLiteral("Kestrine Profiles Summary\n") + title + u'\n';
    // Empty sections are skipped entirely. Cells are tab-separated, with keywords as the last cell
    // for weapons.
    const auto table = [&out](const QString &section, const QStringList &header,
                              const std::vector<SummaryRowData> &rows, bool keywords) {
        if (rows.empty())
            return;
        out += u'\n' + section + u'\n' + header.join(u'\t') + u'\n';
        for (const SummaryRowData &row : rows) {
            QStringList cells{row.name};
            cells << row.values;
            if (keywords)
                cells << row.keywords;
            out += cells.join(u'\t') + u'\n';
        }
    };
    table(QStringLiteral("Units"),
          {QStringLiteral("Name"), QStringLiteral("M"), QStringLiteral("T"), QStringLiteral("Sv"), QStringLiteral("InSv"),
           QStringLiteral("W"), QStringLiteral("Ld"), QStringLiteral("OC")},
          data.units, false);
    table(QStringLiteral("Ranged Weapons"),
          {QStringLiteral("Weapon"), QStringLiteral("Range"), QStringLiteral("A"), QStringLiteral("BS"), QStringLiteral("S"),
           QStringLiteral("AP"), QStringLiteral("D"), QStringLiteral("Keywords")},
          data.ranged, true);
    table(QStringLiteral("Melee Weapons"),
          {QStringLiteral("Weapon"), QStringLiteral("A"), QStringLiteral("WS"), QStringLiteral("S"), QStringLiteral("AP"),
           QStringLiteral("D"), QStringLiteral("Keywords")},
          data.melee, true);
    return out;
}

} // namespace ArmySummary

} // namespace kestrine
