#pragma once

#include "rules/engine/constraints_service.h"
#include "rules/engine/effective_constraints.h"
#include "rules/engine/subject.h"

#include "gamedata/army_list.h"
#include "gamedata/selection_entry.h"

#include <QHash>
#include <QStringList>

#include <optional>

namespace kestrine {

class ResolvedLinks;
class RosterConstraintsService;
class RulesHost;

// The constraint checks of one unit's entry tree: walks the unit's entry with every entry, option
// group, linked entry and category below it, counts what each constraint's scope and field call
// for against the selection that stands for the element, and collects one violation per broken
// constraint and per holding "add error" modifier. Reads the roster and the game data only.
class EntryTreeChecks final
{
public:
    using Violations = std::vector<ConstraintViolation>;

    // The current list is the host's (attachment counts, game-system id); the wording follows the
    // service's held profile.
    EntryTreeChecks(const RosterConstraintsService &service, ResolvedLinks &links, const ArmyList &currentList,
                    const Force &force, const Selection &unit);

    void validateEntryRecursive(const SelectionEntry &entry, const QStringList &idPath, const QStringList &path,
                                Violations &out);
    void validateGroupRecursive(const SelectionEntryGroup &group, const QStringList &idPath,
                                const QStringList &path, Violations &out);
    void validateEntryLinks(const SharedList<EntryLink> &links, const QStringList &idPath, const QStringList &path,
                            Violations &out);
    void validateCategoryLinks(const SharedList<CategoryLink> &links, const Selection &selection,
                               const QStringList &path, Violations &out);

    // The selection under which the picks of the element (an entry or group) live.
    [[nodiscard]] const Selection &findParentSelection(const QString &elementId, const QString &elementName,
                                                       const QStringList &idPath, const QStringList &path,
                                                       bool groupConstraint = false) const;

    [[nodiscard]] static bool isConstraintSatisfied(const Constraint &constraint, qint64 count);
    [[nodiscard]] static qint64 countMatchingSubselections(const Selection &selection, const QString &leaf);
    // For each selection, its first cost named so (read as a real number) times max(1, number),
    // plus the same over its children.
    [[nodiscard]] static double forceCostTotalRaw(const std::vector<const Selection *> &selections,
                                                  const QString &costName);
    // "pts" for the points cost type; the name of a detachment points or "Enhancements" cost type.
    [[nodiscard]] static std::optional<QString> costFieldName(const QString &field);
    // The last "::" segment of an entry-id path.
    [[nodiscard]] static QStringView leafOf(const QString &entryIdPath);

private:
    void checkConstraints(const SharedList<Constraint> &constraints, const Selection &unit, const Selection &matched,
                          const ConstraintOwner &owner, bool groupFlag, const QStringList &path,
                          const SelectionEntryGroup *currentGroup, qint64 parentNumber, Violations &out);
    qint64 countByScope(const Constraint &constraint, const Selection &unit, const Selection &matched,
                        const ConstraintOwner &owner, bool groupFlag, const std::optional<QString> &costName,
                        const SelectionEntryGroup *currentGroup);
    qint64 countSelectionsInForce(const Selection &matched, const ConstraintOwner &owner,
                                  const std::optional<QString> &costName, bool includeChildren);
    [[nodiscard]] bool isHidden(const Subject &element) const;
    void dropIfHidden(const Subject &element, std::size_t start, Violations &out) const;
    // Some selection below the unit has an entry-id path ending with the id.
    [[nodiscard]] bool isPickedInUnit(const QString &entryId) const;
    void add(Violations &out, const Constraint &constraint, QString message) const;

    const RosterConstraintsService &_service;
    RulesHost &_host;
    ResolvedLinks &_links;
    const ArmyList &_currentList;
    const Force &_force;
    const Selection &_unit;
    bool _veskarn = false;
    std::vector<const QString *> _treeEntryIds;
    // The same paths by a key of their last few characters, so that a suffix test reads only the
    // paths that can hold the suffix.
    QHash<quint64, std::vector<const QString *>> _treeEntryIdsByTail;
};

} // namespace kestrine
