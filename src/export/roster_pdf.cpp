/*
 * Turns an army list into the blocks and bytes of two PDFs: a roster with one block per unit
 * group, and an army summary with unit, ranged and melee tables. collectSortedSelections picks and
 * orders the top-level selections for both. For the roster, buildContent drops "Configuration"
 * entries, keeps attached units together, merges groups whose contents match, and counts rule and
 * ability names across groups. unitBlock then lays out each group as a title row, stat and weapon
 * tables, ability and rule entries, and keyword lines. Names that are core rules, or that appear
 * in ten or more groups, keep their label but lose their description.
 */
#include "export/roster_pdf.h"

#include "export/export_categories.h"
#include "export/roster_text_exporter.h"

#include "rules/attachments/attachment_utils.h"
#include "rules/validation/cost_service.h"
#include "rules/engine/roster_utils.h"

#include "gamedata/keyword_display.h"

#include "foundation/homebrew_names.h"
#include "foundation/logging_service.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace kestrine::RosterPdf {

namespace {

// Copies the column weights into a vector so a table call can take them in one brace list; the
// count must equal the number of cells in each row.
std::vector<double> flexes(std::initializer_list<double> weights)
{
    return std::vector<double>(weights);
}

// One bold header row at size 6: the label cell only when the label is non-empty, then one cell
// per column, then "Keywords" when hasKeywords is set, in the same order appendTable uses for body
// rows.
PdfPiecePtr headerRow(const QString &label, const QStringList &columns, bool hasKeywords, const std::vector<double> &w,
                      const PdfFonts &fonts, double above)
{
    std::vector<PdfCell> cells;
    if (!label.isEmpty())
        cells.push_back({label, 6, true});
    for (const QString &column : columns)
        cells.push_back({column, 6, true});
    if (hasKeywords)
        cells.push_back({QStringLiteral("Keywords"), 6, true});
    return PdfPieces::tableRow(cells, w, fonts, above);
}

// The rows of one table: header once, then one bordered row per summary row.
void appendTable(std::vector<PdfPiecePtr> &pieces, const QString &label, const QStringList &columns,
                 const std::vector<SummaryRowData> &rows, std::vector<double> weights, bool hasKeywords,
                 const PdfFonts &fonts, double above)
{
    // Only the header row gets the `above` spacing; body rows pass 0 so they sit directly under
    // it.
    pieces.push_back(headerRow(label, columns, hasKeywords, weights, fonts, above));
    for (const SummaryRowData &row : rows) {
        std::vector<PdfCell> cells;
        if (!label.isEmpty())
            cells.push_back({row.name, 6, false});
        for (const QString &value : row.values)
            cells.push_back({value, 6, false});
        if (hasKeywords)
            cells.push_back({row.keywords, 5, false});
        pieces.push_back(PdfPieces::tableRow(cells, weights, fonts, 0));
    }
}

// One ability or rule entry: a bold label, then the keywords at size 5 unless they clean to empty
// or "-", then the description at size 5.5 unless it is blank.
void textEntry(std::vector<PdfPiecePtr> &pieces, const QString &label, const QString &keywords,
               const QString &description, const PdfFonts &fonts)
{
    pieces.push_back(PdfPieces::text(label, fonts.font(6, true), 1));
    const QString cleaned = ArmySummary::cleanSummaryValue(keywords);
    if (!cleaned.isEmpty() && cleaned != u"-")
        pieces.push_back(PdfPieces::text(cleaned, fonts.font(5)));
    if (!description.trimmed().isEmpty())
        pieces.push_back(PdfPieces::text(description, fonts.font(5.5)));
}

// Value of the first characteristic whose name matches exactly, or an empty string when there is
// none.
QString characteristic(const Profile &profile, const QString &name)
{
    for (const Characteristic &c : profile.characteristics) {
        if (c.name == name)
            return c.value;
    }
    return {};
}

// One roster block's worth of selections, printed together as one unit.
struct UnitGroup
{
    SelectionList selections;
    // How many groups with the same content were folded into this one; unitBlock multiplies points
    // by it and shows " xN" in the title.
    int count = 1;
    // Left empty when the group is formed and filled in buildContent before names are counted and
    // blocks are built.
    UnitSummaryData summary;
};

// Distinct non-empty ability names from the summary plus rule names from every selection in the
// group, so a name counts at most once per group when buildContent tallies occurrences.
QStringList groupNames(const UnitGroup &group)
{
    QStringList names;
    for (const ProfilePtr &ability : group.summary.abilities) {
        if (!ability->name.isEmpty() && !names.contains(ability->name))
            names << ability->name;
    }
    for (const SelectionPtr &selection : group.selections) {
        if (!selection->rules)
            continue;
        for (const auto &rule : *selection->rules) {
            if (!rule->name.isEmpty() && !names.contains(rule->name))
                names << rule->name;
        }
    }
    return names;
}

// Builds one group's block. The title row holds the combined name and details such as "5 models
// 90 pts". The order below is stats table, weapon table, abilities, rules, keywords, then 6 points
// of space.
PdfBlock unitBlock(const UnitGroup &group, const ArmyList &list, const QSet<QString> &commonNames,
                   const RosterPdfInputs &inputs, const PdfFonts &fonts)
{
    const CostService &costs = CostService::instance();
    const SelectionList &selections = group.selections;
    // Sum over every selection in the group; used directly for merged and attached groups, while a
    // lone unmerged selection gets the cost service's own cost text.
    const qint64 points = RosterTextExporter::attachedUnitsTotalPoints(selections, costs);
    QString pointsText;
    // Example: points 90 with count 3 gives "90 pts (270 pts total)".
    if (group.count >= 2)
        pointsText = QStringLiteral("%1 pts (%2 pts total)").arg(points).arg(points * group.count);
    else if (selections.size() == 1)
        pointsText = costs.getSelectionCostText(*selections.front(), list);
    else
        pointsText = QStringLiteral("%1 pts").arg(points);
    qint64 models = 0;
    for (const SelectionPtr &selection : selections)
        models += RosterUtils::getTotalModelCount(*selection);
    QStringList details;
    if (models > 1)
        details << QStringLiteral("%1 models").arg(models);
    if (!pointsText.isEmpty())
        details << pointsText;
    // With count 3 the title reads "<combined name> x3".
    QString title = attachedUnitsCombinedName(selections);
    if (group.count > 1)
        title += QStringLiteral(" x%1").arg(group.count);

    // A description is left out when the name or id matches a core rule, or when the name is in
    // the roster-wide common set, so repeated text is printed once per name at most.
    const auto suppressed = [&](const QString &name, const QString &id) {
        return isCoreRule(name, id, inputs.coreRuleNames, inputs.coreRuleIds) || commonNames.contains(name);
    };

    PdfBlock block;
    block.keepTogether = inputs.keepTogether;
    block.pieces.push_back(PdfPieces::titleRow(title, fonts.font(8, true), details.join(QStringLiteral("  ")), fonts.font(7)));
    const UnitSummaryData &summary = group.summary;
    // The weights match the cell count: eight with the Profile column (label plus seven stats),
    // seven without it.
    if (!summary.unitRows.empty()) {
        const QStringList stats{QStringLiteral("M"), QStringLiteral("T"), QStringLiteral("Sv"), QStringLiteral("InSv"),
                                QStringLiteral("W"), QStringLiteral("Ld"), QStringLiteral("OC")};
        appendTable(block.pieces, summary.showProfileColumn ? QStringLiteral("Profile") : QString(), stats,
                    summary.unitRows,
                    summary.showProfileColumn ? flexes({3.0, 1.0, 1.0, 1.0, 1.2, 1.0, 1.0, 1.0})
                                              : flexes({1.0, 1.0, 1.0, 1.2, 1.0, 1.0, 1.0}),
                    false, fonts, 1);
    }
    // The eight weights cover the Weapon label, six stat columns and the Keywords column that
    // hasKeywords adds.
    if (!summary.weaponRows.empty()) {
        appendTable(block.pieces, QStringLiteral("Weapon"),
                    {QStringLiteral("Range"), QStringLiteral("A"), QStringLiteral("BS/WS"), QStringLiteral("S"),
                     QStringLiteral("AP"), QStringLiteral("D")},
                    summary.weaponRows, flexes({3.2, 1.1, 0.7, 1.1, 0.7, 0.8, 0.8, 3.2}), true, fonts, 3);
    }
    // Each characteristic other than Keywords and Description is folded into the label. For
    // example, an ability with "Range 6"" shows as "<name>: Range 6"".
    for (const ProfilePtr &ability : summary.abilities) {
        QStringList extra;
        for (const Characteristic &c : ability->characteristics) {
            if (c.name != u"Keywords" && c.name != u"Description" && !c.value.isEmpty())
                extra << c.name + u' ' + ArmySummary::cleanSummaryValue(c.value);
        }
        QString label = ability->name;
        if (!extra.isEmpty())
            label += QStringLiteral(": ") + extra.join(QStringLiteral(", "));
        // An ability named with "Invulnerable Save" and no '*' gets no description.
        const bool invulnWithoutStar =
            ability->name.contains(QStringLiteral("Invulnerable Save")) && !ability->name.contains(u'*');
        const QString description = invulnWithoutStar || suppressed(ability->name, ability->id)
            ? QString()
            : ArmySummary::cleanSummaryDescription(characteristic(*ability, QStringLiteral("Description")));
        textEntry(block.pieces, label, characteristic(*ability, QStringLiteral("Keywords")), description, fonts);
    }
    // Rules are listed once per name across the whole group; attachment marker rules are skipped.
    QStringList taken;
    for (std::size_t i = 0; i < selections.size(); ++i) {
        const Selection &selection = *selections[i];
        if (!selection.rules)
            continue;
        for (const auto &rule : *selection.rules) {
            if (rule->name.isEmpty() || taken.contains(rule->name) || RosterUtils::isAttachmentMarkerName(rule->name))
                continue;
            taken << rule->name;
            QString label = rule->name;
            // Rules from members after the first get the member's name in brackets, unless the
            // rule name already contains it, ignoring case.
            if (i >= 1 && !rule->name.toLower().contains(selection.name.toLower()))
                label += QStringLiteral(" (") + selection.name + u')';
            const QString description =
                suppressed(rule->name, rule->id) ? QString() : ArmySummary::cleanSummaryDescription(rule->description());
            textEntry(block.pieces, label, QString(), description, fonts);
        }
    }
    // The shared keywords come first on one line, then one "label: keywords" line per group, all
    // in a single text piece.
    const GroupedKeywords keywords = KeywordDisplay::group(selections);
    QStringList lines;
    if (!keywords.shared.isEmpty())
        lines << keywords.shared.join(QStringLiteral(", "));
    for (const KeywordGroup &g : keywords.groups)
        lines << g.label + QStringLiteral(": ") + g.keywords.join(QStringLiteral(", "));
    if (!lines.isEmpty())
        block.pieces.push_back(PdfPieces::text(lines.join(u'\n'), fonts.font(6, false, true), 1));
    // Trailing space separates this block from the next unit's block.
    block.pieces.push_back(PdfPieces::space(6));
    return block;
}

// Order-independent identity for a group: per-selection signatures are sorted before joining, so
// two groups with the same members in a different order give the same key.
QString contentKey(const SelectionList &selections)
{
    QStringList signatures;
    for (const SelectionPtr &selection : selections)
        signatures << ArmySummary::selectionContentSignature(*selection);
    std::sort(signatures.begin(), signatures.end());
    return signatures.join(QStringLiteral("||"));
}

} // namespace

// Example: "My List/2" with ".pdf" becomes "My_List_2.pdf".
QString fileNameFor(const QString &listName, const QString &suffix)
{
    QString name = listName;
    for (const QChar c : {QChar(u' '), QChar(u'/'), QChar(u'\\')})
        name.replace(c, u'_');
    return name + suffix;
}

// Filtering goes through includeSelectionForExport with undeployed units excluded, so Crusade
// lists keep only deployed selections.
SelectionList collectSortedSelections(const ArmyList &list, const QStringList &displayCategories)
{
    const bool crusade = CostService::instance().isCrusadeForce(list);
    SelectionList selections;
    for (const ForcePtr &force : list.forces()) {
        for (const SelectionPtr &selection : force->selections) {
            if (RosterTextExporter::includeSelectionForExport(*selection, false, crusade))
                selections.push_back(selection);
        }
    }
    // Stable sort by category position, then by name. A category missing from displayCategories
    // has index -1 and so sorts before every listed one.
    std::stable_sort(selections.begin(), selections.end(), [&displayCategories](const SelectionPtr &a, const SelectionPtr &b) {
        const qsizetype pa = displayCategories.indexOf(primaryCategoryName(*a, QStringLiteral("Uncategorized")));
        const qsizetype pb = displayCategories.indexOf(primaryCategoryName(*b, QStringLiteral("Uncategorized")));
        if (pa != pb)
            return pa < pb;
        return a->name < b->name;
    });
    return selections;
}

// True when the id is a known core rule id, or the name equals a core rule name, or the name is a
// core name followed by a value.
bool isCoreRule(const QString &name, const QString &id, const QSet<QString> &coreRuleNames,
                const QSet<QString> &coreRuleIds)
{
    // Matches value suffixes built from digits, D, X, '+', '"' and '-', such as "5+", "D3" or
    // "6"".
    static const QRegularExpression coreValueSuffix(QStringLiteral("^[0-9DdXx][0-9DdXx+\"-]*$"));
    if (!id.isEmpty() && coreRuleIds.contains(id))
        return true;
    for (const QString &core : coreRuleNames) {
        if (name == core)
            return true;
        // Example: with core name "Feel No Pain", the name "Feel No Pain 5+" leaves "5+", which
        // matches, so the rule counts as core.
        if (name.startsWith(core + u' ') && coreValueSuffix.match(name.mid(core.size() + 1).trimmed()).hasMatch())
            return true;
    }
    return false;
}

// The blocks of the roster PDF: the header title block first, then one block per merged group in
// sorted order.
std::vector<PdfBlock> buildContent(const ArmyList &list, const RosterPdfInputs &inputs, const PdfFonts &fonts)
{
    SelectionList selections = collectSortedSelections(list, inputs.displayCategories);
    LoggingService::debug([count = selections.size()] { return QStringLiteral("Total selections found: %1").arg(count); });
    // Configuration entries are dropped only here, after sorting; the army summary path keeps
    // them.
    std::erase_if(selections, [](const SelectionPtr &s) { return primaryCategoryName(*s, QString()) == u"Configuration"; });
    const bool crusade = CostService::instance().isCrusadeForce(list);
    std::vector<SelectionList> attachments;
    // Attached-unit groups exist only for lists that export them built in; otherwise every
    // selection stands alone.
    if (RosterTextExporter::exportsAttachedUnitsBuiltIn(list)) {
        attachments = computeAttachmentGroups(list, [crusade](const Selection &s) {
            return RosterTextExporter::includeSelectionForExport(s, false, crusade);
        });
    }
    // Maps each member id to its attachment group index. If an id appears in more than one group,
    // the later group wins.
    QHash<QString, int> groupOf;
    for (std::size_t g = 0; g < attachments.size(); ++g) {
        for (const SelectionPtr &member : attachments[g])
            groupOf.insert(member->id, int(g));
    }
    std::vector<SelectionList> formed;
    QSet<int> placed;
    for (const SelectionPtr &selection : selections) {
        const auto it = groupOf.constFind(selection->id);
        if (it == groupOf.constEnd()) {
            formed.push_back({selection});
            continue;
        }
        // A group is placed once, at the position of whichever of its members comes first in the
        // sorted order; later members of that group are skipped.
        if (placed.contains(*it))
            continue;
        placed.insert(*it);
        const SelectionList &members = attachments[std::size_t(*it)];
        // The last member of the attachment group is moved to the front and the rest keep their
        // order. unitBlock treats index 0 as the unit whose rules need no name suffix.
        SelectionList ordered{members.back()};
        ordered.insert(ordered.end(), members.begin(), members.end() - 1);
        formed.push_back(ordered);
    }
    // Identical groups collapse into the first one seen; later matches only raise its count, so
    // their own selections are never rendered.
    std::vector<UnitGroup> merged;
    QHash<QString, std::size_t> byKey;
    for (const SelectionList &group : formed) {
        const QString key = contentKey(group);
        const auto it = byKey.constFind(key);
        if (it != byKey.constEnd()) {
            merged[*it].count += 1;
            continue;
        }
        // byKey stores the index into merged, so the size is read before the push.
        byKey.insert(key, merged.size());
        merged.push_back({group, 1, {}});
    }
    // Counts each name once per merged group, not once per selection or copy. A group folded three
    // times still adds one.
    QHash<QString, int> occurrences;
    for (UnitGroup &group : merged) {
        group.summary = ArmySummary::buildUnitSummaryData(group.selections);
        for (const QString &name : groupNames(group))
            occurrences[name] += 1;
    }
    QSet<QString> commonNames;
    // The threshold of 10 groups decides which names lose their descriptions roster-wide.
    for (auto it = occurrences.cbegin(); it != occurrences.cend(); ++it) {
        if (it.value() >= 10)
            commonNames.insert(it.key());
    }
    std::vector<PdfBlock> blocks;
    // The header block is built with keepTogether false, unlike unit blocks, which follow
    // inputs.keepTogether.
    blocks.push_back({{PdfPieces::text(RosterTextExporter::buildRosterHeaderTitle(list, false), fonts.font(10, true), 0, 4)},
                      false});
    for (const UnitGroup &group : merged) {
        // A group whose block throws a std::exception is logged and left out, and the remaining
        // groups are still rendered.
        try {
            blocks.push_back(unitBlock(group, list, commonNames, inputs, fonts));
        } catch (const std::exception &error) {
            LoggingService::error(QStringLiteral("Error building PDF selection: ") + QString::fromUtf8(error.what()));
        }
    }
    return blocks;
}

// Loads the fonts once and uses them both for laying out the content and for rendering it.
QByteArray render(const ArmyList &list, const RosterPdfInputs &inputs)
{
    const PdfFonts fonts = PdfFonts::load();
    return renderPdf(buildContent(list, inputs, fonts), 32, list.name);
}

// Uses the same selection order as the roster, without the Configuration removal that buildContent
// applies.
ArmySummaryData armySummaryData(const ArmyList &list, const QStringList &displayCategories)
{
    return ArmySummary::buildArmySummaryData(collectSortedSelections(list, displayCategories));
}

// Summary PDF: a title block, then one block per non-empty section in the order Units, Ranged
// Weapons, Melee Weapons.
QByteArray renderArmySummary(const ArmyList &list, const ArmySummaryData &data)
{
    const PdfFonts fonts = PdfFonts::load();
    const QString title = homebrewListDisplayName(list.name, list.catalogue) + QStringLiteral(" - Summary");
    std::vector<PdfBlock> blocks;
    blocks.push_back({{PdfPieces::text(title, fonts.font(11, true), 0, 4)}, false});
    // Each section is one block holding its bold name, the table and 4 points of space. The
    // weights must match the label, columns and optional Keywords cell.
    const auto section = [&](const QString &name, const QString &label, const QStringList &columns,
                             const std::vector<SummaryRowData> &rows, std::vector<double> weights, bool keywords) {
        // Empty sections add nothing, not even their heading.
        if (rows.empty())
            return;
        PdfBlock block;
        block.pieces.push_back(PdfPieces::text(name, fonts.font(7, true), 0, 1));
        appendTable(block.pieces, label, columns, rows, std::move(weights), keywords, fonts, 0);
        block.pieces.push_back(PdfPieces::space(4));
        blocks.push_back(std::move(block));
    };
    section(QStringLiteral("Units"), QStringLiteral("Name"),
            {QStringLiteral("M"), QStringLiteral("T"), QStringLiteral("Sv"), QStringLiteral("InSv"), QStringLiteral("W"),
             QStringLiteral("Ld"), QStringLiteral("OC")},
            data.units, flexes({3.0, 1.0, 1.0, 1.0, 1.2, 1.0, 1.0, 1.0}), false);
    section(QStringLiteral("Ranged Weapons"), QStringLiteral("Weapon"),
            {QStringLiteral("Range"), QStringLiteral("A"), QStringLiteral("BS"), QStringLiteral("S"), QStringLiteral("AP"),
             QStringLiteral("D")},
            data.ranged, flexes({3.2, 1.1, 0.7, 0.7, 0.7, 0.8, 0.8, 3.2}), true);
    section(QStringLiteral("Melee Weapons"), QStringLiteral("Weapon"),
            {QStringLiteral("A"), QStringLiteral("WS"), QStringLiteral("S"), QStringLiteral("AP"), QStringLiteral("D")},
            data.melee, flexes({3.2, 0.7, 0.7, 0.7, 0.8, 0.8, 3.2}), true);
    LoggingService::debug([&data] {
        return QStringLiteral("Army summary rows: %1 units, %2 ranged, %3 melee")
            .arg(data.units.size())
            .arg(data.ranged.size())
            .arg(data.melee.size());
    });
    return renderPdf(blocks, 24, title);
}

} // namespace kestrine::RosterPdf
