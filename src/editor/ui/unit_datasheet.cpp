/*
 * Builds a scrollable, read-only datasheet for one selection from its game-data entry. It shows
 * the name and points text, then the entry's profiles, then the profiles of every pick below it in
 * depth-first order, then the merged rules and the keywords. One set of profile keys, shared
 * across the whole walk, makes each profile appear once, at the first place it is met. A set of
 * rule names does the same for rules, which are gathered during the walk and shown together after
 * the picks.
 */
#include "editor/ui/unit_datasheet.h"

#include "editor/ui/selection_info_sections.h"

#include "app/app_controller.h"
#include "rules/validation/cost_service.h"
#include "uikit/app_colors.h"

#include <QLabel>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace kestrine {

namespace {

QString css(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

// The entry's profiles not shown yet; their ids are recorded as shown.
OptionalList<Profile> unseenProfiles(const SelectionEntry &entry, QSet<QString> &seen)
{
    SharedList<Profile> fresh;
    for (const auto &profile : entry.profiles.value_or(SharedList<Profile>{})) {
        // A profile without an id is keyed by type name and name, e.g. "Unit|Captain", so two
        // id-less profiles with the same type and name count as one.
        const QString key = profile->id.isEmpty() ? profile->typeName + u'|' + profile->name : profile->id;
        if (!seen.contains(key)) {
            seen.insert(key);
            fresh.push_back(profile);
        }
    }
    // An empty result becomes nullopt, so callers skip the section altogether.
    if (fresh.empty())
        return std::nullopt;
    return fresh;
}

// Walks the selection tree depth first. For each child with a known entry, its new profiles get a
// heading with the pick's name and a section built against the child and the owning unit. Its
// rules join the shared list unless the name is already there. Children without an entry are still
// descended into.
void addPickProfiles(AppController &controller, const Selection &node, const Selection &unit, QSet<QString> &seen,
                     SharedList<Rule> &rules, QSet<QString> &ruleNames, QVBoxLayout *layout)
{
    for (const auto &child : node.selections.value_or(SelectionList{})) {
        if (const Shared<SelectionEntry> entry = controller.getSharedEntryForSelection(*child)) {
            if (const OptionalList<Profile> profiles = unseenProfiles(*entry, seen)) {
                // When no section is built, the heading is left out as well.
                if (QWidget *section = SelectionInfoSections::buildProfile(profiles, *entry, *child, unit)) {
                    auto *name = new QLabel(child->name, layout->parentWidget());
                    name->setObjectName(QStringLiteral("datasheetPick"));
                    name->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: bold;").arg(css(AppColors::primaryText())));
                    layout->addWidget(name);
                    layout->addWidget(section);
                }
            }
            for (const auto &rule : entry->rules.value_or(SharedList<Rule>{})) {
                if (!ruleNames.contains(rule->name)) {
                    ruleNames.insert(rule->name);
                    rules.push_back(rule);
                }
            }
        }
        addPickProfiles(controller, *child, unit, seen, rules, ruleNames, layout);
    }
}

} // namespace

UnitDatasheet::UnitDatasheet(AppController &controller, SelectionPtr unit, QWidget *parent)
    : QWidget(parent)
    , _unit(std::move(unit))
{
    setObjectName(QStringLiteral("unitDatasheet"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The viewport paints no background of its own.
    scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent; setWidget below takes ownership of it.
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(12, 8, 12, 12);
    layout->setSpacing(8);

    auto *name = new QLabel(_unit->name, content);
    name->setObjectName(QStringLiteral("datasheetName"));
    name->setWordWrap(true);
    name->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: bold;").arg(css(AppColors::headingText())));
    layout->addWidget(name);
    if (const ArmyListPtr list = controller.armyList().value()) {
        const QString points = CostService::instance().getSelectionCostText(*_unit, *list, true);
        // An empty cost text shows no badge.
        if (!points.isEmpty()) {
            auto *badge = new QLabel(points, content);
            badge->setObjectName(QStringLiteral("datasheetPoints"));
            badge->setStyleSheet(QStringLiteral("color: %1;").arg(css(AppColors::secondaryText())));
            layout->addWidget(badge);
        }
    }

    const Shared<SelectionEntry> entry = controller.getSharedEntryForSelection(*_unit);
    // Depends only on whether an entry was found, not on whether any section was built.
    _hasContent = entry != nullptr;
    if (!entry) {
        auto *none = new QLabel(QStringLiteral("No datasheet for this unit."), content);
        none->setStyleSheet(QStringLiteral("color: %1;").arg(css(AppColors::secondaryText())));
        layout->addWidget(none);
    } else {
        QSet<QString> seen;
        if (const OptionalList<Profile> profiles = unseenProfiles(*entry, seen)) {
            if (QWidget *section = SelectionInfoSections::buildProfile(profiles, *entry, *_unit, *_unit))
                layout->addWidget(section);
        }
        SharedList<Rule> rules;
        QSet<QString> ruleNames;
        // The unit's own rules come first and are all kept. Their names seed the set, so picks do
        // not repeat them.
        for (const auto &rule : entry->rules.value_or(SharedList<Rule>{})) {
            ruleNames.insert(rule->name);
            rules.push_back(rule);
        }
        addPickProfiles(controller, *_unit, *_unit, seen, rules, ruleNames, layout);
        // Built after the walk, so the picks' rules are included.
        if (QWidget *section = SelectionInfoSections::buildRules(rules, false))
            layout->addWidget(section);
        if (QWidget *keywords = SelectionInfoSections::buildCategoryLinks(entry->categoryLinks, entry->type, controller.sharedRules))
            layout->addWidget(keywords);
    }
    // Keeps the sections packed at the top when the datasheet is shorter than the view.
    layout->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
}

} // namespace kestrine
