/*
 * Builds plain-text roster exports in several styles ("simple", "short", "detailed", "wtc" and a
 * fallback) from a prepared army list. generateTextExport prepares the list and sends lists for
 * other game systems to GenericRosterText. For 40k lists it gathers the style options and, for
 * "wtc", the player and team names and an optional link, then calls composeRosterText.
 * composeRosterText files top-level selections by primary category, pulls 11th-edition attached
 * units into their own groups, and writes lines through a TextBuffer using the helpers here. The
 * wtc style writes its unit body first, then scans that text for enhancement lines to fill the
 * header. The public static helpers are also used by the PDF export for filtering, points and
 * header titles.
 */
#include "export/roster_text_exporter.h"

#include "export/export_categories.h"
#include "export/generic_roster_text.h"

#include "rules/attachments/attachment_utils.h"
#include "rules/validation/cost_service.h"
#include "rules/engine/detachment_utils.h"
#include "rules/engine/roster_utils.h"

#include "gamedata/edition.h"
#include "gamedata/game_profile.h"

#include "foundation/homebrew_names.h"
#include "foundation/logging_service.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace kestrine {

namespace {

// Style names compared against the caller's style string; any other value reaches the final
// fallback branch in composeRosterText.
const QString kSimple = QStringLiteral("simple");
const QString kShort = QStringLiteral("short");
const QString kDetailed = QStringLiteral("detailed");
const QString kWtc = QStringLiteral("wtc");
const QString kConfiguration = QStringLiteral("Configuration");
// Prefix put in front of every debug message written through logDebug.
const QString kTag = QStringLiteral("[ExportService] ");

void logDebug(const QString &message)
{
    LoggingService::debug([message] { return kTag + message; });
}

// Appends lines and headings to one text.
class TextBuffer final
{
public:
    // Every call ends the text with a newline; calling it with no argument adds a blank line.
    void line(const QString &text = {})
    {
        _text += text;
        _text += u'\n';
    }
    // Example: heading("Notes") appends "\nNotes:\n", a blank line followed by the titled line.
    void heading(const QString &title) { line(u'\n' + title + u':'); }
    void append(const QString &text) { _text += text; }
    [[nodiscard]] const QString &text() const { return _text; }

private:
    QString _text;
};

// Only "unit" and "model" selections are written as roster lines; other top-level types are
// skipped by the category writers.
bool isUnit(const Selection &selection)
{
    return selection.type == u"unit" || selection.type == u"model";
}

bool hasCategoryNamed(const Selection &selection, const QString &name)
{
    if (!selection.categories)
        return false;
    return std::any_of(selection.categories->begin(), selection.categories->end(),
                       [&name](const Category &category) { return category.name == name; });
}

// Paid means at least one "pts" cost whose trimmed value parses as an integer above zero. Values
// that do not parse are ignored.
bool isPaid(const Selection &selection)
{
    if (!selection.costs)
        return false;
    for (const auto &cost : *selection.costs) {
        if (cost->name != u"pts")
            continue;
        bool ok = false;
        const qint64 value = cost->value.trimmed().toLongLong(&ok);
        if (ok && value > 0)
            return true;
    }
    return false;
}

// Returns a shared empty list when the selection has no children, so callers can always iterate.
const SelectionList &childrenOf(const Selection &selection)
{
    static const SelectionList none;
    return selection.selections ? *selection.selections : none;
}

// Text after the last '-', trimmed. For example, "Imperium - Space Marines" gives "Space Marines";
// with no dash the whole string is returned trimmed.
QString catalogueFaction(const QString &catalogue)
{
    const int dash = catalogue.lastIndexOf(u'-');
    return (dash < 0 ? catalogue : catalogue.mid(dash + 1)).trimmed();
}

bool sortsByName(const SelectionPtr &a, const SelectionPtr &b)
{
    return a->name < b->name;
}

// Takes a copy and sorts it stably by name, so equal names keep their filed order.
SelectionList sortedByName(SelectionList selections)
{
    std::stable_sort(selections.begin(), selections.end(), sortsByName);
    return selections;
}

// Example: count 2 of "Bolt rifle" gives "2x Bolt rifle"; a count of 1 or less gives the bare
// name.
QString formatCounted(const QString &item, qint64 count)
{
    return count > 1 ? QStringLiteral("%1x %2").arg(count).arg(item) : item;
}

QString joinWargear(const WargearMap &map)
{
    QStringList entries;
    for (const auto &[item, count] : map)
        entries.append(formatCounted(item, count));
    return entries.join(QStringLiteral(", "));
}

// Ascending by count; the stable sort keeps first-seen order among equal counts.
WargearMap sortedByCount(WargearMap map)
{
    std::stable_sort(map.begin(), map.end(),
                     [](const auto &a, const auto &b) { return a.second < b.second; });
    return map;
}

// Adds to an existing entry with the same name, or appends a new one at the end, so the map stays
// in first-seen order with unique names.
void addInto(WargearMap &map, const QString &item, qint64 count)
{
    for (auto &entry : map) {
        if (entry.first == item) {
            entry.second += count;
            return;
        }
    }
    map.emplace_back(item, count);
}

// Searches the selection and all its descendants for a "Warlord" category.
bool hasWarlord(const Selection &selection)
{
    if (hasCategoryNamed(selection, QStringLiteral("Warlord")))
        return true;
    const SelectionList &children = childrenOf(selection);
    return std::any_of(children.begin(), children.end(),
                       [](const SelectionPtr &child) { return hasWarlord(*child); });
}

// Sums the number of every "model" child at any depth. A model's own children are searched too.
qint64 countModels(const Selection &selection)
{
    qint64 total = 0;
    for (const SelectionPtr &child : childrenOf(selection)) {
        if (child->type == u"model")
            total += child->number;
        total += countModels(*child);
    }
    return total;
}

bool isCharacterOrEpicHero(const Selection &selection)
{
    return hasCategoryNamed(selection, QStringLiteral("Epic Hero"))
        || hasCategoryNamed(selection, QStringLiteral("Character"));
}

// One formatted unit line for the simple and short writers, before counts and points are joined
// on.
struct SimpleLine
{
    QString text;
    qint64 points = 0;
    qint64 modelCount = 0;
};

// The simple style gives "Name with wargear - Warlord" and records a model count. Other styles
// give "Name: wargear" with top-level children always listed and the wargear sorted by count.
SimpleLine formatSimpleSelectionLine(const Selection &unit, const QString &style, const CostService &costs)
{
    SimpleLine line;
    line.points = costs.calculateSelectionPoints(unit);
    if (style == kSimple) {
        const QString wargear = joinWargear(RosterTextExporter::collectWargear(unit, kSimple));
        line.text = unit.name;
        if (!wargear.isEmpty())
            line.text += QStringLiteral(" with ") + wargear;
        if (hasWarlord(unit))
            line.text += QStringLiteral(" - Warlord");
        // Characters and epic heroes never get a model count, so they are never prefixed with a
        // number of models.
        if (unit.type == u"unit" && !isCharacterOrEpicHero(unit))
            line.modelCount = countModels(unit);
        return line;
    }
    line.text = unit.name + QStringLiteral(": ")
        + joinWargear(sortedByCount(RosterTextExporter::collectWargear(unit, style, true)));
    return line;
}

// Units of one category, equal lines combined.
void writeCategoryLines(TextBuffer &out, const SelectionList &units, const QString &style,
                        const CostService &costs)
{
    // One output line that collects every unit whose key matches, with the sums for the prefix and
    // points.
    struct Combined
    {
        QString key;
        QString text;
        qint64 units = 0;
        qint64 points = 0;
        qint64 modelCount = 0;
    };
    std::vector<Combined> combined;
    for (const SelectionPtr &unit : units) {
        if (!isUnit(*unit))
            continue;
        const SimpleLine line = formatSimpleSelectionLine(*unit, style, costs);
        QString key = line.text;
        if (style == kSimple && line.modelCount > 1)
            key += QStringLiteral("\u0001%1").arg(line.modelCount);
        auto it = std::find_if(combined.begin(), combined.end(),
                               [&key](const Combined &c) { return c.key == key; });
        if (it == combined.end()) {
            combined.push_back({key, line.text, 0, 0, 0});
            it = combined.end() - 1;
        }
        it->units += 1;
        it->points += line.points;
        // Overwritten on each match; in the simple style matching keys already share the same
        // count.
        it->modelCount = line.modelCount;
    }
    for (const Combined &entry : combined) {
        QString prefix;
        if (style == kSimple) {
            // Examples: 2 units of 10 models give "2x10 "; 2 single-model units give "2x "; one
            // unit of 10 gives "10 ". The points are the sum over all combined units.
            if (entry.units > 1 && entry.modelCount > 1)
                prefix = QStringLiteral("%1x%2 ").arg(entry.units).arg(entry.modelCount);
            else if (entry.units > 1)
                prefix = QStringLiteral("%1x ").arg(entry.units);
            else if (entry.modelCount > 1)
                prefix = QStringLiteral("%1 ").arg(entry.modelCount);
        } else if (entry.units > 1) {
            prefix = QStringLiteral("%1x ").arg(entry.units);
        }
        const QString text = prefix + entry.text + QStringLiteral(" (%1 pts)").arg(entry.points);
        logDebug(QStringLiteral("Line: ") + text);
        out.line(text);
    }
}

// One line per attached-unit group: each member's line joined with " + ", then the group's summed
// points.
void writeAttachedUnitsSimple(TextBuffer &out, const std::vector<SelectionList> &groups,
                              const CostService &costs, const QString &style)
{
    if (groups.empty())
        return;
    for (const SelectionList &group : groups) {
        QStringList parts;
        qint64 points = 0;
        for (const SelectionPtr &member : group) {
            const SimpleLine line = formatSimpleSelectionLine(*member, style, costs);
            points += line.points;
            // Example: a 10-model member reads "10 <name with wargear>" inside the joined line.
            if (style == kSimple && line.modelCount > 1)
                parts.append(QStringLiteral("%1 %2").arg(line.modelCount).arg(line.text));
            else
                parts.append(line.text);
        }
        out.line(parts.join(QStringLiteral(" + ")) + QStringLiteral(" (%1 pts)").arg(points));
    }
    // Only the non-simple styles add a blank line after the attached units.
    if (style != kSimple)
        out.line();
}

bool isEnhancement(const Selection &selection, bool character)
{
    return RosterUtils::isEnhancementSelection(selection, character);
}

// Writes the child tree as bullets indented two spaces per depth. Selections with an empty name
// are skipped together with their whole subtree.
void writeDetailedSelections(TextBuffer &out, const SelectionList &selections, int depth,
                             bool character, bool sorted)
{
    SelectionList ordered = selections;
    if (sorted) {
        // When sorted, non-enhancements come before enhancements, then by name. The full
        // "Enhancement: " label used in that mode is what enhancementsOf searches for.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [character](const SelectionPtr &a, const SelectionPtr &b) {
                             const bool ea = isEnhancement(*a, character);
                             const bool eb = isEnhancement(*b, character);
                             if (ea != eb)
                                 return !ea;
                             return a->name < b->name;
                         });
    }
    const QString indent(depth * 2, u' ');
    for (const SelectionPtr &selection : ordered) {
        if (selection->name.isEmpty())
            continue;
        QString text = indent + QStringLiteral("• ");
        if (selection->number >= 2)
            text += QStringLiteral("%1x ").arg(selection->number);
        // The wtc body (sorted) writes "Enhancement: "; the detailed style writes "E: ", which
        // enhancementsOf does not count.
        if (isEnhancement(*selection, character))
            text += sorted ? QStringLiteral("Enhancement: ") : QStringLiteral("E: ");
        out.line(text + selection->name);
        if (selection->selections && !selection->selections->empty())
            writeDetailedSelections(out, *selection->selections, depth + 1, character, sorted);
    }
}

// Writes the heading, then for each group its combined name and total, each member with its own
// points, its child tree at depth 2, and a blank line.
void writeAttachedUnitsDetailed(TextBuffer &out, const std::vector<SelectionList> &groups,
                                const CostService &costs, const QString &title, bool sorted)
{
    if (groups.empty())
        return;
    out.heading(title);
    for (const SelectionList &group : groups) {
        out.line(attachedUnitsCombinedName(group)
                 + QStringLiteral(" (%1 pts)").arg(RosterTextExporter::attachedUnitsTotalPoints(group, costs)));
        for (const SelectionPtr &member : group) {
            out.line(QStringLiteral("  %1 (%2 pts)").arg(member->name).arg(costs.calculateSelectionPoints(*member)));
            // Whether a child counts as an enhancement depends on whether this member is a
            // character unit.
            writeDetailedSelections(out, childrenOf(*member), 2, RosterUtils::isCharacterUnit(*member), sorted);
        }
        out.line();
    }
}

// A unit's name with its cost text, its child tree from depth 1, then a blank line.
void writeUnitBlock(TextBuffer &out, const Selection &unit, const ArmyList &list,
                    const CostService &costs, bool sorted)
{
    out.line(unit.name + QStringLiteral(" (") + costs.getSelectionCostText(unit, list) + u')');
    writeDetailedSelections(out, childrenOf(unit), 1, RosterUtils::isCharacterUnit(unit), sorted);
    out.line();
}

// "2x Name (on Owner), Other (on Unknown)", or "None".
QString enhancementsOf(const QString &body)
{
    // An owner line ends in "(<digits> pts)", such as "Captain (80 pts)"; a cost text in any other
    // form is passed over.
    static const QRegularExpression ownerLine(QStringLiteral("^(.+?)\\s*\\(\\d+\\s*pts\\)$"));
    // Takes the enhancement name after the bullet and the optional "Enhancement: " label.
    static const QRegularExpression enhancementLine(QStringLiteral("•\\s*(?:Enhancement:\\s*)?(.+?)$"));
    static const QStringList roleHeadings{QStringLiteral("CHARACTERS:"), QStringLiteral("BATTLELINE:"),
                                          QStringLiteral("DEDICATED TRANSPORTS:"),
                                          QStringLiteral("OTHER DATASHEETS:")};
    const QStringList lines = body.split(u'\n');
    std::vector<std::pair<QString, int>> findings;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        // Only bullet lines with the full "Enhancement: " label are counted, which the sorted wtc
        // body produces.
        if (!line.startsWith(u'•') || !line.contains(QStringLiteral("Enhancement: ")))
            continue;
        QString owner = QStringLiteral("Unknown");
        // Walks upward past blank lines, bullets and role headings to the nearest line ending in a
        // points total. With none found the owner stays "Unknown".
        for (int j = i - 1; j >= 0; --j) {
            const QString above = lines[j].trimmed();
            if (above.isEmpty() || above.startsWith(u'•')
                || std::any_of(roleHeadings.begin(), roleHeadings.end(),
                               [&above](const QString &h) { return above.startsWith(h); }))
                continue;
            const QRegularExpressionMatch match = ownerLine.match(above);
            if (match.hasMatch()) {
                owner = match.captured(1).trimmed();
                break;
            }
        }
        const QString name = enhancementLine.match(line).captured(1).trimmed();
        const QString finding = name + QStringLiteral(" (on ") + owner + u')';
        // The same name on the same owner is counted. Example: two "Relic (on Captain)" findings
        // give "2x Relic (on Captain)".
        auto it = std::find_if(findings.begin(), findings.end(),
                               [&finding](const auto &f) { return f.first == finding; });
        if (it == findings.end())
            findings.emplace_back(finding, 1);
        else
            it->second += 1;
    }
    if (findings.empty())
        return QStringLiteral("None");
    QStringList parts;
    for (const auto &[finding, count] : findings)
        parts.append(count > 1 ? QStringLiteral("%1x %2").arg(count).arg(finding) : finding);
    return parts.join(QStringLiteral(", "));
}

// Distinct "Faction: X" category values from top-level units and models, with the catalogue's own
// faction first and the rest in alphabetical order.
QString factionsUsed(const ArmyList &list)
{
    const QString primary = list.catalogue.isEmpty() ? QStringLiteral("Unknown") : catalogueFaction(list.catalogue);
    QStringList factions;
    const QString prefix = QStringLiteral("Faction: ");
    for (const ForcePtr &force : list.forces()) {
        for (const SelectionPtr &unit : force->selections) {
            if (!isUnit(*unit) || !unit->categories)
                continue;
            for (const Category &category : *unit->categories) {
                if (!category.name.startsWith(prefix))
                    continue;
                const QString faction = category.name.mid(prefix.size()).trimmed();
                if (!faction.isEmpty() && !factions.contains(faction))
                    factions.append(faction);
            }
        }
    }
    // Ordering puts the primary faction before every other one; the primary is never added unless
    // a unit carries it.
    std::stable_sort(factions.begin(), factions.end(), [&primary](const QString &a, const QString &b) {
        if ((a == primary) != (b == primary))
            return a == primary;
        return a < b;
    });
    return factions.join(QStringLiteral(", "));
}

// 11th edition is recognised only by a known edition whose id is exactly "wh40k-11e".
bool isEleventh(const ArmyList &list)
{
    const Edition edition = EditionUtils::editionFor(list.gameSystemId);
    return !edition.isUnknown && edition.id == u"wh40k-11e";
}

// Appends the Notes section (a heading per key, then its text) and then the Counters section, each
// only when present and non-empty.
void writeTail(TextBuffer &out, const ArmyList &list)
{
    if (list.notes && !list.notes->isEmpty()) {
        out.heading(QStringLiteral("Notes"));
        for (const auto &[key, text] : *list.notes) {
            out.heading(key);
            out.line(text);
        }
    }
    if (list.counters && !list.counters->isEmpty()) {
        out.heading(QStringLiteral("Counters"));
        for (const auto &[name, value] : *list.counters)
            out.line(QStringLiteral("%1: %2").arg(name).arg(value));
    }
}

using CategoryMap = std::vector<std::pair<QString, SelectionList>>;

// Linear lookup that keeps categories in first-filed order; returns nullptr when the name was
// never filed.
SelectionList *filed(CategoryMap &map, const QString &name)
{
    for (auto &entry : map) {
        if (entry.first == name)
            return &entry.second;
    }
    return nullptr;
}

} // namespace

RosterTextExporter::RosterTextExporter(RosterTextSources sources)
    : _sources(std::move(sources))
{
}

// Attached-unit groups are built only for 11th-edition lists; the text and PDF exports both check
// this.
bool RosterTextExporter::exportsAttachedUnitsBuiltIn(const ArmyList &list)
{
    return isEleventh(list);
}

// "Show/Hide Options" is never exported.
bool RosterTextExporter::includeSelectionForExport(const Selection &selection, bool includeUndeployed,
                                                   bool crusade)
{
    if (selection.name == u"Show/Hide Options")
        return false;
    // In Crusade lists, unless undeployed units are wanted, a selection is kept only when its
    // deployed flag is true; a flag that is unset or false excludes it.
    return !(crusade && !includeUndeployed && selection.deployed != true);
}

// Sum of each member's calculated points, with no cost-text formatting.
qint64 RosterTextExporter::attachedUnitsTotalPoints(const SelectionList &group, const CostService &costs)
{
    qint64 total = 0;
    for (const SelectionPtr &member : group)
        total += costs.calculateSelectionPoints(*member);
    return total;
}

// Flattens a selection's child tree into name and count entries, summing repeats across the whole
// tree. Recursion goes into every child, even one that is not listed itself.
WargearMap RosterTextExporter::collectWargear(const Selection &selection, const QString &style, bool isTopLevel)
{
    WargearMap map;
    const bool parentPaid = isPaid(selection);
    const bool character = RosterUtils::isCharacterUnit(selection);
    // The simple and short styles list only paid children below the top level; other styles list
    // every named child.
    const bool onlyPaid = style == kSimple || style == kShort;
    for (const SelectionPtr &child : childrenOf(selection)) {
        if (child->name.isEmpty())
            continue;
        const bool paid = isPaid(*child);
        // Models inside an unpaid unit are never listed by name, though their own wargear is still
        // collected.
        const bool unpaidModel = child->type == u"model" && selection.type == u"unit" && !parentPaid;
        const bool listed = !unpaidModel && (!onlyPaid || isTopLevel || paid);
        if (listed) {
            // The "E: " prefix is added only in short and detailed styles, to paid children of a
            // character unit.
            const bool marked = (style == kShort || style == kDetailed) && paid && character;
            addInto(map, (marked ? QStringLiteral("E: ") : QString()) + child->name, child->number);
        }
        // Child entries merge by exact name, so "E: X" and "X" stay separate entries.
        for (const auto &[item, count] : collectWargear(*child, style, false))
            addInto(map, item, count);
    }
    return map;
}

// Format: "<list name> - <faction> - <disposition - ><detachments> (<points> Points)". The
// disposition part appears only in 11th-edition lists with a non-empty disposition.
QString RosterTextExporter::buildRosterHeaderTitle(const ArmyList &list, bool includeUndeployed)
{
    const CostService &costs = CostService::instance();
    const QString detachments = DetachmentUtils::selectedDetachmentNames(list).join(QStringLiteral(", "));
    QString disposition;
    if (isEleventh(list) && list.disposition && !list.disposition->isEmpty())
        disposition = *list.disposition + QStringLiteral(" - ");
    // Crusade lists report deployed points unless undeployed units are included.
    const qint64 points = costs.isCrusadeForce(list) && !includeUndeployed ? costs.calculateDeployedPoints(list)
                                                                          : costs.calculateTotalPoints(list);
    return QStringLiteral("%1 - %2 - %3%4 (%5 Points)")
        .arg(homebrewListDisplayName(list.name, list.catalogue), catalogueFaction(list.catalogue), disposition,
             detachments)
        .arg(points);
}

namespace {

// Options gathered by generateTextExport for one composeRosterText call; the player, team and link
// are filled only for the wtc style.
struct TextRequest
{
    QString style;
    bool ignoreAttachments = false;
    bool includeUndeployed = false;
    QString playerName;
    QString teamName;
    std::optional<QString> link;
};

// The 40k text of a prepared list; kept out of the coroutine, whose body may hold no capturing
// lambdas.
QString composeRosterText(const ArmyList &L, const QStringList &categories, const TextRequest &request)
{
    const QString &style = request.style;
    const bool includeUndeployed = request.includeUndeployed;
    const CostService &costs = CostService::instance();
    const QString detachments = DetachmentUtils::selectedDetachmentNames(L).join(QStringLiteral(", "));
    const bool crusade = costs.isCrusadeForce(L);
    TextBuffer out;
    if (style != kWtc) {
        out.line(RosterTextExporter::buildRosterHeaderTitle(L, includeUndeployed));
        out.line();
    }

    // Categories keep the order they were first filed in, but output follows the `categories`
    // list, so a filed category missing from it is not written.
    CategoryMap byCategory;
    for (const ForcePtr &force : L.forces()) {
        logDebug(QStringLiteral("Processing force: ") + force->name);
        for (const SelectionPtr &selection : force->selections) {
            if (crusade && !includeUndeployed && selection->deployed != true)
                continue;
            const QString name = primaryCategoryName(*selection, QStringLiteral("Uncategorized"));
            logDebug(QStringLiteral("Filed selection: %1 under %2").arg(selection->name, name));
            if (SelectionList *entry = filed(byCategory, name))
                entry->push_back(selection);
            else
                byCategory.emplace_back(name, SelectionList{selection});
        }
    }

    std::vector<SelectionList> groups;
    // Groups are skipped when the caller ignores attachments or the list is not 11th edition, and
    // componentIds then stays empty.
    if (!request.ignoreAttachments && RosterTextExporter::exportsAttachedUnitsBuiltIn(L)) {
        groups = computeAttachmentGroups(L, [includeUndeployed, crusade](const Selection &selection) {
            return RosterTextExporter::includeSelectionForExport(selection, includeUndeployed, crusade);
        });
    }
    QSet<QString> componentIds;
    for (const SelectionList &group : groups) {
        for (const SelectionPtr &member : group)
            componentIds.insert(member->id);
    }
    // Group members are removed from their normal categories so they appear only in the group
    // lines. The wtc style instead skips them while sorting units into roles.
    if (style != kWtc && !componentIds.isEmpty()) {
        for (auto &entry : byCategory) {
            std::erase_if(entry.second,
                          [&componentIds](const SelectionPtr &s) { return componentIds.contains(s->id); });
        }
        logDebug(QStringLiteral("11th edition: %1 attached unit group(s), %2 components removed from normal categories")
                     .arg(groups.size())
                     .arg(componentIds.size()));
    }

    // The simple and short styles share the line-combining writer; attached groups come first.
    if (style == kSimple || style == kShort) {
        writeAttachedUnitsSimple(out, groups, costs, style);
        for (const QString &category : categories) {
            const SelectionList *units = filed(byCategory, category);
            if (!units)
                continue;
            logDebug(QStringLiteral("Category: ") + category);
            writeCategoryLines(out, sortedByName(*units), style, costs);
            // The short style adds a blank line after each non-empty category except
            // Configuration; the simple style adds none.
            if (!units->empty() && category != kConfiguration && style != kSimple)
                out.line();
        }
    } else if (style == kDetailed) {
        // The Configuration category is never written in the detailed style.
        writeAttachedUnitsDetailed(out, groups, costs, QStringLiteral("Attached Units"), false);
        for (const QString &category : categories) {
            const SelectionList *units = filed(byCategory, category);
            if (!units || units->empty() || category == kConfiguration)
                continue;
            out.heading(category);
            for (const SelectionPtr &unit : sortedByName(*units)) {
                if (isUnit(*unit))
                    writeUnitBlock(out, *unit, L, costs, false);
            }
        }
    } else if (style == kWtc) {
        // Index positions are fixed: 0 characters, 1 battleline, 2 dedicated transports, 3
        // everything else. These same headings are skipped by enhancementsOf.
        static const QStringList roles{QStringLiteral("CHARACTERS"), QStringLiteral("BATTLELINE"),
                                       QStringLiteral("DEDICATED TRANSPORTS"), QStringLiteral("OTHER DATASHEETS")};
        std::vector<SelectionList> byRole(roles.size());
        for (const ForcePtr &force : L.forces()) {
            for (const SelectionPtr &unit : force->selections) {
                if (!isUnit(*unit) || componentIds.contains(unit->id))
                    continue;
                // A unit with none of the checked categories falls into "OTHER DATASHEETS";
                // character or epic hero takes precedence over battleline and transport.
                std::size_t role = 3;
                if (hasCategoryNamed(*unit, QStringLiteral("Epic Hero")) || hasCategoryNamed(*unit, QStringLiteral("Character")))
                    role = 0;
                else if (hasCategoryNamed(*unit, QStringLiteral("Battleline")))
                    role = 1;
                else if (hasCategoryNamed(*unit, QStringLiteral("Dedicated Transport")))
                    role = 2;
                byRole[role].push_back(unit);
            }
        }
        // The body goes into its own buffer first, so enhancementsOf can scan it before the header
        // above it is written.
        TextBuffer body;
        writeAttachedUnitsDetailed(body, groups, costs, QStringLiteral("ATTACHED UNITS"), true);
        for (std::size_t i = 0; i < byRole.size(); ++i) {
            if (byRole[i].empty())
                continue;
            body.heading(roles[int(i)]);
            for (const SelectionPtr &unit : sortedByName(byRole[i]))
                writeUnitBlock(body, *unit, L, costs, true);
        }
        // A 63-character line of '+' opens and closes the header block.
        const QString rule(63, u'+');
        out.line(rule);
        const QString player = request.playerName.trimmed();
        if (!player.isEmpty())
            out.line(QStringLiteral("Player Name: ") + player);
        const QString team = request.teamName.trimmed();
        if (!team.isEmpty())
            out.line(QStringLiteral("Team Name: ") + team);
        out.line(QStringLiteral("List Name: ") + L.displayName());
        out.line(QStringLiteral("Factions Used: ") + factionsUsed(L));
        out.line(QStringLiteral("Army Points: %1").arg(costs.calculateTotalPoints(L)));
        // The enhancement summary is read from the rendered body text, not from the selection
        // data.
        out.line(QStringLiteral("Army Enhancements (list on which model): ") + enhancementsOf(body.text()));
        if (isEleventh(L) && L.disposition && !L.disposition->isEmpty())
            out.line(QStringLiteral("Disposition: ") + *L.disposition);
        out.line(QStringLiteral("Detachment(s): ") + detachments);
        if (request.link)
            out.line(QStringLiteral("Interactive List Link: ") + *request.link);
        out.line(rule);
        out.append(body.text());
    } else {
        // Fallback for any unrecognised style: attached groups, then "Name (cost): wargear" per
        // unit, with wargear gathered as in the simple style and sorted by count.
        writeAttachedUnitsSimple(out, groups, costs, style);
        for (const QString &category : categories) {
            const SelectionList *units = filed(byCategory, category);
            if (!units)
                continue;
            for (const SelectionPtr &unit : sortedByName(*units)) {
                if (!isUnit(*unit))
                    continue;
                out.line(unit->name + QStringLiteral(" (") + costs.getSelectionCostText(*unit, L)
                         + QStringLiteral("): ")
                         + joinWargear(sortedByCount(RosterTextExporter::collectWargear(*unit, kSimple, true))));
            }
            // Blank line after each non-empty category except Configuration.
            if (!units->empty() && category != kConfiguration)
                out.line();
        }
    }

    // Notes and counters close every style's output, the wtc style included.
    writeTail(out, L);
    const QString text = out.text();
    logDebug(QStringLiteral("Text export generation complete. Result length: %1 characters").arg(text.size()));
    logDebug(QStringLiteral("Export result preview: ")
             + (text.size() <= 500 ? text : text.left(500) + QStringLiteral("...")));
    return text;
}

} // namespace

// A coroutine: the list is prepared and its categories read before any branch, and the only
// suspension point is fetching the wtc link.
QCoro::Task<QString> RosterTextExporter::generateTextExport(ArmyListPtr list, QString style,
                                                            bool ignoreAttachments, bool includeUndeployed,
                                                            bool skipWebLink) const
{
    logDebug(QStringLiteral("Starting text export generation with behavior: %1, includeUndeployed: %2")
                 .arg(style, includeUndeployed ? QStringLiteral("true") : QStringLiteral("false")));
    const ArmyListPtr prepared = _sources.prepareList(list);
    const QStringList categories = _sources.categoriesFor(*prepared);
    // Lists for other game systems ignore the style options entirely and use the generic text.
    if (!GameProfiles::forSystemId(prepared->gameSystemId).isWh40k())
        co_return GenericRosterText::build(*prepared, categories);
    TextRequest request;
    request.style = style;
    request.ignoreAttachments = ignoreAttachments;
    request.includeUndeployed = includeUndeployed;
    if (style == kWtc) {
        request.playerName = _sources.readPlayerName();
        request.teamName = _sources.readTeamName();
        // The link line is written only when a link is fetched; skipWebLink leaves it unset.
        if (!skipWebLink)
            request.link = co_await _sources.listLinkFor(prepared);
    }
    const QString text = composeRosterText(*prepared, categories, request);
    co_return text;
}

} // namespace kestrine
