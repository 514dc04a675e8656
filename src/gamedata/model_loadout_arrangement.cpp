/*
 * Arranges the picks of a model stack (a "model" selection with number above 1) that do not divide
 * evenly over its models. _pools groups such picks by entry group or item key, and _parse reads
 * the stored loadout attribute. _reflow lays each pool's item copies over the models, keeping
 * stored placements where the counts still allow. slots combines these steps, and applyRows, swap,
 * spread and concentrate edit the slots and write them back with _store. materialize and
 * materializeList turn an arrangement into separate selections, one per distinct loadout, built
 * from clones.
 */
#include "gamedata/model_loadout_arrangement.h"

#include "gamedata/army_list.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace kestrine {

namespace {

QString lastSegment(const QString &path)
{
    // Empty parts are dropped, so "a::b::" gives "b", and "" or "::" gives an empty string.
    const QStringList segments = path.split(QStringLiteral("::"), Qt::SkipEmptyParts);
    return segments.isEmpty() ? QString() : segments.last();
}

QString poolKeyOf(const Selection &pick)
{
    // Picks from one entry group share the pool "g:<group>". A pick without a group goes to
    // "u:<item key>", so picks with the same key still merge.
    const QString group = pick.entryGroupId ? lastSegment(*pick.entryGroupId) : QString();
    if (!group.isEmpty())
        return QStringLiteral("g:") + group;
    return QStringLiteral("u:") + ModelLoadoutArrangement::itemKey(pick);
}

// Every descendant's count becomes ceil(count * newCount / oldCount), parents before children.
void rescaleSubtree(Selection &selection, qint64 oldCount, qint64 newCount)
{
    // A non-positive old count would divide by zero or flip signs, and an unchanged count needs no
    // work.
    if (oldCount <= 0 || oldCount == newCount || !selection.selections)
        return;
    for (const SelectionPtr &child : *selection.selections) {
        // Rounding up keeps every nonzero item: shrinking a stack from 4 to 2 turns a child count
        // of 3 into ceil(1.5) = 2 and 1 into ceil(0.5) = 1. Grandchildren use the same old/new
        // ratio.
        child->number = static_cast<qint64>(
            std::ceil(static_cast<double>(child->number) * static_cast<double>(newCount)
                      / static_cast<double>(oldCount)));
        rescaleSubtree(*child, oldCount, newCount);
    }
}

QString rowSignature(const QStringList &row)
{
    // Rows are kept sorted, so equal loadouts give equal signatures; for example {"a","b"} gives
    // "a+b".
    return row.join(u'+');
}

bool anyArranged(const SelectionList &selections)
{
    // Depth-first search for any selection that carries a non-empty loadout.
    for (const SelectionPtr &selection : selections) {
        if (ModelLoadoutArrangement::isArranged(*selection))
            return true;
        if (selection->selections && anyArranged(*selection->selections))
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> LoadoutSlot::groupId() const
{
    if (key.startsWith(QStringLiteral("g:")))
        return key.mid(2);
    return std::nullopt;
}

QString LoadoutSlot::cellLabel(int modelIndex) const
{
    if (modelIndex < 0 || modelIndex >= static_cast<int>(rows.size()) || rows[modelIndex].isEmpty())
        return QStringLiteral("-");
    // Repeats are counted while first-appearance order is kept. Each item is shown by the name of
    // the first pick whose key matches, or by the key itself: row ["b","b","s"] gives "2x <b's
    // name> + <s's name>".
    QStringList order;
    QHash<QString, int> counts;
    for (const QString &item : rows[modelIndex]) {
        if (!counts.contains(item))
            order.append(item);
        ++counts[item];
    }
    QStringList parts;
    for (const QString &item : order) {
        QString name = item;
        for (const SelectionPtr &pick : picks) {
            if (ModelLoadoutArrangement::itemKey(*pick) == item) {
                name = pick->name;
                break;
            }
        }
        const int count = counts.value(item);
        parts.append(count > 1 ? QString::number(count) + QStringLiteral("x ") + name : name);
    }
    return parts.join(QStringLiteral(" + "));
}

bool ModelLoadoutArrangement::isStack(const Selection &selection)
{
    return selection.type == QStringLiteral("model") && selection.number > 1;
}

bool ModelLoadoutArrangement::isArranged(const Selection &selection)
{
    return selection.loadout && !selection.loadout->isEmpty();
}

bool ModelLoadoutArrangement::hasChoices(const Selection &selection)
{
    // A stack offers choices only if some non-model child does not split evenly over its models.
    return isStack(selection) && !_pools(selection).empty();
}

QString ModelLoadoutArrangement::itemKey(const Selection &pick)
{
    // The last "::" segment of the entry id identifies the item; the name is used only when the id
    // yields none.
    const QString leaf = lastSegment(pick.entryId);
    return leaf.isEmpty() ? pick.name : leaf;
}

std::vector<ModelLoadoutArrangement::Pool> ModelLoadoutArrangement::_pools(const Selection &stack)
{
    std::vector<Pool> pools;
    // A stack of zero or fewer models has no pools, which also keeps the modulo below from
    // dividing by zero.
    if (!stack.selections || stack.number <= 0)
        return pools;
    for (const SelectionPtr &child : *stack.selections) {
        // Model children, empty picks and picks whose count is a multiple of the model count are
        // skipped. With 5 models, a count of 10 is 2 each and needs no arranging, while a count of
        // 3 must be arranged.
        if (child->type == QStringLiteral("model") || child->number < 1
            || child->number % stack.number == 0)
            continue;
        const QString key = poolKeyOf(*child);
        // The linear search keeps pools in the order of their first pick.
        auto found = std::find_if(pools.begin(), pools.end(),
                                  [&key](const Pool &pool) { return pool.key == key; });
        if (found == pools.end())
            pools.push_back(Pool{key, {child}});
        else
            found->picks.push_back(child);
    }
    return pools;
}

QHash<QString, std::vector<QStringList>>
ModelLoadoutArrangement::_parse(const std::optional<QString> &attribute)
{
    QHash<QString, std::vector<QStringList>> stored;
    if (!attribute || attribute->isEmpty())
        return stored;
    // The expected form is "<pool>=<row>|<row>;...". A part without "=" or with an empty key is
    // ignored, and a later part with the same key replaces the earlier one.
    for (const QString &part : attribute->split(u';')) {
        const qsizetype equals = part.indexOf(u'=');
        if (equals <= 0)
            continue;
        std::vector<QStringList> rows;
        for (const QString &piece : part.mid(equals + 1).split(u'|'))
            rows.push_back(piece.split(u'+', Qt::SkipEmptyParts));
        stored.insert(part.left(equals), std::move(rows));
    }
    return stored;
}

std::vector<QStringList> ModelLoadoutArrangement::_reflow(const SelectionList &picks, qint64 modelCount,
                                                          const std::vector<QStringList> *stored)
{
    QStringList keys;
    QHash<QString, qint64> remaining;
    // Totals each item key over the pool's picks, in first-appearance order, as the copies still
    // to place.
    for (const SelectionPtr &pick : picks) {
        const QString key = itemKey(*pick);
        if (!remaining.contains(key))
            keys.append(key);
        remaining[key] += pick->number;
    }
    std::vector<QStringList> rows(static_cast<std::size_t>(std::max<qint64>(modelCount, 0)));
    // Stored rows are honoured up to the current model count and the copies left. Surplus stored
    // items are dropped, as are rows for models that no longer exist. For example, stored
    // [a,a],[a] with only 2 copies of a gives [a,a],[].
    if (stored) {
        const std::size_t limit = std::min(rows.size(), stored->size());
        for (std::size_t model = 0; model < limit; ++model) {
            for (const QString &key : (*stored)[model]) {
                auto count = remaining.find(key);
                if (count == remaining.end() || *count < 1)
                    continue;
                --*count;
                rows[model].append(key);
            }
        }
    }
    // Leftover copies go one at a time to the row with the fewest items, the first such row on
    // ties. So 3 copies over 2 empty rows give 2 and 1. The guard covers stacks with no models.
    if (!rows.empty()) {
        for (const QString &key : keys) {
            for (qint64 left = remaining.value(key); left > 0; --left) {
                auto emptiest = std::min_element(rows.begin(), rows.end(),
                                                 [](const QStringList &a, const QStringList &b) {
                                                     return a.size() < b.size();
                                                 });
                emptiest->append(key);
            }
        }
    }
    // Sorting makes rows comparable by signature and matches the stored form.
    for (QStringList &row : rows)
        std::sort(row.begin(), row.end());
    return rows;
}

std::vector<LoadoutSlot> ModelLoadoutArrangement::slots(const Selection &selection)
{
    std::vector<LoadoutSlot> result;
    // Non-stacks have no slots. Each pool is reflowed against its stored rows when the attribute
    // names that pool, and otherwise from scratch.
    if (!isStack(selection))
        return result;
    const auto stored = _parse(selection.loadout);
    for (Pool &pool : _pools(selection)) {
        const auto found = stored.constFind(pool.key);
        auto rows = _reflow(pool.picks, selection.number, found == stored.constEnd() ? nullptr : &*found);
        result.push_back(LoadoutSlot{pool.key, std::move(pool.picks), std::move(rows)});
    }
    return result;
}

void ModelLoadoutArrangement::_store(Selection &stack, const std::vector<LoadoutSlot> &slots)
{
    // With no slots there is nothing to arrange, so the attribute is removed instead of being left
    // empty.
    if (slots.empty()) {
        stack.loadout.reset();
        return;
    }
    QStringList entries;
    for (const LoadoutSlot &slot : slots) {
        QStringList rows;
        for (const QStringList &row : slot.rows)
            rows.append(row.join(u'+'));
        entries.append(slot.key + u'=' + rows.join(u'|'));
    }
    stack.loadout = entries.join(u';');
}

bool ModelLoadoutArrangement::applyRows(Selection &stack, const std::vector<ModelRows> &models)
{
    // Exactly one map per model is required.
    if (!isStack(stack) || static_cast<qint64>(models.size()) != stack.number)
        return false;
    std::vector<LoadoutSlot> built;
    QSet<QString> poolKeys;
    for (Pool &pool : _pools(stack)) {
        poolKeys.insert(pool.key);
        std::vector<QStringList> rows;
        QHash<QString, qint64> carried;
        for (const ModelRows &model : models) {
            // A model whose map lacks this pool key gets an empty row. Rows are sorted to match
            // the stored form.
            QStringList row = model.value(pool.key);
            std::sort(row.begin(), row.end());
            for (const QString &item : row)
                ++carried[item];
            rows.push_back(std::move(row));
        }
        QHash<QString, qint64> offered;
        for (const SelectionPtr &pick : pool.picks)
            offered[itemKey(*pick)] += pick->number;
        // The tally must equal what the picks offer, key by key. If the picks hold 3 copies of a,
        // exactly three a's must appear over all models, and no unknown key may appear.
        if (carried != offered)
            return false;
        built.push_back(LoadoutSlot{pool.key, std::move(pool.picks), std::move(rows)});
    }
    // Entries for keys that are not pools of this stack are rejected unless they are empty.
    for (const ModelRows &model : models) {
        for (auto it = model.constBegin(); it != model.constEnd(); ++it) {
            if (!poolKeys.contains(it.key()) && !it.value().isEmpty())
                return false;
        }
    }
    // Storing only after every check leaves the stack unchanged on failure. With no pools, built
    // is empty and the attribute is cleared.
    _store(stack, built);
    return true;
}

void ModelLoadoutArrangement::swap(Selection &stack, const QString &poolKey, int a, int b)
{
    // Working on the reflowed slots means a successful swap also rewrites the attribute in its
    // reflowed form. An unknown pool, equal indexes or an index out of range changes nothing.
    auto current = slots(stack);
    auto slot = std::find_if(current.begin(), current.end(),
                             [&poolKey](const LoadoutSlot &each) { return each.key == poolKey; });
    if (slot == current.end() || a == b || a < 0 || b < 0)
        return;
    const auto size = static_cast<int>(slot->rows.size());
    if (a >= size || b >= size)
        return;
    std::swap(slot->rows[a], slot->rows[b]);
    _store(stack, current);
}

std::vector<int> ModelLoadoutArrangement::_specials(const LoadoutSlot &slot)
{
    QHash<QString, int> frequency;
    for (const QStringList &row : slot.rows)
        ++frequency[rowSignature(row)];
    if (slot.rows.empty())
        return {};
    // The standard row is the most frequent signature; among ties, the one reached first in model
    // order wins. Rows [a],[],[],[b] make "" standard, with specials 0 and 3 kept in that order by
    // the stable sort.
    QString standard = rowSignature(slot.rows.front());
    for (const QStringList &row : slot.rows) {
        const QString signature = rowSignature(row);
        if (frequency.value(signature) > frequency.value(standard))
            standard = signature;
    }
    std::vector<int> specials;
    for (int model = 0; model < static_cast<int>(slot.rows.size()); ++model) {
        if (rowSignature(slot.rows[model]) != standard)
            specials.push_back(model);
    }
    std::stable_sort(specials.begin(), specials.end(), [&](int a, int b) {
        return frequency.value(rowSignature(slot.rows[a])) < frequency.value(rowSignature(slot.rows[b]));
    });
    return specials;
}

void ModelLoadoutArrangement::spread(Selection &stack)
{
    auto current = slots(stack);
    // The counters are shared across pools and count the odd rows already placed on each model.
    // Each pool's specials therefore go to the models holding the fewest so far, lowest index on
    // ties.
    std::vector<int> counters(static_cast<std::size_t>(std::max<qint64>(stack.number, 0)), 0);
    for (LoadoutSlot &slot : current) {
        const std::vector<int> specials = _specials(slot);
        const auto modelCount = slot.rows.size();
        std::vector<QStringList> rows(modelCount);
        std::vector<bool> taken(modelCount, false);
        for (int special : specials) {
            // best stays at modelCount only when every model is already taken.
            std::size_t best = modelCount;
            for (std::size_t model = 0; model < modelCount; ++model) {
                if (!taken[model] && (best == modelCount || counters[model] < counters[best]))
                    best = model;
            }
            if (best == modelCount)
                break;
            rows[best] = slot.rows[special];
            taken[best] = true;
            ++counters[best];
        }
        // Standard rows then fill the untaken models in order. Rows are only permuted, so item
        // counts still match the picks.
        std::size_t next = 0;
        for (std::size_t model = 0; model < modelCount; ++model) {
            if (std::find(specials.begin(), specials.end(), static_cast<int>(model)) != specials.end())
                continue;
            while (next < modelCount && taken[next])
                ++next;
            if (next == modelCount)
                break;
            rows[next] = slot.rows[model];
            taken[next] = true;
        }
        slot.rows = std::move(rows);
    }
    _store(stack, current);
}

void ModelLoadoutArrangement::concentrate(Selection &stack)
{
    auto current = slots(stack);
    for (LoadoutSlot &slot : current) {
        const std::vector<int> specials = _specials(slot);
        std::vector<QStringList> rows;
        // Specials come first, rarest signature first, followed by the standard rows in their old
        // order.
        for (int special : specials)
            rows.push_back(slot.rows[special]);
        for (int model = 0; model < static_cast<int>(slot.rows.size()); ++model) {
            if (std::find(specials.begin(), specials.end(), model) == specials.end())
                rows.push_back(slot.rows[model]);
        }
        slot.rows = std::move(rows);
    }
    _store(stack, current);
}

std::optional<SelectionList> ModelLoadoutArrangement::materialize(const Selection &stack)
{
    if (!isArranged(stack))
        return std::nullopt;
    const auto current = slots(stack);
    if (current.empty())
        return std::nullopt;
    const qint64 n = stack.number;

    // Models grouped by their loadout over all slots, groups in order of their first model.
    std::vector<std::pair<QString, std::vector<qint64>>> groups;
    // A model's signature joins its rows from every slot, so two models share a group only if they
    // match in all pools.
    for (qint64 model = 0; model < n; ++model) {
        QStringList parts;
        for (const LoadoutSlot &slot : current)
            parts.append(rowSignature(slot.rows[static_cast<std::size_t>(model)]));
        const QString signature = parts.join(u'|');
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&signature](const auto &each) { return each.first == signature; });
        if (group == groups.end())
            groups.push_back({signature, {model}});
        else
            group->second.push_back(model);
    }

    // Maps each pick object to its pool, so the original children can be matched to budgets by
    // identity.
    QHash<const Selection *, QString> poolOf;
    for (const LoadoutSlot &slot : current) {
        for (const SelectionPtr &pick : slot.picks)
            poolOf.insert(pick.get(), slot.key);
    }

    SelectionList result;
    for (std::size_t index = 0; index < groups.size(); ++index) {
        const auto &models = groups[index].second;
        const auto d = static_cast<qint64>(models.size());
        SelectionPtr copy = stack.clone(index == 0);
        // Each copy holds the d models of its group.
        copy->number = d;
        copy->loadout.reset();

        // A group's budget per (pool, item) is d times how often its first model carries the item,
        // since every model in the group carries the same.
        std::map<std::pair<QString, QString>, qint64> budget;
        for (const LoadoutSlot &slot : current) {
            for (const QString &item : slot.rows[static_cast<std::size_t>(models.front())])
                budget[{slot.key, item}] += d;
        }

        if (stack.selections && copy->selections) {
            const SelectionList &originals = *stack.selections;
            SelectionList kept;
            // The clone's children are paired with the originals by index.
            for (std::size_t child = 0; child < originals.size(); ++child) {
                const Selection &original = *originals[child];
                const SelectionPtr &copied = (*copy->selections)[child];
                qint64 count = 0;
                // Model children go whole to the first group only. Pool picks take what the budget
                // still allows, so picks sharing an item key share its budget in order. Even picks
                // are split by share: 10 over n=5 models gives a group of 2 models 10/5*2 = 4.
                if (original.type == QStringLiteral("model")) {
                    count = index == 0 ? original.number : 0;
                } else if (const auto pool = poolOf.constFind(&original); pool != poolOf.constEnd()) {
                    qint64 &left = budget[{*pool, itemKey(original)}];
                    count = std::min(original.number, left);
                    left -= count;
                } else {
                    count = original.number / n * d;
                }
                // Children left with nothing are dropped from the copy.
                if (count <= 0)
                    continue;
                // Descendants are rescaled by the child's old-to-new ratio before its own count is
                // set. A child of 3 kept as 1 scales its children by 1/3, rounded up.
                rescaleSubtree(*copied, copied->number, count);
                copied->number = count;
                kept.push_back(copied);
            }
            copy->selections = std::move(kept);
        }
        result.push_back(std::move(copy));
    }
    return result;
}

void ModelLoadoutArrangement::_materializeChildren(SelectionList &selections)
{
    // The walk runs backwards, so replacing one entry with several does not shift the positions
    // still to visit. Children are handled before their parent, and the loadout is cleared even
    // when nothing is split.
    for (auto position = static_cast<qsizetype>(selections.size()) - 1; position >= 0; --position) {
        const SelectionPtr selection = selections[static_cast<std::size_t>(position)];
        if (selection->selections)
            _materializeChildren(*selection->selections);
        if (!isArranged(*selection))
            continue;
        auto split = materialize(*selection);
        selection->loadout.reset();
        if (!split)
            continue;
        const auto at = selections.begin() + position;
        selections.erase(at);
        selections.insert(selections.begin() + position, split->begin(), split->end());
    }
}

std::shared_ptr<ArmyList> ModelLoadoutArrangement::materializeList(const std::shared_ptr<ArmyList> &list)
{
    if (!list)
        return list;
    // Scanning first lets an unarranged list come back as the same object.
    const ForceList forces = list->forces();
    const bool arranged = std::any_of(forces.begin(), forces.end(), [](const ForcePtr &force) {
        return anyArranged(force->selections);
    });
    if (!arranged)
        return list;
    ForceList copies;
    for (const ForcePtr &force : forces) {
        // Each force is cloned through cloneWithSelections, and only the clone's selections are
        // split; copyWith then builds the new list with these forces.
        auto copy = force->cloneWithSelections();
        _materializeChildren(copy->selections);
        copies.push_back(std::move(copy));
    }
    return std::make_shared<ArmyList>(list->copyWith(ArmyList::Changes{.forces = std::move(copies)}));
}

} // namespace kestrine
