// The abilities, wargear, composition, linked-unit and keyword sections of a datasheet.
#include "reference/ui/datasheet_sections.h"

#include "reference/datasheet_reading.h"
#include "reference/ui/keyword_chip.h"
#include "reference/ui/reference_widgets.h"
#include "reference/ui/styled_text_view.h"

#include "foundation/logging_service.h"
#include "foundation/text_utils.h"
#include "shell/navigation_service.h"
#include "shell/route_names.h"
#include "uikit/app_colors.h"
#include "uikit/flow_layout.h"
#include "uikit/rule_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

using namespace DatasheetReading;

// Builds the vertical layout every section here stacks its items in, with no margins and the given
// spacing. Most callers keep the spacing at zero and add explicit gaps with addSpacing.
QVBoxLayout *columnOf(QWidget *holder, int spacing = 0)
{
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A QPushButton reads "&" as a mnemonic.
QString buttonText(QString text)
{
    // Each ampersand is doubled so the button shows it as typed. For example, "Rites & Rituals"
    // becomes "Rites && Rituals" and displays with one ampersand, instead of underlining the "R"
    // of "Rituals" as a shortcut.
    return text.replace(u'&', QStringLiteral("&&"));
}

QString colourName(const QColor &colour)
{
    // HexArgb yields "#AARRGGBB", so any alpha in the app colour carries into the style sheet
    // rules that styleSheet builds from these names.
    return colour.name(QColor::HexArgb);
}

// The item's name, bold 14, on a filled box as wide as the text.
QWidget *labelBox(const QString &name)
{
    // The "labelBox" object name ties this label to the QLabel#labelBox rule in styleSheet, which
    // supplies the fill and rounded corners. WA_StyledBackground lets that background actually be
    // painted.
    QLabel *label = plainLabel(name, TextLook{14, AppColors::primaryText(), QFont::Bold}, nullptr, false);
    label->setObjectName(QStringLiteral("labelBox"));
    label->setContentsMargins(8, 4, 8, 4);
    label->setAttribute(Qt::WA_StyledBackground);
    // The label sits in a row with a trailing stretch. The stretch takes the spare width, so the
    // filled box stays as wide as its text rather than the whole column.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addStretch(1);
    return row;
}

// A secondary-coloured label, 12 by default. The transport and attached-unit sections pass other
// sizes.
QWidget *plainText(const QString &text, double size = 12)
{
    return plainLabel(text, TextLook{size, AppColors::secondaryText()});
}

// A label box (or a bare bold name) over its description, 8 below.
QWidget *block(const QString &name, QWidget *description, bool bareName = false)
{
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("abilityBlock"));
    QVBoxLayout *layout = columnOf(holder, 4);
    // The bottom margin of 8 separates consecutive blocks. The spacing of 4 separates a block's
    // name from its description.
    layout->setContentsMargins(0, 0, 0, 8);
    // An empty name drops the heading and a null description drops the body. A block may therefore
    // hold only one of them.
    if (!name.isEmpty()) {
        if (bareName)
            layout->addWidget(plainLabel(name, TextLook{14, AppColors::primaryText(), QFont::Bold}));
        else
            layout->addWidget(labelBox(name));
    }
    if (description)
        layout->addWidget(description);
    return holder;
}

// Chips wrap onto further lines through FlowLayout with a gap of 4, so a long list of abilities or
// units stays within the card's width.
QWidget *chipRow(const QList<QWidget *> &chips)
{
    auto *row = new QWidget;
    auto *flow = new FlowLayout(row, 4);
    for (QWidget *chip : chips)
        flow->addWidget(chip);
    return row;
}

// Abilities ------------------------------------------------------------------------------------

QWidget *abilitiesSection(const DatasheetInput &input)
{
    // Builds the section in three parts, in this order. First, the unit's own abilities of type
    // "datasheet" become full blocks. Second, faction-wide abilities and the unit's own core and
    // faction abilities become one chip row. Third, sub-abilities with no parent ability become
    // blocks with a bare bold name.
    const Json &detail = input.detail;
    // Sub-abilities whose datasheetAbilityId is empty have no parent ability to sit under, so they
    // are gathered here for the end of this section. They are held as pointers into detail, which
    // stays alive for this whole call.
    QList<const Json *> orphans;
    for (const Json &sub : listOf(detail, "subAbilities")) {
        if (textOf(sub, "datasheetAbilityId").isEmpty())
            orphans.append(&sub);
    }
    const Json &own = listOf(detail, "datasheetAbilities");
    const Json &faction = listOf(detail, "factionAbilities");
    // The card is dropped only when all three sources are empty. The nullptr is later removed by
    // rightColumn.
    if (own.empty() && faction.empty() && orphans.isEmpty())
        return nullptr;
    auto *content = new QWidget;
    QVBoxLayout *layout = columnOf(content);
    bool anyDatasheet = false;
    // Only the "datasheet" type becomes a block in this pass. Core and faction entries from the
    // same list are picked up by the chip loop below, and any other type is not shown.
    for (const Json &ability : own) {
        if (textOf(ability, "abilityType") != u"datasheet")
            continue;
        anyDatasheet = true;
        const QString description = ownDescription(ability);
        layout->addWidget(block(cleanText(textOf(ability, "name")),
                                description.isEmpty()
                                    ? nullptr
                                    : DatasheetSections::richDescription(description, AppColors::secondaryText())));
    }
    // A gap of 12 follows the blocks only if at least one block was added, so the section never
    // opens with blank space.
    if (anyDatasheet)
        layout->addSpacing(12);
    QList<QWidget *> chips;
    // Faction-wide abilities come first in the chip row, with descriptions drawn from the army
    // rules. The unit's own core and faction abilities follow in list order.
    for (const Json &ability : faction)
        chips.append(DatasheetSections::abilityChip(cleanText(textOf(ability, "name")),
                                                    factionAbilityDescription(ability, input.armyRules)));
    for (const Json &ability : own) {
        const QString type = textOf(ability, "abilityType");
        if (type == u"core" || type == u"faction")
            chips.append(DatasheetSections::abilityChip(
                cleanText(textOf(ability, "name")), datasheetAbilityChipDescription(ability, input.armyRules, detail)));
    }
    if (!chips.isEmpty()) {
        layout->addWidget(chipRow(chips));
        layout->addSpacing(12);
    }
    if (!orphans.isEmpty()) {
        // This gap depends on whether the own list has entries, not on whether anything was drawn.
        // It therefore also appears when the list held only core or faction chips.
        if (!own.empty())
            layout->addSpacing(12);
        for (const Json *orphan : orphans) {
            const QString description = cleanText(textOf(*orphan, "description"));
            layout->addWidget(block(cleanText(textOf(*orphan, "name")),
                                    description.isEmpty() ? nullptr
                                                          : DatasheetSections::richDescription(
                                                                description, AppColors::secondaryText()),
                                    true));
        }
    }
    return DatasheetSections::sectionCard(QStringLiteral("Abilities"), content);
}

QWidget *transportSection(const Json &detail)
{
    const Json &rules = listOf(detail, "transportRules");
    if (rules.empty())
        return nullptr;
    auto *content = new QWidget;
    QVBoxLayout *layout = columnOf(content);
    for (const Json &entry : rules) {
        // Each entry's "rules" text is cleaned, and entries that come out empty are skipped. A
        // card can still be returned with no lines when every entry is blank.
        const QString text = cleanAbilityDescription(textOf(entry, "rules"));
        if (text.isEmpty())
            continue;
        layout->addWidget(plainText(text));
        layout->addSpacing(8);
    }
    return DatasheetSections::sectionCard(QStringLiteral("Transport"), content);
}

QList<QWidget *> subAbilitySections(const Json &detail)
{
    // Produces one card per sub-ability group, titled with the parent ability's name. Groups
    // without members give no card, so the list may be empty.
    QList<QWidget *> sections;
    for (const SubAbilityGroup &group : subAbilityGroups(detail)) {
        if (group.members.isEmpty())
            continue;
        auto *content = new QWidget;
        QVBoxLayout *layout = columnOf(content);
        for (const AbilityBlock &member : group.members)
            layout->addWidget(block(member.name, member.description.isEmpty() ? nullptr : plainText(member.description)));
        sections.append(DatasheetSections::sectionCard(group.parentName, content));
    }
    return sections;
}

QWidget *damagedSection(const Json &detail)
{
    const QList<AbilityBlock> entries = damagedEntries(detail);
    if (entries.isEmpty())
        return nullptr;
    auto *content = new QWidget;
    QVBoxLayout *layout = columnOf(content);
    for (const AbilityBlock &entry : entries) {
        // Entries with neither a name nor a description are skipped. An entry with only one of the
        // two still shows that part.
        if (entry.name.isEmpty() && entry.description.isEmpty())
            continue;
        layout->addWidget(block(entry.name, entry.description.isEmpty()
                                                ? nullptr
                                                : DatasheetSections::richDescription(entry.description,
                                                                                     AppColors::secondaryText())));
    }
    return DatasheetSections::sectionCard(QStringLiteral("Damaged"), content);
}

// Wargear -------------------------------------------------------------------------------------

QWidget *wargearAbilitiesSection(const Json &detail)
{
    const QList<AbilityBlock> abilities = wargearAbilities(detail);
    if (abilities.isEmpty())
        return nullptr;
    auto *content = new QWidget;
    QVBoxLayout *layout = columnOf(content);
    for (const AbilityBlock &ability : abilities)
        layout->addWidget(block(ability.name, ability.description.isEmpty() ? nullptr : plainText(ability.description)));
    // An inset of 16 instead of the default 12 sets this card's content further in from its edges.
    return DatasheetSections::sectionCard(QStringLiteral("Wargear Abilities"), content, 16);
}

QWidget *optionText(const QString &text)
{
    // Parses the inline mark-up of a wargear line into styled runs, shown at 12 in the primary
    // colour.
    return new StyledTextView(TextUtils::parseRichText(text), TextLook{12, AppColors::primaryText()});
}

QWidget *wargearOptionsSection(const Json &detail)
{
    const Json &rules = listOf(detail, "wargearRules");
    if (rules.empty())
        return nullptr;
    auto *content = new QWidget;
    QVBoxLayout *layout = columnOf(content);
    for (const Json &rule : rules) {
        // wargearOption splits a rule's text into a head line and its choices. Rules it cannot
        // read return nothing and are left out without a placeholder.
        const std::optional<WargearOption> option = wargearOption(textOf(rule));
        if (!option)
            continue;
        QWidget *head = optionText(option->head);
        head->setObjectName(QStringLiteral("wargearOptionHead"));
        layout->addWidget(head);
        if (!option->choices.isEmpty()) {
            layout->addSpacing(2);
            for (const QString &choice : option->choices) {
                // Each choice sits in its own row, 14 in from the left and 2 below the previous
                // line, so choices read as belonging to the head above.
                auto *indent = new QWidget(content);
                indent->setObjectName(QStringLiteral("wargearChoice"));
                auto *row = new QHBoxLayout(indent);
                row->setContentsMargins(14, 2, 0, 0);
                row->addWidget(optionText(choice));
                layout->addWidget(indent);
            }
        }
        // The gap after an option is 4 when it stood alone and 8 after a list of choices, which
        // keeps the next head clearly apart.
        layout->addSpacing(option->choices.isEmpty() ? 4 : 8);
    }
    return DatasheetSections::sectionCard(QStringLiteral("Wargear Options"), content);
}

QWidget *wargearCostsSection(const Json &detail)
{
    // Emptiness is checked on the raw "wargearCosts" list, while the lines themselves come from
    // wargearCosts(detail).
    if (listOf(detail, "wargearCosts").empty())
        return nullptr;
    auto *content = new QWidget;
    QVBoxLayout *layout = columnOf(content);
    for (const auto &[name, cost] : wargearCosts(detail)) {
        // Each line is two runs at size 14: the name in plain text, then the cost in bold.
        auto *line = new StyledTextView({{name, std::nullopt}, {cost, RunStyle::bold}},
                                        TextLook{14, AppColors::primaryText()});
        line->setObjectName(QStringLiteral("wargearCost"));
        layout->addWidget(line);
        layout->addSpacing(4);
    }
    return DatasheetSections::sectionCard(QStringLiteral("Wargear Costs"), content);
}

// Composition ---------------------------------------------------------------------------------

QWidget *tableCell(const QString &text, bool header, const QString &note, Qt::Alignment vertical)
{
    // A QFrame is used so the QFrame#compositionHeader and QFrame#compositionCell rules in
    // styleSheet draw its borders. Header text is bold primary; other cells use secondary text.
    auto *cell = new QFrame;
    cell->setObjectName(header ? QStringLiteral("compositionHeader") : QStringLiteral("compositionCell"));
    auto *layout = new QVBoxLayout(cell);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(2);
    // The caller picks the vertical alignment. Only the points column may be centred, when
    // compositionCells sets pointsCentred.
    layout->setAlignment(vertical);
    if (!text.isEmpty())
        layout->addWidget(plainLabel(text, header ? TextLook{12, AppColors::primaryText(), QFont::Bold}
                                                  : TextLook{12, AppColors::secondaryText()}));
    if (!note.isEmpty()) {
        QLabel *noteLabel = plainLabel(note, TextLook{11, AppColors::secondaryText(), QFont::Normal, true});
        noteLabel->setObjectName(QStringLiteral("compositionNote"));
        layout->addWidget(noteLabel);
    }
    return cell;
}

QWidget *compositionTable(const Json &detail)
{
    const QList<MergedCompositionRow> rows = mergedCompositionRows(listOf(detail, "unitComposition"));
    // Faction gating is decided once over all merged rows and then passed to compositionCells for
    // each row, so every row is formatted the same way.
    const bool gated = isFactionGated(rows);
    auto *holder = new QWidget;
    QVBoxLayout *layout = columnOf(holder);
    auto *table = new QWidget(holder);
    table->setObjectName(QStringLiteral("compositionTable"));
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    // Zero spacing lets neighbouring cell borders touch, so the grid reads as one table.
    grid->setSpacing(0);
    // Stretches of 2:1:1 give the name column half the width. In a 400-wide table that is about
    // 200 for names and 100 each for count and points.
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    const QStringList headings{QStringLiteral("Model Name"), QStringLiteral("Count"), QStringLiteral("Points")};
    for (int column = 0; column < 3; ++column)
        grid->addWidget(tableCell(headings[column], true, {}, Qt::AlignTop), 0, column);
    int line = 1;
    for (const MergedCompositionRow &row : rows) {
        const CompositionCells cells = compositionCells(row, gated);
        grid->addWidget(tableCell(cells.names, false, cells.note, Qt::AlignTop), line, 0);
        grid->addWidget(tableCell(cells.counts, false, {}, Qt::AlignTop), line, 1);
        grid->addWidget(tableCell(cells.points, false, {}, cells.pointsCentred ? Qt::AlignVCenter : Qt::AlignTop), line,
                        2);
        ++line;
    }
    layout->addWidget(table);
    // Each points-step note goes under the table with a gap of 6 before it.
    for (const QString &note : pointsStepNotes(detail)) {
        layout->addSpacing(6);
        QLabel *label = plainLabel(note, TextLook{11, AppColors::secondaryText(), QFont::Normal, true}, holder);
        label->setObjectName(QStringLiteral("pointsStepNote"));
        layout->addWidget(label);
    }
    return holder;
}

QWidget *compositionSection(const DatasheetInput &input)
{
    const Json &detail = input.detail;
    // The composition text comes from the unit's raw row, while the table rows and the other
    // fields come from detail.
    const QString text = textOf(input.unitRow, "unitComposition");
    const bool hasRows = !listOf(detail, "unitComposition").empty();
    const QStringList baseSizes = baseSizeLines(detail, input.unitRow);
    // The card is dropped only when the text, the table rows and the base sizes are all missing.
    if (text.isEmpty() && !hasRows && baseSizes.isEmpty())
        return nullptr;
    auto *content = new QWidget;
    QVBoxLayout *layout = columnOf(content);
    bool shown = false;
    if (!text.isEmpty()) {
        for (const CompositionLine &line : compositionLines(text)) {
            // compositionLines marks each line: gapAbove adds 8 before it, and indented nests it
            // 14 in from the left.
            if (line.gapAbove)
                layout->addSpacing(8);
            auto *view = new StyledTextView(TextUtils::parseRichText(line.text), TextLook{12, AppColors::primaryText()});
            view->setObjectName(QStringLiteral("compositionLine"));
            if (line.indented) {
                auto *indent = new QWidget(content);
                auto *row = new QHBoxLayout(indent);
                row->setContentsMargins(14, 0, 0, 0);
                row->addWidget(view);
                layout->addWidget(indent);
            } else {
                layout->addWidget(view);
            }
            layout->addSpacing(4);
            // "shown" records whether anything sits above the base sizes, so their gap of 12 is
            // never added at the top of the card.
            shown = true;
        }
    }
    if (hasRows) {
        // The gap of 12 before the table depends on the raw text being non-empty, not on how many
        // lines it produced.
        if (!text.isEmpty())
            layout->addSpacing(12);
        layout->addWidget(compositionTable(detail));
        shown = true;
    }
    if (!baseSizes.isEmpty()) {
        if (shown)
            layout->addSpacing(12);
        for (const QString &size : baseSizes) {
            QLabel *label = plainLabel(QStringLiteral("Base Size: ") + size, TextLook{12, AppColors::primaryText()});
            label->setObjectName(QStringLiteral("baseSizeLine"));
            layout->addWidget(label);
            layout->addSpacing(4);
        }
    }
    return DatasheetSections::sectionCard(QStringLiteral("Unit Composition"), content);
}

// Linked units and keywords --------------------------------------------------------------------

QWidget *unitChip(const LinkedUnit &unit)
{
    // The unit's name is escaped for the button. The unitId and linked properties are set for
    // every chip, and "linked" selects one of the two unit-chip rules in styleSheet.
    auto *chip = new QPushButton(buttonText(unit.name));
    chip->setObjectName(QStringLiteral("unitChip"));
    chip->setProperty("unitId", unit.id);
    const bool linked = !unit.id.isEmpty();
    chip->setProperty("linked", linked);
    // A unit with an empty id gets a disabled chip with an arrow cursor and no click handler.
    chip->setEnabled(linked);
    chip->setCursor(linked ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (linked) {
        // The target carries only the id, the name and an empty JSON object. The lambda captures
        // it by value, so the chip keeps its own copy for later clicks.
        const Unit target{unit.id, unit.name, Json::object()};
        QObject::connect(chip, &QPushButton::clicked, chip, [target] {
            // A failure to navigate is logged rather than allowed to escape the click handler.
            try {
                NavigationService::toNamed(routes::referenceUnit, QVariant::fromValue(target));
            } catch (const std::exception &error) {
                LoggingService::error(QStringLiteral("Opening a linked unit failed: "), error);
            }
        });
    }
    return chip;
}

QWidget *linkedSection(const std::optional<LinkedUnits> &linked)
{
    // No linked units means no card. A present but empty units list still gives a card with an
    // empty chip row.
    if (!linked)
        return nullptr;
    QList<QWidget *> chips;
    for (const LinkedUnit &unit : linked->units)
        chips.append(unitChip(unit));
    return DatasheetSections::sectionCard(linked->title, chipRow(chips), 16);
}

QWidget *attachedUnitSection(const Json &detail)
{
    const QString rule = textOf(detail, "attachedUnitRule");
    // The rule text is required for this card. When the rule has no name of its own, the card
    // title falls back to "Attached Unit".
    if (rule.isEmpty())
        return nullptr;
    const QString name = textOf(detail, "attachedUnitRuleName");
    return DatasheetSections::sectionCard(name.isEmpty() ? QStringLiteral("Attached Unit") : name, plainText(rule, 14),
                                          16);
}

QWidget *keywordsSection(const DatasheetInput &input)
{
    const KeywordGroups groups = keywordGroups(input.detail);
    if (groups.ungrouped.isEmpty() && groups.groups.isEmpty())
        return nullptr;
    auto *content = new QWidget;
    QVBoxLayout *layout = columnOf(content);
    const auto chipsOf = [&](const QStringList &keywords) {
        QList<QWidget *> chips;
        // Each keyword becomes a KeywordChip that also receives the unit's faction name.
        for (const QString &keyword : keywords)
            chips.append(new KeywordChip(keyword, input.factionName));
        return chipRow(chips);
    };
    if (!groups.ungrouped.isEmpty())
        layout->addWidget(chipsOf(groups.ungrouped));
    for (const auto &[heading, keywords] : groups.groups) {
        // The count check puts 10 above a group heading only when something is already above it.
        // The first group therefore sits at the top with no gap when there are no ungrouped
        // keywords.
        if (layout->count() > 0)
            layout->addSpacing(10);
        QLabel *label = plainLabel(heading, TextLook{12, AppColors::secondaryText(), QFont::Bold}, content);
        label->setObjectName(QStringLiteral("keywordGroupHeading"));
        layout->addWidget(label);
        layout->addSpacing(4);
        layout->addWidget(chipsOf(keywords));
    }
    return DatasheetSections::sectionCard(QStringLiteral("Keywords"), content);
}

} // namespace

namespace DatasheetSections {

CollapsibleCard *sectionCard(const QString &title, QWidget *content, int inset)
{
    // The card's title is a single bold run at 16, and the true argument matches the header's
    // "open at first". The "datasheetSection" object name is shared with the plain
    // invulnerable-save card.
    auto *card = new CollapsibleCard({{title, RunStyle::bold}}, true, nullptr, nullptr, 16, AppColors::primaryText());
    card->setObjectName(QStringLiteral("datasheetSection"));
    styleCard(card, AppColors::cardBackground(), AppColors::cardBorder(), 8);
    // The top margin is 0 so content starts right under the title. Inset goes on the other three
    // sides, for example 12, 0, 12, 12 by default.
    card->bodyLayout()->setContentsMargins(inset, 0, inset, inset);
    card->addBody(content);
    return card;
}

QWidget *abilityChip(const QString &name, const QString &description)
{
    auto *chip = new QPushButton(buttonText(name));
    chip->setObjectName(QStringLiteral("abilityChip"));
    // The description is stored on the chip even when empty. An empty one returns early, leaving
    // no pointing cursor and no click handler.
    chip->setProperty("description", description);
    if (description.isEmpty())
        return chip;
    chip->setCursor(Qt::PointingHandCursor);
    QObject::connect(chip, &QPushButton::clicked, chip, [chip, description, name] {
        // The dialog is opened with the chip as its parent, the description as its body and the
        // chip's name as its title.
        UIUtils::showRuleDialog(chip, description, name);
    });
    return chip;
}

QString styleSheet()
{
    const QString primary = colourName(AppColors::primaryText());
    const QString fill = colourName(AppColors::primaryBackground());
    const QString border = colourName(AppColors::cardBorder());
    // This fragment ends with " }", so it closes the block opened by the selector and look just
    // before it. The ability chip and the linked unit chip both end this way.
    const QString outlined = QStringLiteral(" background: transparent; border: 1.5px solid %1; border-radius: 4px;"
                                            " padding: 4px 8px; }")
                                 .arg(primary);
    // Ability chips and linked unit chips share a bold, outlined look. Unlinked unit chips are
    // filled with the primary background and use secondary text. Label boxes and composition
    // headers use that same fill, and composition cells only get a border.
    return QStringLiteral("QPushButton#abilityChip { ") + lookStyle(TextLook{12, AppColors::primaryText(), QFont::Bold})
           + outlined + QStringLiteral("QPushButton#unitChip[linked=\"true\"] { ")
           + lookStyle(TextLook{12, AppColors::primaryText(), QFont::Bold}) + outlined
           + QStringLiteral("QPushButton#unitChip[linked=\"false\"] { %1 background: %2; border: none;"
                            " border-radius: 4px; padding: 4px 8px; }")
                 .arg(lookStyle(TextLook{12, AppColors::secondaryText()}), fill)
           + QStringLiteral("QLabel#labelBox { background: %1; border-radius: 4px; }").arg(fill)
           + QStringLiteral("QFrame#compositionCell { border: 1px solid %1; }").arg(border)
           + QStringLiteral("QFrame#compositionHeader { border: 1px solid %1; background: %2; }").arg(border, fill);
}

QWidget *richDescription(const QString &text, const QColor &colour)
{
    // Inline mark-up is parsed into styled runs at size 12 in the caller's colour.
    return new StyledTextView(TextUtils::parseRichText(text), TextLook{12, colour});
}

QList<QWidget *> rightColumn(const DatasheetInput &input)
{
    const Json &detail = input.detail;
    // The order here is the order of the right column. Sub-ability cards follow transport, and
    // leader cards come before support cards.
    QList<QWidget *> sections{abilitiesSection(input), transportSection(detail)};
    sections += subAbilitySections(detail);
    sections += {wargearAbilitiesSection(detail), damagedSection(detail),     wargearOptionsSection(detail),
                 wargearCostsSection(detail),     compositionSection(input),  linkedSection(leaderUnits(detail)),
                 linkedSection(supportUnits(detail)), attachedUnitSection(detail), keywordsSection(input)};
    // Any builder may return nullptr for an empty section. Removing those leaves the rest in
    // order; for example, with no transport rules and no leaders, abilities go straight to wargear
    // abilities.
    sections.removeAll(nullptr);
    return sections;
}

} // namespace DatasheetSections

} // namespace kestrine
