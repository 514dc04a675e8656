/*
 * Shows one level of the core rules in a ReferencePageFrame, loaded like the other rule-level
 * pages. reload runs loadPage with loadLevel's task, and present builds the content. At the root,
 * loadLevel also fetches the generic stratagems, and withCombat may add a Combat section for
 * Quorvane systems. present appends a StratagemsWidget after the sections unless the system is
 * Quorvane. The title is fixed at construction from the arguments.
 */
#include "reference/ui/reference_core_rules_screen.h"

#include "reference/edition_reference_source.h"
#include "reference/ui/reference_page_frame.h"
#include "reference/ui/reference_widgets.h"
#include "reference/ui/rules_views.h"

#include "foundation/background_task.h"
#include "foundation/logging_service.h"
#include "foundation/text_utils.h"
#include "shell/route_names.h"

#include <QVBoxLayout>

namespace kestrine {

namespace {

// Below a section this loads its sub-sections and rule containers; at the root it loads the top
// sections and the generic stratagems, never containers.
QCoro::Task<RuleLevel> loadLevel(EditionReferenceSource source, std::optional<QString> sectionId)
{
    std::shared_ptr<ReferenceDataProvider> provider = source.provider();
    RuleLevel level;
    level.sections = co_await provider->getCoreRuleSections(sectionId);
    if (sectionId)
        level.containers = co_await provider->getSectionContainers(*sectionId);
    else
        level.stratagems = co_await provider->getGenericStratagems();
    // An empty sectionId marks the root level, the only place a Combat section can be added.
    level.sections = ReferenceCoreRulesScreen::withCombat(level.sections, !sectionId, source.profile().isQuorvane());
    co_return level;
}

} // namespace

ReferenceCoreRulesScreen::ReferenceCoreRulesScreen(RuleLevelArguments arguments, bool embedded, QWidget *parent)
    : QWidget(parent)
    , _arguments(std::move(arguments))
    , _title(titleFor(_arguments))
{
    setObjectName(QStringLiteral("referenceCoreRulesPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _frame = new ReferencePageFrame(_title, embedded, {}, this);
    layout->addWidget(_frame);
    reload();
}

ReferenceCoreRulesScreen *ReferenceCoreRulesScreen::fromArguments(const QVariant &arguments, bool embedded)
{
    return new ReferenceCoreRulesScreen(RuleLevelArguments::of(arguments), embedded);
}

QString ReferenceCoreRulesScreen::titleFor(const RuleLevelArguments &arguments)
{
    if (!arguments.sectionName.isEmpty())
        return arguments.sectionName;
    // An empty section name falls back to the rules term of the reference tab's game.
    return ReferenceSourceResolver::forReferenceTab().terms().rules();
}

QList<RuleSection> ReferenceCoreRulesScreen::withCombat(QList<RuleSection> sections, bool root, bool quorvane)
{
    // Only the root of a Quorvane system changes; a section already with id "combat" also leaves
    // the list as it is.
    if (!root || !quorvane)
        return sections;
    for (const RuleSection &section : sections) {
        if (section.id == u"combat")
            return sections;
    }
    // position starts at 0, so without a "movement" section Combat goes first; ids [deployment,
    // movement, shooting] give position 2 and the list becomes [deployment, movement, combat,
    // shooting].
    qsizetype position = 0;
    for (qsizetype i = 0; i < sections.size(); ++i) {
        if (sections[i].id == u"movement") {
            position = i + 1;
            break;
        }
    }
    sections.insert(position, RuleSection{QStringLiteral("combat"), QStringLiteral("Combat"), int(position)});
    return sections;
}

void ReferenceCoreRulesScreen::reload()
{
    startInBackground(loadPage(this, &ReferenceCoreRulesScreen::present, _frame,
                               loadLevel(ReferenceSourceResolver::forReferenceTab(), _arguments.sectionId),
                               QStringLiteral("core rules data"), false),
                      QStringLiteral("ReferenceCoreRules"));
}

void ReferenceCoreRulesScreen::present(const RuleLevel &level)
{
    const RuleLevelContent content = ruleLevelContent(level, routes::referenceCoreRules,
                                                      QStringLiteral("rule_container_"),
                                                      _arguments.highlightContainerTitle);
    _highlighted = content.highlighted;
    // Cleared on every build so stratagems() never returns a widget from an earlier present.
    _stratagems = nullptr;
    const bool quorvane = ReferenceSourceResolver::forReferenceTab().profile().isQuorvane();
    // Stratagems are never shown for a Quorvane system, even when the provider returned some.
    if (!level.stratagems.isEmpty() && !quorvane) {
        // The 8 of extra spacing separates the stratagems from the section cards only when there
        // are cards above them.
        if (!level.sections.isEmpty())
            content.column->addSpacing(8);
        _stratagems = new StratagemsWidget(level.stratagems, &TextUtils::cleanTextForDisplay,
                                           _arguments.highlightStratagemName);
        content.column->addWidget(_stratagems);
    }
    showRuleLevel(_frame, content);
}

} // namespace kestrine
