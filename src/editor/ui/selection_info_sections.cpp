/*
 * Builds the profile, rule and keyword sections shown for a selection in the editor.
 * orderedProfiles drops hidden profiles and repeated ids, deep-copies the rest, sorts them, pulls
 * each profile's typed followers up behind it and moves the entry's own profile to the front.
 * buildProfile takes that order, applies display modifiers to the copies and lays them out either
 * as a 40k-style column or through the generic profile list. buildRules and buildCategoryLinks
 * return null when nothing is visible, so callers add only what exists.
 */
#include "editor/ui/selection_info_sections.h"

#include "editor/ui/selection_profile_list.h"
#include "editor/ui/selection_rich_text.h"

#include "rules/engine/profile_modifier_service.h"
#include "rules/engine/weapon_mode_order.h"

#include "gamedata/keyword_display.h"
#include "gamedata/profile.h"

#include "uikit/app_colors.h"
#include "uikit/flow_layout.h"
#include "uikit/rule_chips.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {
namespace {

// Priority comes from the first matching name prefix: "Invulnerable Save" 1, "Leader" 3, "Damaged"
// 4, anything else 2. For example, "Damaged: 1-4 Wounds" gets 4 and sorts after ordinary profiles,
// while an invulnerable save sorts before them.
int profilePriority(const QString &name)
{
    static const std::vector<std::pair<QString, int>> prefixes{
        {QStringLiteral("Invulnerable Save"), 1}, {QStringLiteral("Leader"), 3}, {QStringLiteral("Damaged"), 4}};
    for (const auto &[prefix, priority] : prefixes) {
        if (name.startsWith(prefix))
            return priority;
    }
    return 2;
}

// Plain-text, word-wrapped label in the primary text colour; bold selects weight 700 instead of
// 400, and points is the font size in pt.
QLabel *textLabel(const QString &text, QWidget *parent, bool bold = false, int points = 13)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2pt; font-weight: %3; background: transparent; border: none;")
                             .arg(AppColors::primaryText().name())
                             .arg(points)
                             .arg(bold ? 700 : 400));
    return label;
}

// Empty characteristics also count as description-only, because all_of is true on an empty range;
// such a profile gets no stat rows.
bool isDescriptionOnly(const Profile &profile)
{
    return std::all_of(profile.characteristics.begin(), profile.characteristics.end(), [](const Characteristic &c) {
        return c.name == u"Description" || (c.name == u"Keywords" && c.value == u"-");
    });
}

// Each line becomes its own label in a flow layout with 8 px spacing: a 14pt rich-text label when
// rich, else a 13pt plain one. The text is also stored in the "line" property.
QWidget *characteristicsWrap(const QStringList &lines, QWidget *parent, bool rich = false)
{
    auto *wrap = new QWidget(parent);
    wrap->setObjectName(QStringLiteral("characteristics"));
    auto *flow = new FlowLayout(wrap, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &line : lines) {
        QLabel *label = rich ? selectionRichTextLabel(line, 14, wrap) : textLabel(line, wrap);
        label->setProperty("line", line);
        flow->addWidget(label);
    }
    return wrap;
}

} // namespace

std::vector<std::shared_ptr<Profile>> SelectionInfoSections::orderedProfiles(const OptionalList<Profile> &profiles,
                                                                             const QString &entryName)
{
    // The copies are what buildProfile later modifies for display, so the source profiles stay
    // untouched; the first profile with a given id wins.
    std::vector<std::shared_ptr<Profile>> copies;
    QSet<QString> ids;
    for (const auto &profile : profiles.value_or(SharedList<Profile>{})) {
        if (profile->hidden || ids.contains(profile->id))
            continue;
        ids.insert(profile->id);
        copies.push_back(profile->deepCopy());
    }
    // A profile whose name is some other profile's type name acts as the head of that group and
    // sorts ahead of its equal-priority peers.
    QSet<QString> typeNames;
    for (const auto &profile : copies)
        typeNames.insert(profile->typeName);
    // Sort keys in order: prefix priority, being a type-name head (heads first),
    // compareWeaponModes, then name. The stable sort keeps the input order for full ties.
    std::stable_sort(copies.begin(), copies.end(), [&](const auto &a, const auto &b) {
        const int pa = profilePriority(a->name);
        const int pb = profilePriority(b->name);
        if (pa != pb)
            return pa < pb;
        const bool ta = typeNames.contains(a->name);
        const bool tb = typeNames.contains(b->name);
        if (ta != tb)
            return ta;
        if (const int modes = compareWeaponModes(*a, *b); modes != 0)
            return modes < 0;
        return a->name < b->name;
    });
    // Grouping pass: after each unplaced profile, every later profile whose typeName equals that
    // profile's name is placed behind it. For example, sorted [A, C, B] with B.typeName == "A"
    // gives [A, B, C].
    std::vector<std::shared_ptr<Profile>> grouped;
    std::vector<bool> placed(copies.size(), false);
    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (placed[i])
            continue;
        placed[i] = true;
        grouped.push_back(copies[i]);
        for (std::size_t j = i + 1; j < copies.size(); ++j) {
            if (!placed[j] && copies[j]->typeName == copies[i]->name) {
                placed[j] = true;
                grouped.push_back(copies[j]);
            }
        }
    }
    // The entry's own profile is matched case-insensitively. rotate moves only that profile to the
    // front and keeps the rest in order, so [X, Y, Own, Z] becomes [Own, X, Y, Z].
    const auto own = std::find_if(grouped.begin(), grouped.end(), [&](const auto &profile) {
        return profile->name.compare(entryName, Qt::CaseInsensitive) == 0;
    });
    if (own != grouped.end())
        std::rotate(grouped.begin(), own, own + 1);
    return grouped;
}

QWidget *SelectionInfoSections::buildProfile(const OptionalList<Profile> &profiles, const SelectionEntry &entry,
                                             const Selection &selection, const Selection &unit, bool wh40k,
                                             const std::function<void(const QString &keyword)> &onKeyword)
{
    std::vector<std::shared_ptr<Profile>> ordered = orderedProfiles(profiles, entry.name);
    if (ordered.empty())
        return nullptr;
    // Only copies that carry modifiers are touched; entry, selection and unit give the modifier
    // service its context.
    for (const auto &profile : ordered) {
        if (!profile->modifiers.empty())
            ProfileModifierService::applyProfileLocalModifiersForDisplay(entry, selection, *profile, unit);
    }
    // Checking only the front is enough, because orderedProfiles has already rotated any match
    // there.
    const bool hasOwn = ordered.front()->name.compare(entry.name, Qt::CaseInsensitive) == 0;
    if (!wh40k)
        return buildSelectionProfileList(ordered, hasOwn ? ordered.front().get() : nullptr, onKeyword);
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("profiles"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const Profile &profile = *ordered[i];
        if (i > 0)
            column->addSpacing(16);
        // The entry's own profile, when it is first, gets no name label; every other profile gets
        // a bold one.
        if (i > 0 || !hasOwn) {
            QLabel *name = textLabel(profile.name, section, true);
            name->setObjectName(QStringLiteral("profileName"));
            column->addWidget(name);
        }
        // Range and Keywords (except "-") go first as plain lines, Range always ahead of Keywords
        // whatever their order in the data. The remaining stats, apart from Description, follow as
        // rich text.
        if (!isDescriptionOnly(profile)) {
            QStringList plain;
            for (const auto &c : profile.characteristics) {
                if (c.name == u"Range")
                    plain << c.name + QStringLiteral(": ") + c.value;
            }
            for (const auto &c : profile.characteristics) {
                if (c.name == u"Keywords" && c.value != u"-")
                    plain << c.name + QStringLiteral(": ") + KeywordDisplay::markValue(c);
            }
            if (!plain.isEmpty())
                column->addWidget(characteristicsWrap(plain, section));
            QStringList stats;
            for (const auto &c : profile.characteristics) {
                if (c.name != u"Range" && c.name != u"Keywords" && c.name != u"Description")
                    stats << c.name + QStringLiteral(": ") + c.value;
            }
            if (!stats.isEmpty())
                column->addWidget(characteristicsWrap(stats, section, true));
        }
        // Description text gets 4 px vertical padding for description-only profiles and 8 px
        // otherwise. A description equal to the profile's name is skipped.
        const int padding = isDescriptionOnly(profile) ? 4 : 8;
        for (const auto &c : profile.characteristics) {
            if (c.name != u"Description" || c.value == profile.name)
                continue;
            QLabel *description = selectionRichTextLabel(c.value, 14, section);
            description->setObjectName(QStringLiteral("profileDescription"));
            description->setContentsMargins(0, padding, 0, padding);
            column->addWidget(description);
        }
    }
    return section;
}

// With fullText, hidden rules are shown too, each as a bold name over its full description;
// otherwise only visible rules appear, as chips. Null comes back when no rule qualifies.
QWidget *SelectionInfoSections::buildRules(const OptionalList<Rule> &rules, bool fullText)
{
    SharedList<Rule> shown;
    for (const auto &rule : rules.value_or(SharedList<Rule>{})) {
        if (fullText || !rule->hidden)
            shown.push_back(rule);
    }
    if (shown.empty())
        return nullptr;
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("rules"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(12, 4, 12, 0);
    column->setSpacing(8);
    if (fullText) {
        for (const auto &rule : shown) {
            auto *block = new QWidget(section);
            auto *lines = new QVBoxLayout(block);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->addWidget(textLabel(rule->name, block, true));
            lines->addWidget(selectionRichTextLabel(rule->description(), 14, block));
            column->addWidget(block);
        }
        return section;
    }
    QList<RuleText> chips;
    for (const auto &rule : shown)
        chips.append(RuleText{rule->name, rule->description()});
    // If RuleChips yields no row, the section is still returned, just without content.
    if (QWidget *row = RuleChips::buildRules(section, chips))
        column->addWidget(row);
    return section;
}

// Category links that KeywordDisplay hides for this entry type are dropped, and null is returned
// when none remain. The chips start visible; the toggle flips their visibility and switches the
// arrow between ▾ and ▸.
QWidget *SelectionInfoSections::buildCategoryLinks(const OptionalList<CategoryLink> &links, const QString &entryType,
                                                   const SharedList<Rule> &sharedRules,
                                                   std::function<void(const QString &keyword)> onKeyword)
{
    QStringList names;
    for (const auto &link : links.value_or(SharedList<CategoryLink>{})) {
        if (!KeywordDisplay::isHiddenCategory(link->name, entryType))
            names << link->name;
    }
    if (names.isEmpty())
        return nullptr;
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("keywords"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 4, 0, 4);
    auto *toggle = new QToolButton(section);
    toggle->setObjectName(QStringLiteral("keywordsToggle"));
    toggle->setText(QStringLiteral("\u25BE Keywords"));
    toggle->setAutoRaise(true);
    toggle->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 13pt; font-weight: 700; border: none; "
                                         "background: transparent; padding: 0; }")
                              .arg(AppColors::primaryText().name()));
    column->addWidget(toggle, 0, Qt::AlignLeft);
    auto *chips = new QWidget(section);
    chips->setObjectName(QStringLiteral("keywordChips"));
    QObject::connect(toggle, &QToolButton::clicked, chips, [toggle, chips] {
        const bool open = chips->isHidden();
        chips->setVisible(open);
        toggle->setText((open ? QStringLiteral("\u25BE ") : QStringLiteral("\u25B8 ")) + QStringLiteral("Keywords"));
    });
    auto *flow = new FlowLayout(chips, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &name : names) {
        // The lambda keeps its own copy of sharedRules, so descriptions can still be looked up
        // after this call returns.
        auto describe = [sharedRules](const QString &keyword) {
            return KeywordDisplay::describe(keyword, sharedRules).value_or(QString());
        };
        QWidget *chip = RuleChips::buildKeywordChip(chips, name, name, describe);
        chip->setProperty("keyword", name);
        if (auto *button = qobject_cast<QAbstractButton *>(chip); button && onKeyword) {
            // Every slot that RuleChips attached to clicked is removed, so a tap only runs
            // onKeyword. Without onKeyword the chip keeps its default behaviour.
            QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
            QObject::connect(button, &QAbstractButton::clicked, button, [onKeyword, name] { onKeyword(name); });
        }
        flow->addWidget(chip);
    }
    column->addWidget(chips);
    return section;
}

} // namespace kestrine
