/*
 * Turns the item lines of each placed unit's recipe into per-model loadouts for that unit's model
 * stacks. capture walks every placed unit, gathers its model names and its stacks, and calls
 * captureStack for each stack that has choices. captureStack splits the text into rows headed by
 * lines naming the stack and divides each row's gear by that row's model count. It then maps the
 * result onto the stack's loadout slots and hands the rows to ModelLoadoutArrangement::applyRows.
 * Names are compared through ImportNameMatcher scores against kSameName.
 */
#include "text_import/loadout_capture.h"

#include "text_import/import_name_matcher.h"

#include "gamedata/model_loadout_arrangement.h"

#include "foundation/logging_service.h"

#include <algorithm>
#include <limits>

namespace kestrine {

namespace {

// ImportNameMatcher score at or above which two names count as the same.
constexpr int kSameName = 90;

// One headed row of text: the number of models it covers and the gear lines after it, up to the
// next heading or other model line.
struct TextRow
{
    qint64 count = 0;
    // Item name -> summed count, in text order.
    std::vector<std::pair<QString, qint64>> gear;

    void add(const QString &name, qint64 count)
    {
        // A linear search keeps first-appearance order, and a repeated name adds to its count, so
        // "2 Bolter" then "1 Bolter" gives Bolter 3.
        auto found = std::find_if(gear.begin(), gear.end(), [&](const auto &pair) { return pair.first == name; });
        if (found == gear.end())
            gear.emplace_back(name, count);
        else
            found->second += count;
    }
};

bool matchesAny(const QString &name, const QSet<QString> &names)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const QString &candidate) { return ImportNameMatcher::score(name, candidate) >= kSameName; });
}

QSet<QString> leafKeys(const Selection &pick)
{
    QSet<QString> keys;
    for (const QString &leaf : LoadoutCapture::leafNames(pick))
        keys.insert(ImportNameMatcher::normalize(leaf));
    return keys;
}

void collectStacks(const SelectionPtr &selection, SelectionList &into)
{
    if (ModelLoadoutArrangement::isStack(*selection))
        into.push_back(selection);
    // Recurses into every child whether or not the parent is a stack, so nested stacks are
    // collected too.
    for (const SelectionPtr &child : selection->selections.value_or(SelectionList{}))
        collectStacks(child, into);
}

} // namespace

void LoadoutCapture::capture(const PlacedUnits &placed)
{
    LogSummary summary = LoggingService::summary(QStringLiteral("Text import: loadout arrangements adopted"));
    for (const auto &[recipe, unit] : placed) {
        const QSet<QString> names = modelNames(*unit);
        for (const SelectionPtr &stack : stacks(unit)) {
            if (ModelLoadoutArrangement::hasChoices(*stack) && captureStack(*recipe, *stack, names))
                summary.add(unit->name + QStringLiteral(" > ") + stack->name);
        }
    }
    summary.log();
}

bool LoadoutCapture::captureStack(const UnitRecipe &recipe, Selection &stack, const QSet<QString> &modelNames)
{
    // Text whose groups carry their own model counts is left alone, and the stack is reported as
    // not captured.
    for (const ItemGroupRecipe &group : recipe.itemGroups) {
        if (group.models)
            return false;
    }
    std::vector<TextRow> rows;
    TextRow *current = nullptr;
    for (const ItemGroupRecipe &group : recipe.itemGroups) {
        for (const ItemRecipe &item : group.items) {
            // A line naming the stack opens a new row. A line naming another model closes the open
            // row so its gear is not credited here. Any other line adds gear to the open row, and
            // is dropped if no row is open yet.
            if (ImportNameMatcher::score(item.name, stack.name) >= kSameName) {
                rows.push_back(TextRow{item.count, {}});
                current = &rows.back();
            } else if (matchesAny(item.name, modelNames)) {
                current = nullptr;
            } else if (current) {
                current->add(item.name, item.count);
            }
        }
    }
    qint64 total = 0;
    for (const TextRow &row : rows)
        total += row.count;
    // The split is adopted only with at least two rows whose counts add up to the stack's number,
    // e.g. rows of 4 and 1 for a stack of 5.
    if (rows.size() < 2 || total != stack.number)
        return false;

    const std::vector<LoadoutSlot> slots = ModelLoadoutArrangement::slots(stack);
    std::vector<ModelLoadoutArrangement::ModelRows> perModel;
    for (const TextRow &row : rows) {
        // A row counting fewer than one model makes the whole capture fail.
        if (row.count < 1)
            return false;
        std::vector<std::pair<QString, qint64>> each;
        for (const auto &[name, count] : row.gear) {
            // Only gear that divides evenly among the row's models is kept, as a per-model count:
            // 4 over 4 models gives 1 each, while 3 over 2 is dropped.
            if (count % row.count == 0)
                each.emplace_back(name, count / row.count);
        }
        // The highest per-model count among kept gear whose name matches the given name, or 0 when
        // none does.
        const auto carried = [&](const QString &name) {
            qint64 best = 0;
            for (const auto &[gear, count] : each) {
                if (ImportNameMatcher::score(gear, name) >= kSameName)
                    best = std::max(best, count);
            }
            return best;
        };
        ModelLoadoutArrangement::ModelRows model;
        for (const LoadoutSlot &slot : slots) {
            std::vector<std::pair<SelectionPtr, qint64>> kept;
            for (const SelectionPtr &pick : slot.picks) {
                qint64 count = carried(pick->name);
                // A pick not named directly is counted through its leaves, taking the smallest
                // leaf count: leaves carrying 2 and 1 give 1, and a pick with no leaves gives 0.
                if (count < 1) {
                    const QStringList leaves = leafNames(*pick);
                    count = leaves.isEmpty() ? 0 : std::numeric_limits<qint64>::max();
                    for (const QString &leaf : leaves)
                        count = std::min(count, carried(leaf));
                }
                if (count >= 1)
                    kept.emplace_back(pick, count);
            }
            std::vector<QSet<QString>> keys;
            for (const auto &[pick, count] : kept)
                keys.push_back(leafKeys(*pick));
            QStringList items;
            for (std::size_t i = 0; i < kept.size(); ++i) {
                // A pick whose leaf keys are a strict subset of another kept pick's is skipped, so
                // an item is not listed again beside a pick that already contains it.
                const bool covered = std::any_of(keys.begin(), keys.end(), [&](const QSet<QString> &other) {
                    return &other != &keys[i] && keys[i].size() < other.size() && other.contains(keys[i]);
                });
                if (covered)
                    continue;
                for (qint64 n = 0; n < kept[i].second; ++n)
                    items << ModelLoadoutArrangement::itemKey(*kept[i].first);
            }
            model.insert(slot.key, items);
        }
        // Every model in a row gets the same loadout, so a row of 3 adds three identical entries.
        for (qint64 n = 0; n < row.count; ++n)
            perModel.push_back(model);
    }
    return ModelLoadoutArrangement::applyRows(stack, perModel);
}

SelectionList LoadoutCapture::stacks(const SelectionPtr &selection)
{
    SelectionList found;
    collectStacks(selection, found);
    return found;
}

QSet<QString> LoadoutCapture::modelNames(const Selection &selection)
{
    QSet<QString> names;
    if (selection.type == QStringLiteral("model"))
        names.insert(selection.name);
    for (const SelectionPtr &child : selection.selections.value_or(SelectionList{}))
        names.unite(modelNames(*child));
    return names;
}

QStringList LoadoutCapture::leafNames(const Selection &selection)
{
    QStringList names;
    bool hasNonModel = false;
    for (const SelectionPtr &child : selection.selections.value_or(SelectionList{})) {
        if (child->type == QStringLiteral("model"))
            continue;
        hasNonModel = true;
        names << leafNames(*child);
    }
    // A selection with no non-model children is its own leaf.
    if (!hasNonModel)
        names << selection.name;
    return names;
}

} // namespace kestrine
