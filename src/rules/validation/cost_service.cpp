/*
 * CostService picks cost values by cost name, not by type id: 'pts' for points, 'Crusade Points'
 * for Crusade points, and 'Detachment Points' or 'DP' for detachment points. subtreeSum multiplies
 * a selection's own matching costs by max(1, number) and adds its children's sums without that
 * multiplier. The total, category and deployed sums all apply it to the top-level selections of
 * forces. The text builders join up to three parts with ', '. They show Crusade parts only in a
 * Crusade list and detachment parts only when isEleventhEdition holds, and most of them drop any
 * part whose value is not positive.
 */
#include "rules/validation/cost_service.h"

#include "rules/validation/points_limit.h"
#include "rules/engine/roster_access.h"

#include "gamedata/army_list.h"
#include "gamedata/army_list_metadata.h"
#include "gamedata/edition.h"
#include "gamedata/selection_entry.h"

#include <cmath>

namespace kestrine {

namespace {

using CostTest = bool (*)(const QString &name);

bool isPoints(const QString &name)
{
    // Names are compared exactly, so a cost named 'Pts' or ' pts' is not counted, unlike in the
    // detachment test.
    return name == u"pts";
}

bool isCrusadePoints(const QString &name)
{
    return name == u"Crusade Points";
}

bool isDetachmentPoints(const QString &name)
{
    return CostService::isDetachmentPointsCostName(name);
}

qint64 subtreeSum(const Selection &selection, CostTest counts)
{
    qint64 own = 0;
    if (selection.costs) {
        for (const auto &cost : *selection.costs) {
            if (counts(cost->name))
                own += CostService::costValue(cost->value);
        }
    }
    // A number of 0 or less still counts the own costs once. Example: own costs of 15 with number
    // 3 give 45, and with number 0 give 15.
    qint64 total = own * std::max<qint64>(1, selection.number);
    for (const auto &child : roster::children(selection))
        total += subtreeSum(*child, counts);
    return total;
}

template <typename Sum> qint64 overTopLevel(const ArmyList &list, Sum sum)
{
    qint64 total = 0;
    for (const auto &force : list.forces()) {
        for (const auto &selection : force->selections)
            total += sum(*selection);
    }
    return total;
}

bool hasPrimaryCategory(const Selection &selection, const CategoryEntry &category)
{
    for (const auto &held : roster::categories(selection)) {
        if (held.entryId == category.id && held.primary)
            return true;
    }
    return false;
}

// An edition marked unknown is rejected even when its id matches.
bool isEleventhEdition(const ArmyList &list)
{
    const Edition edition = EditionUtils::editionFor(list.gameSystemId);
    return edition.id == u"wh40k-11e" && !edition.isUnknown;
}

void append(QString &text, const QString &part)
{
    text = text.isEmpty() ? part : text + u", "_qs + part;
}

QString number(qint64 value)
{
    return QString::number(value);
}

// The value text of the entry's first cost that passes the test: "0" when the entry has costs
// but none passes, none when it has no cost list.
std::optional<QString> entryCostText(const SelectionEntry &entry, CostTest counts)
{
    if (!entry.costs)
        return std::nullopt;
    for (const auto &cost : *entry.costs) {
        if (counts(cost->name))
            return cost->value;
    }
    // Costs that exist but don't match give '0', which isShownText then hides. A missing cost list
    // gives no text at all.
    return QStringLiteral("0");
}

bool isShownText(const std::optional<QString> &text)
{
    return text && !text->isEmpty() && *text != u"0";
}

} // namespace

const CostService &CostService::instance()
{
    // The function-local static is built once, on the first call.
    static const CostService service;
    return service;
}

qint64 CostService::costValue(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Infinite and NaN values also read as 0. Rounding is half away from zero: '10.5' gives 11 and
    // '-2.5' gives -3.
    if (!ok || !std::isfinite(value))
        return 0;
    return std::llround(value);
}

bool CostService::isDetachmentPointsCostName(const std::optional<QString> &name)
{
    if (!name)
        return false;
    const QString trimmed = name->trimmed();
    // Only these two names match. Example: ' dp ' matches but 'DPs' does not.
    return trimmed.compare(u"Detachment Points", Qt::CaseInsensitive) == 0
        || trimmed.compare(u"DP", Qt::CaseInsensitive) == 0;
}

qint64 CostService::calculateSelectionPoints(const Selection &selection) const
{
    return subtreeSum(selection, isPoints);
}

qint64 CostService::calculateSelectionCrusadePoints(const Selection &selection) const
{
    return subtreeSum(selection, isCrusadePoints);
}

qint64 CostService::calculateSelectionDetachmentPoints(const Selection &selection) const
{
    return subtreeSum(selection, isDetachmentPoints);
}

qint64 CostService::calculateDeployedSelectionPoints(const Selection &selection) const
{
    // Only the selection's own deployed state decides, and a deployed selection counts its whole
    // subtree.
    return selection.isDeployed() ? calculateSelectionPoints(selection) : 0;
}

qint64 CostService::calculateDeployedSelectionCrusadePoints(const Selection &selection) const
{
    return selection.isDeployed() ? calculateSelectionCrusadePoints(selection) : 0;
}

qint64 CostService::calculateTotalPoints(const ArmyList &list) const
{
    return overTopLevel(list, [this](const Selection &s) { return calculateSelectionPoints(s); });
}

qint64 CostService::calculateTotalDetachmentPoints(const ArmyList &list) const
{
    return overTopLevel(list, [this](const Selection &s) { return calculateSelectionDetachmentPoints(s); });
}

qint64 CostService::calculateTotalCrusadePoints(const ArmyList &list) const
{
    // Outside a Crusade list the Crusade total is 0, even when selections carry Crusade costs.
    if (!isCrusadeForce(list))
        return 0;
    return overTopLevel(list, [this](const Selection &s) { return calculateSelectionCrusadePoints(s); });
}

qint64 CostService::calculateDeployedPoints(const ArmyList &list) const
{
    return overTopLevel(list, [this](const Selection &s) { return calculateDeployedSelectionPoints(s); });
}

qint64 CostService::calculateDeployedCrusadePoints(const ArmyList &list) const
{
    if (!isCrusadeForce(list))
        return 0;
    return overTopLevel(list,
                        [this](const Selection &s) { return calculateDeployedSelectionCrusadePoints(s); });
}

qint64 CostService::calculateCategoryPoints(const CategoryEntry &category, const Force &force) const
{
    qint64 total = 0;
    for (const auto &selection : force.selections) {
        // Only top-level selections that hold the category as primary count; holding it as a
        // secondary category adds nothing.
        if (hasPrimaryCategory(*selection, category))
            total += calculateSelectionPoints(*selection);
    }
    return total;
}

qint64 CostService::calculateCategoryCrusadePoints(const CategoryEntry &category, const Force &force,
                                                   const ArmyList &list) const
{
    if (!isCrusadeForce(list))
        return 0;
    qint64 total = 0;
    for (const auto &selection : force.selections) {
        if (hasPrimaryCategory(*selection, category))
            total += calculateSelectionCrusadePoints(*selection);
    }
    return total;
}

bool CostService::isCrusadeForce(const ArmyList &list) const
{
    const ForceList forces = list.forces();
    if (forces.empty())
        return false;
    const Force &first = *forces.front();
    // Only the first force decides, either by the fixed entry id or by a case-sensitive 'Crusade'
    // in its name.
    return first.id == crusadeForceEntryId || first.name.contains(u"Crusade");
}

QString CostService::getSelectionCostText(const Selection &selection, const ArmyList &list,
                                          bool includeDetachmentPoints) const
{
    const qint64 points = calculateSelectionPoints(selection);
    // A zero or negative points sum leaves out the points part, so a free unit shows an empty text
    // or a text that starts with its Crusade part.
    QString text = points > 0 ? number(points) + u" pts"_qs : QString();
    if (isCrusadeForce(list)) {
        const qint64 crusade = calculateSelectionCrusadePoints(selection);
        if (crusade > 0)
            append(text, number(crusade) + u" CrPts"_qs);
    }
    // Detachment points appear only when the caller asks for them and the edition test passes.
    if (includeDetachmentPoints && isEleventhEdition(list)) {
        const qint64 detachment = calculateSelectionDetachmentPoints(selection);
        if (detachment > 0)
            append(text, number(detachment) + u" DP"_qs);
    }
    return text;
}

QString CostService::getCategoryCostText(const CategoryEntry &category, const Force &force,
                                         const ArmyList &list) const
{
    const qint64 points = calculateCategoryPoints(category, force);
    QString text = points > 0 ? number(points) + u" pts"_qs : QString();
    if (isCrusadeForce(list)) {
        const qint64 crusade = calculateCategoryCrusadePoints(category, force, list);
        if (crusade >= 1)
            append(text, number(crusade) + u" CrPts"_qs);
    }
    return text;
}

QString CostService::getSelectionEntryCostText(const SelectionEntry &entry, const ArmyList &list) const
{
    const auto points = entryCostText(entry, isPoints);
    // Entry texts are shown as written in the game data, without rounding: '12.5' shows as '12.5
    // pts'. Only the detachment part goes through costValue.
    QString text = isShownText(points) ? *points + u" pts"_qs : QString();
    if (isCrusadeForce(list)) {
        const auto crusade = entryCostText(entry, isCrusadePoints);
        if (isShownText(crusade))
            append(text, *crusade + u" CrPts"_qs);
    }
    if (isEleventhEdition(list)) {
        const qint64 detachment = costValue(entryCostText(entry, isDetachmentPoints).value_or(u"0"_qs));
        if (detachment > 0)
            append(text, number(detachment) + u" DP"_qs);
    }
    return text;
}

QString CostService::getTotalCostText(const ArmyList &list, bool includeDetachmentPoints) const
{
    QString text;
    const qint64 points = calculateTotalPoints(list);
    // A Crusade list shows 'deployed / total', for example '500 pts 10 CrPts / 1000 pts 25 CrPts'.
    // The deployed part shows a Crusade figure whenever the total has one, even when the deployed
    // figure is 0.
    if (isCrusadeForce(list)) {
        const qint64 deployed = calculateDeployedPoints(list);
        const qint64 deployedCrusade = calculateDeployedCrusadePoints(list);
        const qint64 crusade = calculateTotalCrusadePoints(list);
        QString deployedPart = number(deployed) + u" pts"_qs;
        if (deployedCrusade > 0 || crusade > 0)
            deployedPart += u" "_qs + number(deployedCrusade) + u" CrPts"_qs;
        QString totalPart = number(points) + u" pts"_qs;
        if (crusade > 0)
            totalPart += u" "_qs + number(crusade) + u" CrPts"_qs;
        text = deployedPart + u" / "_qs + totalPart;
    } else if (const auto limit = PointsLimit::storedOn(list)) {
        text = PointsLimit::label(points, limit);
    } else if (points > 0) {
        text = number(points) + u" pts"_qs;
    }
    // Detachment points are added after whichever form was chosen, preceded by ', ' unless that
    // text is empty.
    if (includeDetachmentPoints && isEleventhEdition(list)) {
        const qint64 detachment = calculateTotalDetachmentPoints(list);
        if (detachment > 0)
            append(text, number(detachment) + u" DP"_qs);
    }
    return text;
}

QString CostService::getSimpleCostTextFromMetadata(const ArmyListMetadata &row) const
{
    return PointsLimit::label(row.points);
}

} // namespace kestrine
