#pragma once

#include "rules/engine/constraints_service.h"
#include "rules/validation/roster_constraints_service.h"

#include "gamedata/army_list.h"
#include "gamedata/selection.h"
#include "gamedata/selection_entry.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kestrine {

// Trims a freshly added 40k unit whose default build breaks the data's own caps (a group filled
// past its maximum, an add-error rule, a per-model requirement the stack size cannot meet) and
// refills the trimmed groups with their minimum picks. Works on the unit in place through the
// installed rules host; every trial that does not help is undone.
class DefaultBuildRepair final
{
public:
    DefaultBuildRepair() = delete;

    // The unit checks the repair runs; the roster constraints service unless a test gives others.
    struct Checks
    {
        std::function<std::vector<ConstraintViolation>(const Selection &unit)> validate;
        std::function<std::vector<MissingRequiredChild>(const Selection &unit)> missingRequiredChildren;
    };

    static void repair(Selection &unit, Force &force);
    static void repair(Selection &unit, Force &force, const Checks &checks);
    // Makes repair the one that adding a unit runs.
    static void install();

    [[nodiscard]] static bool isCapViolation(const ConstraintViolation &violation);

private:
    struct Trim
    {
        SelectionPtr pick;
        // The unit itself, or a node of its tree kept alive by parentHold.
        Selection *parent = nullptr;
        SelectionPtr parentHold;
        qint64 count = 0;
        SelectionPtr pinned;
    };
    using Attempts = QHash<QString, qint64>;
    using Violations = std::vector<ConstraintViolation>;
    using Validate = std::function<Violations()>;

    static bool _supplyMissing(Selection &unit, const Checks &checks);
    static std::optional<Violations> _round(Selection &unit, const Violations &violations, Attempts &attempts,
                                            const Validate &validate);
    static std::vector<Trim> _candidates(Selection &unit, const Violations &violations);
    static std::optional<Violations> _trial(Selection &unit, const Trim &trim, qint64 keep,
                                            const QSet<QString> &before, Attempts &attempts,
                                            const Validate &validate);
    static std::optional<Trim> _findCounterpart(Selection &root, const Trim &trim);
    static SelectionPtr _locate(const SelectionPtr &node, const Selection &target);
    static void _apply(const Trim &trim);
    static void _refill(Selection &unit, const Trim &trim, const Attempts &caps);
    static Shared<SelectionEntryGroup> _findGroup(const SelectionEntry &entry, const QString &id,
                                                  QSet<QString> &visited);
    static Attempts _grownSiblings(const Selection &snapshot, const Trim &trim);
    static qint64 _countInUnit(const Selection &selection, const QString &leafId);
    static std::vector<Selection *> _messagePath(const QString &message, Selection &unit);
};

} // namespace kestrine
