/*
 * Turns a stored roster's XML into the shape YellowScribe reads. The XML is cleaned of markers,
 * parsed, and prepared for export. For Crusade forces, undeployed units are dropped. Each force
 * then goes through the same ordered passes: container picks are flattened, units are sorted by
 * display category, model stacks whose wargear cannot be shared out evenly are split into single
 * models, and unsupported profile types are rewritten as abilities. The XML is regenerated at the
 * end, and for two known editions its first gameSystemId attribute is overwritten.
 */
#include "export/yellowscribe_reshape.h"

#include "export/export_categories.h"
#include "export/export_host.h"

#include "rules/validation/cost_service.h"

#include "gamedata/edition.h"
#include "gamedata/roster_xml.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kestrine {

namespace {

// Profile types YellowScribe reads as they are; adapt turns every other type into an ability.
const QStringList kKeptProfileTypes{QStringLiteral("Unit"), QStringLiteral("Abilities"), QStringLiteral("Melee Weapons"),
                                    QStringLiteral("Ranged Weapons")};

template <typename List> bool isEmptyList(const std::optional<List> &list)
{
    return !list || list->empty();
}

// A container has children but nothing of its own, and every child is a model whose group path
// contains this selection's group id. Only its models are kept when it is flattened.
bool isContainer(const Selection &selection)
{
    if (selection.type == u"model" || isEmptyList(selection.selections))
        return false;
    if (!isEmptyList(selection.rules) || !isEmptyList(selection.costs) || !isEmptyList(selection.categories)
        || !isEmptyList(selection.profiles) || !isEmptyList(selection.infoLinks))
        return false;
    const QString own = selection.entryGroupId.value_or(QString());
    return std::all_of(selection.selections->begin(), selection.selections->end(), [&own](const SelectionPtr &child) {
        return child->type == u"model" && child->entryGroupId && child->entryGroupId->contains(own);
    });
}

// Recurses into every selection, including inside stacks, so nested stacks are collected too; the
// list is built before any stack is replaced.
void findStacks(const SelectionList &selections, SelectionList &out)
{
    for (const SelectionPtr &selection : selections) {
        if (selection->type == u"model" && selection->number > 1)
            out.push_back(selection);
        if (selection->selections)
            findStacks(*selection->selections, out);
    }
}

// Matches by pointer identity and replaces only the first hit; returns false when the target is no
// longer in the tree.
bool replaceInHierarchy(SelectionList &selections, const Selection *target, const SelectionList &replacement)
{
    for (auto it = selections.begin(); it != selections.end(); ++it) {
        if (it->get() == target) {
            const auto at = selections.erase(it);
            selections.insert(at, replacement.begin(), replacement.end());
            return true;
        }
        if ((*it)->selections && replaceInHierarchy(*(*it)->selections, target, replacement))
            return true;
    }
    return false;
}

SelectionPtr copyWithNumber(const Selection &selection, qint64 count)
{
    // Clones the selection itself (the false argument to clone), then rescales its descendants
    // from its old number to count before setting count.
    SelectionPtr copy = selection.clone(false);
    YellowScribeModelSplitter::rescaleSubtree(*copy, selection.number, count);
    copy->number = count;
    return copy;
}

// Every descendant is scaled by the same ratio, and each result is rounded up: 3 items at old 5,
// new 2 gives ceil(1.2) = 2. Callers must ensure oldCount is not zero.
void rescaleChildren(Selection &selection, qint64 oldCount, qint64 newCount)
{
    if (!selection.selections)
        return;
    for (const SelectionPtr &child : *selection.selections) {
        child->number = qint64(std::ceil(double(child->number) * double(newCount) / double(oldCount)));
        rescaleChildren(*child, oldCount, newCount);
    }
}

} // namespace

// Walks backward so erasing an entry and inserting its children at i leaves the unvisited earlier
// entries at their indices. Children are flattened before their parent is tested. Top-level
// entries are never replaced themselves.
void YellowScribeModelSplitter::flattenContainers(SelectionList &selections, bool isTopLevel, const QString &parentPath)
{
    for (qsizetype i = qsizetype(selections.size()) - 1; i >= 0; --i) {
        const SelectionPtr selection = selections[std::size_t(i)];
        const QString path = parentPath.isEmpty() ? selection->name : parentPath + QStringLiteral(" > ") + selection->name;
        if (selection->selections && !selection->selections->empty())
            flattenContainers(*selection->selections, false, path);
        if (isTopLevel || !isContainer(*selection))
            continue;
        const SelectionList children = *selection->selections;
        LoggingService::debug([path, count = children.size()] {
            return QStringLiteral("YellowScribe: flattened container %1 (%2 models)").arg(path).arg(count);
        });
        const auto at = selections.erase(selections.begin() + i);
        selections.insert(at, children.begin(), children.end());
    }
}

// True when the selection or any non-model descendant has a profile whose type name contains
// "weapon", in any letter case; model children are not searched.
bool YellowScribeModelSplitter::bearsWeapons(const Selection &selection)
{
    if (selection.profiles) {
        for (const ProfilePtr &profile : *selection.profiles) {
            if (profile->typeName.toLower().contains(QStringLiteral("weapon")))
                return true;
        }
    }
    if (!selection.selections)
        return false;
    return std::any_of(selection.selections->begin(), selection.selections->end(), [](const SelectionPtr &child) {
        return child->type != u"model" && bearsWeapons(*child);
    });
}

// Splitting is needed when some weapon-bearing non-model child's count is not a multiple of the
// stack size. For example, 3 of a weapon over 5 models gives 3 % 5 ≠ 0, so the stack is split.
bool YellowScribeModelSplitter::needsSplitting(const Selection &selection)
{
    if (selection.type != u"model" || selection.number <= 1 || !selection.selections)
        return false;
    const qint64 n = selection.number;
    return std::any_of(selection.selections->begin(), selection.selections->end(), [n](const SelectionPtr &child) {
        return child->type != u"model" && bearsWeapons(*child) && child->number % n != 0;
    });
}

// Only the last "::"-separated segment counts: "a::b::c" gives "c"; a missing, empty or
// all-separator path gives an empty key.
QString YellowScribeModelSplitter::groupKey(const std::optional<QString> &entryGroupPath)
{
    if (!entryGroupPath)
        return {};
    const QStringList segments = entryGroupPath->split(QStringLiteral("::"), Qt::SkipEmptyParts);
    return segments.isEmpty() ? QString() : segments.last();
}

void YellowScribeModelSplitter::rescaleSubtree(Selection &selection, qint64 oldCount, qint64 newCount)
{
    // A non-positive old count or an unchanged count leaves the subtree untouched, which also
    // keeps rescaleChildren from dividing by zero.
    if (oldCount <= 0 || oldCount == newCount)
        return;
    rescaleChildren(selection, oldCount, newCount);
}

SelectionList YellowScribeModelSplitter::splitStack(const Selection &stack)
{
    const qint64 n = stack.number;
    // Children that share a group key are pooled, so the wargear in each option group is dealt out
    // as one sequence across the models.
    std::vector<std::pair<QString, SelectionList>> pools;
    SelectionList ungrouped;
    if (stack.selections) {
        for (const SelectionPtr &child : *stack.selections) {
            if (child->type == u"model")
                continue;
            const QString key = groupKey(child->entryGroupId);
            if (key.isEmpty()) {
                ungrouped.push_back(child);
                continue;
            }
            auto it = std::find_if(pools.begin(), pools.end(), [&key](const auto &p) { return p.first == key; });
            if (it == pools.end())
                pools.emplace_back(key, SelectionList{child});
            else
                it->second.push_back(child);
        }
    }
    SelectionList models;
    // Each pool is dealt out in order. With 3 models and a pool of A×2 and B×2, total is 4, base
    // 1, rest 1. Model 0 takes positions 0–1 (A×2), model 1 takes position 2 (B×1), and model 2
    // takes position 3 (B×1).
    for (qint64 i = 0; i < n; ++i) {
        SelectionPtr model = stack.clone(false);
        model->number = 1;
        model->selections = SelectionList();
        for (const auto &[key, pool] : pools) {
            qint64 total = 0;
            for (const SelectionPtr &child : pool)
                total += child->number;
            const qint64 base = total / n;
            const qint64 rest = total % n;
            const qint64 share = base + (i < rest ? 1 : 0);
            if (share == 0)
                continue;
            SelectionList sequence;
            for (const SelectionPtr &child : pool) {
                for (qint64 k = 0; k < child->number; ++k)
                    sequence.push_back(child);
            }
            // The start offset counts base items for each earlier model plus one extra for each
            // earlier model below rest, so the ranges follow one another without gaps.
            const qint64 start = i * base + std::min(i, rest);
            std::vector<std::pair<SelectionPtr, qint64>> taken;
            for (qint64 at = start; at < start + share && at < qint64(sequence.size()); ++at) {
                const SelectionPtr &item = sequence[std::size_t(at)];
                auto it = std::find_if(taken.begin(), taken.end(), [&item](const auto &t) { return t.first == item; });
                if (it == taken.end())
                    taken.emplace_back(item, 1);
                else
                    it->second += 1;
            }
            for (const auto &[child, count] : taken)
                model->selections->push_back(copyWithNumber(*child, count));
        }
        for (const SelectionPtr &u : ungrouped) {
            // Ungrouped children are split on their own: 5 over 3 models gives 2, 2, 1. Models
            // with a zero share get no copy.
            const qint64 k = u->number / n + (i < u->number % n ? 1 : 0);
            if (k > 0)
                model->selections->push_back(copyWithNumber(*u, k));
        }
        models.push_back(model);
    }
    return models;
}

void YellowScribeModelSplitter::splitModelStacks(SelectionList &selections)
{
    SelectionList stacks;
    findStacks(selections, stacks);
    LogSummary summary = LoggingService::summary(QStringLiteral("YellowScribe: split model stacks"));
    for (const SelectionPtr &stack : stacks) {
        if (!needsSplitting(*stack))
            continue;
        const SelectionList replacement = splitStack(*stack);
        // Only stacks still found in the tree are added to the summary.
        if (replaceInHierarchy(selections, stack.get(), replacement))
            summary.add(stack->name + QStringLiteral(" x%1").arg(stack->number));
    }
    summary.log();
}

// Blank characteristics are skipped. A single remaining value becomes the text as it is; several
// become "Name: value" lines. The name drops the profile's own name when it repeats the selection
// or type name.
ProfilePtr YellowScribeProfileAdapter::asAbility(const Profile &profile, const QString &selectionName)
{
    std::vector<const Characteristic *> kept;
    for (const Characteristic &c : profile.characteristics) {
        if (!c.value.trimmed().isEmpty())
            kept.push_back(&c);
    }
    if (kept.empty())
        return nullptr;
    QString text;
    if (kept.size() == 1) {
        text = kept.front()->value;
    } else {
        QStringList lines;
        for (const Characteristic *c : kept)
            lines << c->name + QStringLiteral(": ") + c->value;
        text = lines.join(u'\n');
    }
    const bool plain = profile.name == selectionName || profile.name == profile.typeName;
    const QString name = plain ? profile.typeName : profile.typeName + QStringLiteral(": ") + profile.name;
    const bool modified = std::any_of(kept.begin(), kept.end(), [](const Characteristic *c) { return c->isModified; });
    // The first kept characteristic's type id is used for the single Description characteristic.
    const QString typeId = kept.front()->typeId;
    return profile.copyWith([&](Profile &copy) {
        copy.name = name;
        copy.typeName = QStringLiteral("Abilities");
        copy.characteristics = {Characteristic(QStringLiteral("Description"), typeId, text, modified)};
    });
}

void YellowScribeProfileAdapter::adapt(SelectionList &selections, LogSummary &summary)
{
    for (const SelectionPtr &selection : selections) {
        if (selection->profiles) {
            ProfileList &profiles = *selection->profiles;
            // Walks backward because profiles with only blank characteristics are erased in place.
            for (qsizetype i = qsizetype(profiles.size()) - 1; i >= 0; --i) {
                const ProfilePtr &profile = profiles[std::size_t(i)];
                if (kKeptProfileTypes.contains(profile->typeName))
                    continue;
                ProfilePtr ability = asAbility(*profile, selection->name);
                if (ability) {
                    summary.add(ability->name);
                    profiles[std::size_t(i)] = ability;
                } else {
                    profiles.erase(profiles.begin() + i);
                }
            }
        }
        if (selection->selections)
            adapt(*selection->selections, summary);
    }
}

QString reshapeRosterForYellowScribe(const QString &storedXml, const QStringList &displayCategories)
{
    LoggingService::info(QStringLiteral("Starting XML modification process"));
    LoggingService::info(QStringLiteral("Read original XML file, length: %1").arg(storedXml.size()));
    QString xml = storedXml;
    // Strips every "**" and "^^" from the raw text before parsing.
    xml.replace(QStringLiteral("**"), QString());
    xml.replace(QStringLiteral("^^"), QString());
    LoggingService::info(QStringLiteral("Removed ** and ^^ markers from XML"));
    const auto parsed = std::make_shared<ArmyList>(ArmyListParser::parseArmyList(xml));
    LoggingService::info(QStringLiteral("Parsed XML into ArmyList object"));
    const ArmyListPtr list = prepareListForExport(parsed);
    if (CostService::instance().isCrusadeForce(*list)) {
        LoggingService::info(QStringLiteral("Crusade force detected, filtering out undeployed units"));
        for (const ForcePtr &force : list->forces()) {
            // Only units whose deployed flag is true are kept; all others are removed from the
            // force.
            std::erase_if(force->selections, [](const SelectionPtr &s) {
                if (s->deployed == true)
                    return false;
                LoggingService::debug([name = s->name] { return QStringLiteral("Removing undeployed unit: ") + name; });
                return true;
            });
        }
    }
    for (const ForcePtr &force : list->forces()) {
        LoggingService::info(QStringLiteral("Processing force: ") + force->name);
        // Flattening runs before the sort and the split, so promoted models are sorted and split
        // like any other unit.
        YellowScribeModelSplitter::flattenContainers(force->selections);
        // The stable sort orders by position in displayCategories. indexOf gives -1 for names not
        // in the list, so those units come first. Ties are ordered by name.
        std::stable_sort(force->selections.begin(), force->selections.end(),
                         [&displayCategories](const SelectionPtr &a, const SelectionPtr &b) {
                             const qsizetype pa = displayCategories.indexOf(primaryCategoryName(*a, QStringLiteral("Uncategorized")));
                             const qsizetype pb = displayCategories.indexOf(primaryCategoryName(*b, QStringLiteral("Uncategorized")));
                             if (pa != pb)
                                 return pa < pb;
                             return a->name < b->name;
                         });
        // Splitting runs before adapt so the single-model clones get their profiles adapted too.
        YellowScribeModelSplitter::splitModelStacks(force->selections);
        LogSummary summary = LoggingService::summary(QStringLiteral("YellowScribe: custom profiles as abilities"));
        YellowScribeProfileAdapter::adapt(force->selections, summary);
        summary.log();
    }
    LoggingService::info(QStringLiteral("\nGenerating modified XML"));
    QString out = ArmyListParser::generateXml(*list);
    const Edition edition = EditionUtils::editionFor(list->gameSystemId);
    QString battleScribeId;
    if (!edition.isUnknown && edition.id == u"wh40k-11e")
        battleScribeId = QStringLiteral("sys-352e-adc2-7639-d610");
    else if (!edition.isUnknown && edition.id == u"wh40k-10e")
        battleScribeId = QStringLiteral("sys-352e-adc2-7639-d6a9");
    // Only the first gameSystemId attribute in the generated XML is replaced; other editions keep
    // the id they already had.
    if (!battleScribeId.isEmpty()) {
        static const QRegularExpression attribute(QStringLiteral("gameSystemId=\"[^\"]*\""));
        const QRegularExpressionMatch match = attribute.match(out);
        if (match.hasMatch()) {
            out.replace(match.capturedStart(), match.capturedLength(),
                        QStringLiteral("gameSystemId=\"%1\"").arg(battleScribeId));
            LoggingService::info(QStringLiteral("Rewrote gameSystemId to BattleScribe %1 GUID for YellowScribe")
                                     .arg(edition.shortCode));
        }
    }
    return out;
}

} // namespace kestrine
