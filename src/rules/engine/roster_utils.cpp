/*
 * Classifies a unit's child selections (attachment markers, characters, enhancements, models) and
 * turns a unit's selection tree into ordered option lines. Enhancement detection prefers an
 * explicit "Enhancements" cost. For character units it can fall back to a positive "pts" cost
 * checked against entry ids collected from shared entry groups whose name mentions "enhancement";
 * those ids are cached per thread and rebuilt when the shared group list changes. buildSubBullets
 * sorts each child list in place, walks it recursively and tallies each selection, so a pick
 * reached again, including one assigned to a model through associations, contributes only its
 * uncounted part.
 */
#include "rules/engine/roster_utils.h"

#include "rules/engine/rules_host.h"

#include "foundation/errors.h"
#include "foundation/pattern.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace kestrine {

namespace {

// The first cost with the given name decides. The value is parsed after trimming, and an
// unparseable value counts as not above zero; with integerOnly, "5.0" also fails to parse.
bool costAbove(const Selection &selection, const QString &name, bool integerOnly)
{
    if (!selection.costs)
        return false;
    for (const auto &cost : *selection.costs) {
        if (cost->name != name)
            continue;
        bool ok = false;
        if (integerOnly) {
            const qlonglong value = cost->value.trimmed().toLongLong(&ok);
            return ok && value > 0;
        }
        const double value = cost->value.trimmed().toDouble(&ok);
        return ok && value > 0;
    }
    return false;
}

// Turns the StateError that rulesHost() raises when no host is installed into null, so
// classification still works without a host.
RulesHost *installedHost()
{
    try {
        return &rulesHost();
    } catch (const StateError &) {
        return nullptr;
    }
}

// The cached enhancement entry ids and the shared group list they came from.
struct EnhancementCache
{
    QSet<QString> ids;
    // -1 never equals a list size, so the first call always builds the set.
    qsizetype sourceLength = -1;
    // Held so that a new list can never reuse the address of the one the ids came from.
    std::shared_ptr<const SharedList<SelectionEntryGroup>> source;
};

// Each thread keeps its own cache, so no locking is needed.
thread_local EnhancementCache enhancementCache;

// Gathers the entry ids reachable from a group: its direct entries, its link targets and its
// nested groups. A link to a shared group recurses into that group; any other link adds its target
// id. The visited set, shared across every starting group, stops cycles and walks each group only
// once.
void collectGroup(const SelectionEntryGroup &group, const QHash<QString, Shared<SelectionEntryGroup>> &shared,
                  QSet<QString> &visited, QSet<QString> &ids)
{
    if (visited.contains(group.id))
        return;
    visited.insert(group.id);
    for (const auto &entry : group.selectionEntries)
        ids.insert(entry->id);
    if (group.entryLinks) {
        for (const auto &link : *group.entryLinks) {
            if (const auto target = shared.value(link->targetId))
                collectGroup(*target, shared, visited, ids);
            else
                ids.insert(link->targetId);
        }
    }
    if (group.selectionEntryGroups) {
        for (const auto &child : *group.selectionEntryGroups)
            collectGroup(*child, shared, visited, ids);
    }
}

} // namespace

bool RosterUtils::isAttachmentMarkerName(const std::optional<QString> &name)
{
    // Trailing parenthesised suffixes are stripped repeatedly before a case-insensitive
    // comparison, so "Support (2)" and "Leader (a) (b)" both match.
    static const QRegularExpression tail = compilePattern(u"\\s*\\([^()]*\\)\\s*$");
    QString text = trimWhiteSpace(name.value_or(QString()));
    while (true) {
        const auto match = tail.match(text);
        if (!match.hasMatch())
            break;
        text = trimWhiteSpace(QString(text).remove(match.capturedStart(), match.capturedLength()));
    }
    const QString lower = text.toLower();
    return lower == QStringLiteral("leader") || lower == QStringLiteral("support")
        || lower == QStringLiteral("attached unit");
}

// A unit counts as a character through a category named exactly "Character" or a direct child with
// that name; the comparison is case-sensitive.
bool RosterUtils::isCharacterUnit(const Selection &selection)
{
    if (selection.categories) {
        for (const Category &category : *selection.categories) {
            if (category.name == QStringLiteral("Character"))
                return true;
        }
    }
    if (selection.selections) {
        for (const SelectionPtr &child : *selection.selections) {
            if (child->name == QStringLiteral("Character"))
                return true;
        }
    }
    return false;
}

// Returns the part of entryId after its last "::", so "a::b::c" gives "c"; an empty entryId falls
// back to the selection's id.
QString RosterUtils::_entryIdLeaf(const Selection &selection)
{
    if (selection.entryId.isEmpty())
        return selection.id;
    const qsizetype at = selection.entryId.lastIndexOf(QStringLiteral("::"));
    return at < 0 ? selection.entryId : selection.entryId.mid(at + 2);
}

bool RosterUtils::_dataHasEnhancementsCost()
{
    RulesHost *host = installedHost();
    if (!host)
        return false;
    const auto system = host->gameSystem().value();
    if (!system)
        return false;
    return std::any_of(system->costTypes.begin(), system->costTypes.end(),
                       [](const auto &type) { return type->name == QStringLiteral("Enhancements"); });
}

const QSet<QString> &RosterUtils::_enhancementGroupEntryIds()
{
    RulesHost &host = rulesHost();
    const std::shared_ptr<const SharedList<SelectionEntryGroup>> groups = host.sharedSelectionEntryGroups;
    EnhancementCache &cache = enhancementCache;
    // A cache hit needs the same list object and the same size; the size check catches a list that
    // grew or shrank in place.
    if (cache.source == groups && cache.sourceLength == static_cast<qsizetype>(groups->size()))
        return cache.ids;
    QHash<QString, Shared<SelectionEntryGroup>> byId;
    for (const auto &group : *groups)
        byId.insert(group->id, group);
    QSet<QString> ids;
    QSet<QString> visited;
    for (const auto &group : *groups) {
        // Group names match through a case-insensitive substring test, so "Detachment
        // Enhancements" qualifies.
        if (group->name.toLower().contains(QStringLiteral("enhancement")))
            collectGroup(*group, byId, visited, ids);
    }
    cache = EnhancementCache{std::move(ids), static_cast<qsizetype>(groups->size()), groups};
    return cache.ids;
}

// Checks run in order. A positive Enhancements cost always qualifies. Otherwise the heuristic must
// be on and the pts cost a positive integer. With no host, or data without an Enhancements cost
// type, that pts cost alone qualifies. Otherwise the entry-id leaf must be in the collected set.
bool RosterUtils::isEnhancementSelection(const Selection &selection, bool heuristic)
{
    if (costAbove(selection, QStringLiteral("Enhancements"), false))
        return true;
    if (!heuristic || !costAbove(selection, QStringLiteral("pts"), true))
        return false;
    if (!installedHost())
        return true;
    if (!_dataHasEnhancementsCost())
        return true;
    return _enhancementGroupEntryIds().contains(_entryIdLeaf(selection));
}

qint64 RosterUtils::getTotalModelCount(const Selection &selection)
{
    // Only selections whose type is exactly "model" add their number, summed over the whole
    // subtree.
    qint64 total = selection.type == QStringLiteral("model") ? selection.number : 0;
    if (selection.selections) {
        for (const SelectionPtr &child : *selection.selections)
            total += getTotalModelCount(*child);
    }
    return total;
}

// A characteristic named "insv" in any case counts when its value is non-empty and has no trailing
// '*'; for example "4+" counts and "5+*" does not.
bool RosterUtils::unitProfilesCarryUnconditionalInvuln(const ProfileList &profiles)
{
    for (const ProfilePtr &profile : profiles) {
        for (const Characteristic &characteristic : profile->characteristics) {
            if (characteristic.name.toLower() != QStringLiteral("insv"))
                continue;
            const QString value = trimWhiteSpace(characteristic.value);
            if (!value.isEmpty() && !value.endsWith(u'*'))
                return true;
        }
    }
    return false;
}

bool RosterUtils::_isModelType(const Selection &selection)
{
    // Types compare case-insensitively, and an absent type matches neither.
    const QString type = selection.type.value_or(QString()).toLower();
    return type == QStringLiteral("model") || type == QStringLiteral("unit");
}

SelectionList &RosterUtils::sortForBullets(SelectionList &selections, bool heuristic)
{
    if (selections.size() < 2)
        return selections;
    const auto bucket = [heuristic](const Selection &selection) {
        if (isEnhancementSelection(selection, heuristic))
            return 2;
        return _isModelType(selection) ? 0 : 1;
    };
    // Models and units sort before other picks, and enhancements come last. Names compare
    // case-insensitively, with id as the final tie-break, and stable_sort keeps equal items in
    // their existing order.
    std::stable_sort(selections.begin(), selections.end(), [&](const SelectionPtr &a, const SelectionPtr &b) {
        const int bucketA = bucket(*a);
        const int bucketB = bucket(*b);
        if (bucketA != bucketB)
            return bucketA < bucketB;
        const int byName = a->name.toLower().compare(b->name.toLower());
        if (byName != 0)
            return byName < 0;
        return a->id < b->id;
    });
    return selections;
}

std::vector<SubBullet> RosterUtils::buildSubBullets(Selection &unit, const SelectionTest &show,
                                                    const SelectionTest &isUsed)
{
    std::vector<SubBullet> lines;
    if (!unit.selections || unit.selections->empty())
        return lines;
    // The pts-based enhancement heuristic applies only within character units.
    const bool heuristic = isCharacterUnit(unit);
    SelectionList &unitChildren = sortForBullets(*unit.selections, heuristic);
    // Direct children that carry associations are collected here and emitted later as nested lines
    // under the models they are assigned to.
    SelectionList holders;
    for (const SelectionPtr &child : unitChildren) {
        if (!child->associatedToIds().isEmpty())
            holders.push_back(child);
    }
    QHash<const Selection *, qint64> tally;

    std::function<void(Selection &, int, const QString &, bool)> walk;
    // At depth 0 every child of the unit is listed. Deeper children that are not used may be
    // hidden by show. A child whose name is contained in the parent's name is folded: it gets no
    // line of its own, and its children are walked in its place under the same parent name.
    walk = [&](Selection &selection, int depth, const QString &parentName, bool nested) {
        if (!selection.selections)
            return;
        // The loop runs over a copy of the freshly sorted child list.
        const SelectionList snapshot = sortForBullets(*selection.selections, heuristic);
        for (const SelectionPtr &child : snapshot) {
            const bool used = isUsed ? isUsed(*child) : false;
            if (depth > 0 && !used) {
                if (show && !show(*child))
                    continue;
                const QString name = child->name.trimmed().toLower();
                if (!name.isEmpty() && parentName.toLower().contains(name)) {
                    walk(*child, depth + 1, parentName, nested);
                    continue;
                }
            }
            // The tally records how much of each selection has already been emitted. For example,
            // a child of number 3 with 2 already emitted through associations emits 1 more, and
            // with 3 emitted it is skipped. Children are walked only on a selection's first
            // emission, so its subtree is not listed twice.
            const qint64 already = tally.value(child.get());
            const qint64 n = child->number;
            if (already > 0 && n - already < 1)
                continue;
            tally.insert(child.get(), n);
            lines.push_back(SubBullet{child, n - already, nested, isEnhancementSelection(*child, heuristic)});
            const bool modelLike = _isModelType(*child);
            if (already == 0)
                walk(*child, depth + 1, child->name, nested || modelLike);
            if (!modelLike)
                continue;
            // Each holder assigned to this model emits min(number of its association ids equal to
            // this model's id, its unemitted number) as a nested line. A holder of number 2
            // assigned twice here emits 2, and a later model then gets none.
            for (const SelectionPtr &holder : holders) {
                if (holder == child)
                    continue;
                const qint64 assigned = holder->associatedToIds().count(child->id);
                const qint64 before = tally.value(holder.get());
                const qint64 count = std::min(assigned, holder->number - before);
                if (count <= 0)
                    continue;
                tally.insert(holder.get(), before + count);
                lines.push_back(SubBullet{holder, count, true, isEnhancementSelection(*holder, heuristic)});
                // A holder's own children are listed only once, from depth 1, so show filtering
                // applies to them.
                if (before == 0)
                    walk(*holder, 1, holder->name, true);
            }
        }
    };
    walk(unit, 0, unit.name, false);
    return lines;
}

} // namespace kestrine
