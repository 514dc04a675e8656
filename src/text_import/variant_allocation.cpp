/*
 * Works out how many of each host entry one imported line should become, with variants first and
 * bundles after them, and which gear and group picks go with those counts. Planning reads each
 * host's mandatory gear, its minimum-pick groups and the groups nested under group members. Every
 * counted name becomes an integer equation whose right side is the demand found in the evidence
 * lines, and each group and the line's own count add one equation more. From the solver's counts,
 * apply() queues actions on the shared plan, marks evidence lines as allocated and returns the
 * variant with the largest count. run() keeps the call order, since variable indices and equations
 * depend on every earlier read step.
 */
#include "text_import/unit_action_planning.h"

#include "text_import/convergence_name_tokens.h"
#include "text_import/unit_convergence.h"
#include "text_import/variant_allocation_solver.h"

#include <algorithm>
#include <map>

namespace kestrine {

namespace {

using Tokens = ConvergenceNameTokens;

// Every table is keyed by the matcher's normalized name, so spellings that normalize alike share
// one entry, while _display keeps one readable form per key.
QString keyOf(const QString &name)
{
    return ImportNameMatcher::normalize(name);
}

// Names in the order they were first added.
class OrderedNames
{
public:
    // A repeated name is ignored, so order() lists each name once at its first position and the
    // equations keep a stable order.
    void add(const QString &name)
    {
        if (!_set.contains(name)) {
            _set.insert(name);
            _order << name;
        }
    }
    [[nodiscard]] bool contains(const QString &name) const { return _set.contains(name); }
    [[nodiscard]] const QStringList &order() const { return _order; }

private:
    QSet<QString> _set;
    QStringList _order;
};

using Requirements = std::vector<std::pair<QString, qint64>>;

// Adds count to the entry for name, or appends a new pair, so a member's requirements keep their
// first-seen order.
void addTo(Requirements &requirements, const QString &name, qint64 count)
{
    auto found = std::find_if(requirements.begin(), requirements.end(), [&](const auto &r) { return r.first == name; });
    if (found == requirements.end())
        requirements.emplace_back(name, count);
    else
        found->second += count;
}

// A name the member does not require gives 0, which buildEquations reads as no coefficient.
qint64 requirementOf(const Requirements &requirements, const QString &name)
{
    auto found = std::find_if(requirements.begin(), requirements.end(), [&](const auto &r) { return r.first == name; });
    return found == requirements.end() ? 0 : found->second;
}

// One group of optional choices needing at least minimum picks per model of its owner;
// requirements[m] lists the mandatory gear each pick of member m brings, and firstVariable is the
// solver index of the first member.
struct MinimumGroup
{
    // The host index, or for a nested group the index of the minimum group it lies under.
    int owner = 0;
    // For a nested group, the member of that group it lies under.
    int member = 0;
    QString id;
    qint64 minimum = 0;
    CandidateList members;
    std::vector<Requirements> requirements;
    int firstVariable = 0;
};

} // namespace

// Each read step appends to these tables, so every call needs a fresh instance, as
// tryVariantAllocation builds one per call.
class VariantAllocationPlanning final
{
public:
    VariantAllocationPlanning(UnitActionPlanning &planning, const ItemRecipe &line, const CandidateList &variants,
                              const std::vector<const ItemRecipe *> &evidence, const CandidateList &bundles)
        : _p(planning)
        , _plan(planning._plan)
        , _holder(planning._modelHolder)
        , _line(line)
        , _variantCount(int(variants.size()))
        , _evidence(evidence)
    {
        // Host indices below _variantCount are variants and the rest are bundles; the same indices
        // are the first solver variables.
        _hosts = variants;
        _hosts.insert(_hosts.end(), bundles.begin(), bundles.end());
    }

    std::optional<EntryCandidate> run();

private:
    void readHost(int host);
    void addRequired(const QString &name, int host, qint64 count);
    void readMembers(std::vector<MinimumGroup> &groups, std::vector<MinimumGroup> *nested);
    int groupFor(std::vector<MinimumGroup> &groups, int owner, int member, const EntryCandidate &candidate);
    void readDemand();
    void readNameBaked();
    void readSkipped();
    [[nodiscard]] std::vector<IntegerEquation> buildEquations(bool dropZeroDemand, bool nameBaked) const;
    [[nodiscard]] std::optional<std::vector<qint64>> solve(bool nameBaked) const;
    [[nodiscard]] qint64 demandOf(const QString &name) const { return _demand.value(name); }
    void consumeCoveredByHosts();
    EntryCandidate apply();
    void planMembers(const std::vector<MinimumGroup> &groups, bool nested);
    void assignOptionalDemand();
    [[nodiscard]] qint64 hostCapacity(int host, const EntryCandidate &candidate);
    void consume(const ItemRecipe *line) { _consumed.insert(line); }

    UnitActionPlanning &_p;
    UnitPlan &_plan;
    SelectionPtr _holder;
    const ItemRecipe &_line;
    // Count of leading hosts that are variants.
    int _variantCount;
    const std::vector<const ItemRecipe *> &_evidence;
    CandidateList _hosts;

    // Normalized key to a readable name, matched against evidence names.
    QHash<QString, QString> _display;
    std::vector<QString> _requiredOrder;
    // Name to host index to the mandatory count per model of that host.
    QHash<QString, QHash<int, qint64>> _required;
    // Optional gear names, removed from the counted names before matching.
    QSet<QString> _optional;
    // Mandatory child name to the mandatory gear names under it, read by readSkipped.
    QHash<QString, QSet<QString>> _nested;
    std::vector<MinimumGroup> _groups;
    std::vector<MinimumGroup> _nestedGroups;
    OrderedNames _groupMembers;
    // Names that get a demand equation, in first-seen order.
    OrderedNames _counted;
    QSet<QString> _memberRequirementNames;
    // Name to the summed count of the evidence lines matched to it.
    QHash<QString, qint64> _demand;
    QSet<QString> _nameBaked;
    // Names whose demand equation is left out.
    QSet<QString> _skipped;
    // Evidence line to the counted name it matched.
    QHash<const ItemRecipe *, QString> _lineKeys;
    QSet<const ItemRecipe *> _consumed;
    int _variables = 0;
    std::vector<qint64> _values;
    // Name to the amount delivered by the solved group picks.
    QHash<QString, qint64> _supplied;
    // Remaining pick allowance per host id and group, shared by the children of one group.
    QHash<QString, qint64> _groupCapacity;
};

std::optional<EntryCandidate> UnitActionPlanning::tryVariantAllocation(const ItemRecipe &line,
                                                                       const CandidateList &variants,
                                                                       const std::vector<const ItemRecipe *> &evidence,
                                                                       const CandidateList &bundles)
{
    return VariantAllocationPlanning(*this, line, variants, evidence, bundles).run();
}

// Only the first max constraint scoped to the parent counts, and a value of zero or less gives no
// bound rather than a bound of zero.
std::optional<qint64> UnitActionPlanning::rawMaxPerParent(const SelectionEntry &entry)
{
    for (const Shared<Constraint> &constraint : entry.constraints.value_or(SharedList<Constraint>{})) {
        if (constraint && constraint->type == QStringLiteral("max") && constraint->scope == QStringLiteral("parent"))
            return constraint->value > 0 ? std::optional<qint64>(constraint->value) : std::nullopt;
    }
    return std::nullopt;
}

// The name enters _requiredOrder before its map entry exists, and counts add up when one host
// requires the same name twice.
void VariantAllocationPlanning::addRequired(const QString &name, int host, qint64 count)
{
    if (!_required.contains(name))
        _requiredOrder.push_back(name);
    _required[name][host] += count;
}

// Groups match on owner, member and top group id, so children of one owner sharing a group collect
// into one MinimumGroup whose minimum comes from the first child seen; callers only pass children
// with groupMin set.
int VariantAllocationPlanning::groupFor(std::vector<MinimumGroup> &groups, int owner, int member,
                                        const EntryCandidate &candidate)
{
    const QString id = topGroupIdOf(candidate.group);
    for (int at = 0; at < int(groups.size()); ++at) {
        if (groups[at].owner == owner && groups[at].member == member && groups[at].id == id)
            return at;
    }
    groups.push_back({owner, member, id, *candidate.groupMin, {}, {}, 0});
    return int(groups.size()) - 1;
}

void VariantAllocationPlanning::readHost(int host)
{
    std::vector<MinimumGroup> own;
    for (const EntryCandidate &child : _p.gearCandidatesFor(*_hosts[host].entry)) {
        const SelectionEntry &entry = *child.entry;
        // A model child's mandatory gear counts k per model times m per gear, so 2 models each
        // needing 3 gives 6 per host; a model child with minimum zero adds nothing.
        if (isModelEntry(entry)) {
            const qint64 k = UnitActionPlanning::minPerParent(entry);
            if (k == 0)
                continue;
            for (const EntryCandidate &gear : _p.gearCandidatesFor(entry)) {
                const qint64 m = UnitActionPlanning::minPerParent(*gear.entry);
                if (isModelCandidate(gear) || m == 0)
                    continue;
                _display.insert(keyOf(gear.entry->name), gear.entry->name);
                addRequired(keyOf(gear.entry->name), host, k * m);
            }
            continue;
        }
        const QString key = keyOf(entry.name);
        _display.insert(key, entry.name);
        const qint64 k = UnitActionPlanning::minPerParent(entry);
        // An optional child joins a minimum group when its group demands picks, and otherwise
        // becomes optional gear.
        if (k == 0) {
            if (!child.group.isEmpty() && child.groupMin && *child.groupMin > 0)
                own[groupFor(own, host, 0, child)].members.push_back(child);
            else
                _optional.insert(key);
            continue;
        }
        addRequired(key, host, k);
        for (const EntryCandidate &gear : _p.gearCandidatesFor(entry)) {
            const qint64 m = UnitActionPlanning::minPerParent(*gear.entry);
            const QString gearKey = keyOf(gear.entry->name);
            // Gear named like its parent is skipped, so one name does not double its own
            // coefficient.
            if (isModelCandidate(gear) || m == 0 || gearKey == key)
                continue;
            _display.insert(gearKey, gear.entry->name);
            addRequired(gearKey, host, k * m);
            // Recording the pair lets readSkipped drop the parent's or the gear's equation when
            // only one side shows up in the evidence.
            _nested[key].insert(gearKey);
        }
    }
    // Groups are collected in a local list first, so groupFor only matches groups of this host.
    _groups.insert(_groups.end(), own.begin(), own.end());
}

// Run first on the top groups with nested set, then on the nested groups with nullptr, so nesting
// stops at two levels. A member's mandatory children become its requirements, and its optional
// children in a group with a positive minimum form nested groups owned by outer group g and member
// m.
void VariantAllocationPlanning::readMembers(std::vector<MinimumGroup> &groups, std::vector<MinimumGroup> *nested)
{
    for (int g = 0; g < int(groups.size()); ++g) {
        groups[g].requirements.resize(groups[g].members.size());
        for (int m = 0; m < int(groups[g].members.size()); ++m) {
            const EntryCandidate &member = groups[g].members[m];
            _groupMembers.add(keyOf(member.entry->name));
            for (const EntryCandidate &child : _p.gearCandidatesFor(*member.entry)) {
                if (isModelCandidate(child))
                    continue;
                const qint64 minimum = UnitActionPlanning::minPerParent(*child.entry);
                if (minimum > 0) {
                    const QString key = keyOf(child.entry->name);
                    _display.insert(key, child.entry->name);
                    addTo(groups[g].requirements[m], key, minimum);
                    _memberRequirementNames.insert(key);
                } else if (nested && !child.group.isEmpty() && child.groupMin && *child.groupMin > 0) {
                    (*nested)[groupFor(*nested, g, m, child)].members.push_back(child);
                }
            }
        }
    }
}

void VariantAllocationPlanning::readDemand()
{
    QStringList displays;
    for (const QString &name : _counted.order())
        displays << _display.value(name, name);
    // Tokens of the unit's own name are passed as decoration, so the decorated match can ignore
    // them when comparing.
    const QStringList decoration = Tokens::tokens(_p._unitEntryName);
    // Each evidence line maps to at most one counted name: a best name match at score 60 wins,
    // otherwise exactly one decorated token match must be found; unmatched lines are left for
    // readNameBaked.
    for (const ItemRecipe *line : _evidence) {
        QString key;
        if (const auto match = ImportNameMatcher::bestMatch(line->name, displays, [](const QString &n) { return n; }, 60)) {
            key = _counted.order().at(displays.indexOf(match->item));
        } else {
            QStringList decorated;
            for (int at = 0; at < displays.size(); ++at) {
                if (Tokens::decoratedTokenMatch(line->name, displays[at], decoration))
                    decorated << _counted.order().at(at);
            }
            if (decorated.size() == 1)
                key = decorated.front();
        }
        if (key.isEmpty())
            continue;
        _lineKeys.insert(line, key);
        _demand[key] += line->count;
        // Lines for mandatory gear are allocated now because that name's equation carries their
        // demand; lines for group members wait until apply() sees the supplied picks.
        if (_required.contains(key) && !_groupMembers.contains(key))
            consume(line);
    }
}

// A leftover line whose tokens are all covered by the names of some but not all variants becomes a
// pseudo-requirement of one per model on those variants; with variants A, B and C, a line of 4
// matching only B's name gives x_B = 4. Lines covered by none or all variants cannot steer the
// split and are skipped.
void VariantAllocationPlanning::readNameBaked()
{
    for (const ItemRecipe *line : _evidence) {
        const QStringList tokens = Tokens::tokens(line->name);
        if (_lineKeys.contains(line) || tokens.isEmpty())
            continue;
        std::vector<int> named;
        for (int host = 0; host < _variantCount; ++host) {
            if (tokensCovered(tokens, Tokens::tokens(_hosts[host].entry->name)))
                named.push_back(host);
        }
        if (named.empty() || int(named.size()) == _variantCount)
            continue;
        // The prefix keeps the pseudo-name apart from real gear keys.
        const QString name = QStringLiteral("name-baked:") + keyOf(line->name);
        for (int host : named) {
            if (!_required.value(name).contains(host))
                addRequired(name, host, 1);
        }
        _display.insert(name, line->name);
        _demand[name] += line->count;
        _nameBaked.insert(name);
        _counted.add(name);
    }
}

// Drops equations that would contradict the evidence when a parent and its gear share variables.
// If a parent requires gear G and only "3 G" appears, the parent's equation would force its count
// to 0 while G's forces 3, so the parent is skipped; if only the parent appears, its gear without
// demand is skipped instead.
void VariantAllocationPlanning::readSkipped()
{
    const auto skipMembers = [&](const std::vector<MinimumGroup> &groups) {
        for (const MinimumGroup &group : groups) {
            for (int m = 0; m < int(group.members.size()); ++m) {
                const Requirements &requirements = group.requirements[m];
                const QString own = keyOf(group.members[m].entry->name);
                if (requirements.empty() || demandOf(own) > 0)
                    continue;
                if (std::any_of(requirements.begin(), requirements.end(), [&](const auto &r) { return demandOf(r.first) > 0; }))
                    _skipped.insert(own);
            }
        }
    };
    skipMembers(_groups);
    for (auto nested = _nested.constBegin(); nested != _nested.constEnd(); ++nested) {
        const QSet<QString> &names = nested.value();
        if (demandOf(nested.key()) <= 0) {
            if (std::any_of(names.begin(), names.end(), [&](const QString &n) { return demandOf(n) > 0; }))
                _skipped.insert(nested.key());
        } else {
            for (const QString &name : names) {
                if (demandOf(name) <= 0)
                    _skipped.insert(name);
            }
        }
    }
    skipMembers(_nestedGroups);
}

// Each counted name gives: the sum over hosts of per-model requirement times host count, plus each
// member's per-pick requirement (or 1 if the member is the name) times its picks, equals the
// demand; a host needing 2 shields per model with demand 6 gives 2·x = 6.
std::vector<IntegerEquation> VariantAllocationPlanning::buildEquations(bool dropZeroDemand, bool nameBaked) const
{
    std::vector<IntegerEquation> equations;
    const int hosts = int(_hosts.size());
    for (const QString &name : _counted.order()) {
        if (!nameBaked && _nameBaked.contains(name))
            continue;
        const QHash<int, qint64> required = _required.value(name);
        // A name absent from the evidence but required by two or more hosts would force all of
        // them to zero, so the retry leaves it out.
        if (dropZeroDemand && demandOf(name) <= 0 && required.size() >= 2)
            continue;
        if (_skipped.contains(name))
            continue;
        IntegerEquation equation{std::vector<qint64>(_variables, 0), demandOf(name)};
        for (int host = 0; host < hosts; ++host)
            equation.coefficients[host] = required.value(host);
        for (const auto *groups : {&_groups, &_nestedGroups}) {
            for (const MinimumGroup &group : *groups) {
                for (int m = 0; m < int(group.members.size()); ++m) {
                    const qint64 own = requirementOf(group.requirements[m], name);
                    equation.coefficients[group.firstVariable + m] =
                        own != 0 ? own : (keyOf(group.members[m].entry->name) == name ? 1 : 0);
                }
            }
        }
        equations.push_back(std::move(equation));
    }
    // Each top group needs exactly minimum picks per model of its host: picks − minimum·x_owner =
    // 0.
    for (const MinimumGroup &group : _groups) {
        IntegerEquation equation{std::vector<qint64>(_variables, 0), 0};
        for (int m = 0; m < int(group.members.size()); ++m)
            equation.coefficients[group.firstVariable + m] = 1;
        equation.coefficients[group.owner] -= group.minimum;
        equations.push_back(std::move(equation));
    }
    // A nested group needs minimum picks per pick of the outer member it lies under.
    for (const MinimumGroup &group : _nestedGroups) {
        IntegerEquation equation{std::vector<qint64>(_variables, 0), 0};
        for (int m = 0; m < int(group.members.size()); ++m)
            equation.coefficients[group.firstVariable + m] = 1;
        equation.coefficients[_groups[group.owner].firstVariable + group.member] -= group.minimum;
        equations.push_back(std::move(equation));
    }
    // The line count: each variant counts one model and each bundle counts its model weight, so
    // count 10 and a bundle of weight 5 allow x_bundle = 2.
    IntegerEquation count{std::vector<qint64>(_variables, 0), _line.count};
    for (int host = 0; host < hosts; ++host)
        count.coefficients[host] = host < _variantCount ? 1 : _p.bundleModelWeight(*_hosts[host].entry);
    equations.push_back(std::move(count));
    return equations;
}

// Only host variables get bounds; if the full system has no solution, it is retried without the
// equations for shared names missing from the evidence.
std::optional<std::vector<qint64>> VariantAllocationPlanning::solve(bool nameBaked) const
{
    std::vector<std::optional<qint64>> bounds(_variables);
    for (int host = 0; host < int(_hosts.size()); ++host)
        bounds[host] = UnitActionPlanning::rawMaxPerParent(*_hosts[host].entry);
    if (auto values = VariantAllocationSolver::solveIntegerSystem(buildEquations(false, nameBaked), _variables, bounds))
        return values;
    return VariantAllocationSolver::solveIntegerSystem(buildEquations(true, nameBaked), _variables, bounds);
}

std::optional<EntryCandidate> VariantAllocationPlanning::run()
{
    for (int host = 0; host < int(_hosts.size()); ++host)
        readHost(host);
    readMembers(_groups, &_nestedGroups);
    readMembers(_nestedGroups, nullptr);
    for (const QString &name : _requiredOrder)
        _counted.add(name);
    for (const QString &name : _groupMembers.order())
        _counted.add(name);
    for (const auto *groups : {&_groups, &_nestedGroups}) {
        for (const MinimumGroup &group : *groups) {
            for (const Requirements &requirements : group.requirements) {
                for (const auto &requirement : requirements)
                    _counted.add(requirement.first);
            }
        }
    }
    // Optional names are removed only after collection, because a name can be reached by several
    // paths.
    OrderedNames counted;
    for (const QString &name : _counted.order()) {
        if (!_optional.contains(name))
            counted.add(name);
    }
    _counted = counted;
    // With no counted name, the evidence cannot steer the split and no candidate is returned.
    if (_counted.order().isEmpty())
        return std::nullopt;

    readDemand();
    // Variables are numbered only now: hosts first, then top-group members, then nested-group
    // members; readNameBaked adds equations but no variables, so it can run afterwards.
    _variables = int(_hosts.size());
    for (auto *groups : {&_groups, &_nestedGroups}) {
        for (MinimumGroup &group : *groups) {
            group.firstVariable = _variables;
            _variables += int(group.members.size());
        }
    }
    readNameBaked();
    readSkipped();

    // Name-baked equations rest on names alone, so the solve is tried once more without them when
    // it fails with them.
    std::optional<std::vector<qint64>> values = solve(true);
    if (!values && !_nameBaked.isEmpty())
        values = solve(false);
    if (!values)
        return std::nullopt;
    _values = std::move(*values);
    consumeCoveredByHosts();
    return apply();
}

// A leftover line is allocated when the hosts whose names cover all its tokens together got
// exactly its count, such as a line of 3 covered by two hosts solved to 1 and 2.
void VariantAllocationPlanning::consumeCoveredByHosts()
{
    for (const ItemRecipe *line : _evidence) {
        const QStringList tokens = Tokens::tokens(line->name);
        if (_lineKeys.contains(line) || _consumed.contains(line) || tokens.isEmpty())
            continue;
        bool any = false;
        qint64 sum = 0;
        for (int host = 0; host < int(_hosts.size()); ++host) {
            if (tokensCovered(tokens, Tokens::tokens(_hosts[host].entry->name))) {
                any = true;
                sum += _values[host];
            }
        }
        if (any && sum == line->count)
            consume(line);
    }
}

EntryCandidate VariantAllocationPlanning::apply()
{
    int main = -1;
    for (int host = 0; host < int(_hosts.size()); ++host) {
        const EntryCandidate &candidate = _hosts[host];
        const qint64 n = _values[host];
        const SelectionPtr existing = UnitConvergence::existingChild(*_holder, candidate);
        // A host with a positive count is marked wanted; an action is queued only when the count
        // changes, and never to create a host at zero.
        if (n > 0)
            _plan.want(*_holder, candidate.entry->id, QString());
        if (n != (existing ? existing->number : 0) && (existing || n > 0))
            _plan.actions.push_back({_holder, candidate, n, existing});
        // Main is the variant with the largest count, and ties keep the earliest.
        if (host < _variantCount && (main < 0 || n > _values[main]))
            main = host;
    }
    // Where a variant's existing selection already holds the solved count, its mandatory gear is
    // brought to n·m; group members and optional gear are left to planMembers and
    // assignOptionalDemand.
    for (int host = 0; host < _variantCount; ++host) {
        const qint64 n = _values[host];
        const SelectionPtr existing = UnitConvergence::existingChild(*_holder, _hosts[host]);
        if (n <= 0 || !existing || existing->number != n)
            continue;
        for (const EntryCandidate &child : _p.gearCandidatesFor(*_hosts[host].entry)) {
            const qint64 m = UnitActionPlanning::minPerParent(*child.entry);
            const QString key = keyOf(child.entry->name);
            if (isModelCandidate(child) || m == 0 || _groupMembers.contains(key) || _optional.contains(key))
                continue;
            const SelectionPtr present = UnitConvergence::existingChild(*existing, child);
            if ((present ? present->number : 0) != n * m) {
                _plan.want(*existing, child.entry->id, child.group);
                _plan.actions.push_back({existing, child, n * m, present});
            }
        }
    }
    // With no variants, main is chosen among the bundles.
    if (_variantCount == 0) {
        for (int host = 0; host < int(_hosts.size()); ++host) {
            if (main < 0 || _values[host] > _values[main])
                main = host;
        }
    }
    planMembers(_groups, false);
    planMembers(_nestedGroups, true);
    // A line mapped to a member name is allocated only once the solved picks supply at least its
    // demand.
    for (const ItemRecipe *line : _evidence) {
        const QString key = _lineKeys.value(line);
        if (!_consumed.contains(line) && !key.isEmpty() && demandOf(key) > 0 && _supplied.value(key) >= demandOf(key))
            consume(line);
    }
    for (const ItemRecipe *line : _evidence) {
        if (_consumed.contains(line))
            _plan.allocatedItems.push_back(line);
    }
    assignOptionalDemand();
    return _hosts[main];
}

// Members are planned only under existing selections: the host for top groups, and the chosen
// member inside the host for nested groups. Supply is credited even without a parent, so apply()
// can still allocate the matching lines.
void VariantAllocationPlanning::planMembers(const std::vector<MinimumGroup> &groups, bool nested)
{
    for (const MinimumGroup &group : groups) {
        SelectionPtr parent;
        if (nested) {
            const MinimumGroup &outer = _groups[group.owner];
            if (const SelectionPtr host = UnitConvergence::existingChild(*_holder, _hosts[outer.owner]))
                parent = UnitConvergence::existingChild(*host, outer.members[group.member]);
        } else {
            parent = UnitConvergence::existingChild(*_holder, _hosts[group.owner]);
        }
        for (int m = 0; m < int(group.members.size()); ++m) {
            const EntryCandidate &member = group.members[m];
            const qint64 n = _values[group.firstVariable + m];
            const QString key = keyOf(member.entry->name);
            const Requirements &requirements = group.requirements[m];
            const SelectionPtr present = parent ? UnitConvergence::existingChild(*parent, member) : nullptr;
            if (n > 0) {
                // A member that requires its own name is credited through its requirements alone,
                // avoiding a double count.
                if (requirements.empty() || requirementOf(requirements, key) == 0)
                    _supplied[key] += n;
                for (const auto &[name, count] : requirements)
                    _supplied[name] += count * n;
                if (!parent)
                    continue;
                if (present && present->number == n)
                    _plan.want(*parent, member.entry->id, member.group);
                else
                    UnitActionPlanning::planChosen(_plan, parent, member, n);
            } else if (present && !_plan.wantedIn(*parent).contains(member.entry->id)) {
                _plan.actions.push_back({parent, member, 0, present});
            }
        }
    }
}

// Room a host has for one optional child: the smallest non-negative parent-scoped max times the
// host count, or 1048576 without one, capped by the group allowance. Max 2 per model on a host
// solved to 3 gives 6. The allowance is set once to groupMax·n and then reduced by
// assignOptionalDemand.
qint64 VariantAllocationPlanning::hostCapacity(int host, const EntryCandidate &candidate)
{
    const qint64 n = _values[host];
    qint64 perModel = -1;
    for (const Shared<Constraint> &constraint : candidate.entry->constraints.value_or(SharedList<Constraint>{})) {
        if (constraint && constraint->type == QStringLiteral("max") && constraint->scope == QStringLiteral("parent")
            && constraint->value >= 0)
            perModel = perModel < 0 ? constraint->value : std::min<qint64>(perModel, constraint->value);
    }
    qint64 capacity = perModel < 0 ? 1048576 : perModel * n;
    if (candidate.groupMax && !candidate.group.isEmpty()) {
        const QString key = _hosts[host].entry->id + u'|' + candidate.group;
        if (!_groupCapacity.contains(key))
            _groupCapacity.insert(key, *candidate.groupMax * n);
        capacity = std::min(capacity, _groupCapacity.value(key));
    }
    return capacity;
}

// Repeats passes over unallocated lines until a pass settles none. A line's need is its count
// minus what members and matching optional requirements already supply; a line already met is
// allocated, otherwise it goes to the single host whose free gear best matches it and has room.
void VariantAllocationPlanning::assignOptionalDemand()
{
    std::vector<const ItemRecipe *> pending;
    for (const ItemRecipe *line : _evidence) {
        if (!_consumed.contains(line))
            pending.push_back(line);
    }
    QStringList optionalKeys;
    QStringList optionalDisplays;
    for (const QString &name : _requiredOrder) {
        if (_groupMembers.contains(name) || _optional.contains(name)) {
            optionalKeys << name;
            optionalDisplays << _display.value(name, name);
        }
    }
    bool changed = true;
    while (changed && !pending.empty()) {
        changed = false;
        // The pass walks a copy because settle erases lines from pending.
        const std::vector<const ItemRecipe *> pass = pending;
        for (const ItemRecipe *line : pass) {
            qint64 effective = line->count;
            if (const QString key = _lineKeys.value(line); !key.isEmpty())
                effective -= _supplied.value(key);
            if (const auto match = ImportNameMatcher::bestMatch(line->name, optionalDisplays,
                                                                [](const QString &n) { return n; }, 60)) {
                const QHash<int, qint64> perHost = _required.value(optionalKeys.at(optionalDisplays.indexOf(match->item)));
                for (auto it = perHost.constBegin(); it != perHost.constEnd(); ++it)
                    effective -= it.value() * _values[it.key()];
            }
            const auto settle = [&] {
                _plan.allocatedItems.push_back(line);
                std::erase(pending, line);
                changed = true;
            };
            if (effective <= 0) {
                settle();
                continue;
            }
            std::vector<std::pair<int, EntryCandidate>> options;
            for (int host = 0; host < int(_hosts.size()); ++host) {
                if (_values[host] <= 0)
                    continue;
                CandidateList free;
                for (const EntryCandidate &child : _p.gearCandidatesFor(*_hosts[host].entry)) {
                    if (!isModelCandidate(child) && UnitActionPlanning::minPerParent(*child.entry) <= 0)
                        free.push_back(child);
                }
                const auto match = bestCandidate(line->name, free, 60);
                if (match && hostCapacity(host, match->item) >= effective)
                    options.emplace_back(host, match->item);
            }
            // Lines with no option or several options wait, since a later pass may find room used
            // up and only one option left.
            if (options.size() != 1)
                continue;
            const auto &[host, child] = options.front();
            if (child.groupMax && !child.group.isEmpty()) {
                const QString key = _hosts[host].entry->id + u'|' + child.group;
                if (_groupCapacity.contains(key))
                    _groupCapacity[key] -= effective;
            }
            settle();
            // The line counts as allocated even when the host has no existing selection to receive
            // the gear.
            if (const SelectionPtr selection = UnitConvergence::existingChild(*_holder, _hosts[host]))
                UnitActionPlanning::planChosen(_plan, selection, child, effective);
        }
    }
}

} // namespace kestrine
