/*
 * Shows one level of the Chapter Approved rules in a ReferencePageFrame. The constructor builds
 * the frame and calls reload, which starts loadPage in the background with loadLevel's task. On
 * success present turns the RuleLevel into content through ruleLevelContent and showRuleLevel. On
 * failure the frame shows the error with a Retry that calls reload again. Each present replaces
 * the highlighted tile.
 */
#include "reference/ui/reference_chapter_approved_screen.h"

#include "reference/edition_reference_source.h"
#include "reference/ui/reference_page_frame.h"
#include "reference/ui/reference_widgets.h"

#include "foundation/background_task.h"
#include "shell/route_names.h"

#include <QVBoxLayout>

namespace kestrine {

namespace {

// Sections are fetched for the given section, or for the root when sectionId is empty; containers,
// the rule texts, are fetched only below a section, so the root level has none.
QCoro::Task<RuleLevel> loadLevel(EditionReferenceSource source, std::optional<QString> sectionId)
{
    // Holding the provider in a local of the coroutine keeps it alive across both awaits.
    std::shared_ptr<ReferenceDataProvider> provider = source.provider();
    RuleLevel level;
    level.sections = co_await provider->getChapterApprovedSections(sectionId);
    if (sectionId)
        level.containers = co_await provider->getSectionContainers(*sectionId);
    co_return level;
}

} // namespace

ReferenceChapterApprovedScreen::ReferenceChapterApprovedScreen(RuleLevelArguments arguments, bool embedded,
                                                               QWidget *parent)
    : QWidget(parent)
    , _arguments(std::move(arguments))
{
    setObjectName(QStringLiteral("referenceChapterApprovedPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _frame = new ReferencePageFrame(title(), embedded, {}, this);
    layout->addWidget(_frame);
    reload();
}

ReferenceChapterApprovedScreen *ReferenceChapterApprovedScreen::fromArguments(const QVariant &arguments, bool embedded)
{
    return new ReferenceChapterApprovedScreen(RuleLevelArguments::of(arguments), embedded);
}

QString ReferenceChapterApprovedScreen::title() const
{
    return _arguments.sectionName.isEmpty() ? QStringLiteral("Chapter Approved") : _arguments.sectionName;
}

void ReferenceChapterApprovedScreen::reload()
{
    // withError is false, so the frame shows only "Failed to load Chapter Approved data" while the
    // log still gets the error text.
    startInBackground(loadPage(this, &ReferenceChapterApprovedScreen::present, _frame,
                               loadLevel(ReferenceSourceResolver::forReferenceTab(), _arguments.sectionId),
                               QStringLiteral("Chapter Approved data"), false),
                      QStringLiteral("ReferenceChapterApproved"));
}

void ReferenceChapterApprovedScreen::present(const RuleLevel &level)
{
    const RuleLevelContent content = ruleLevelContent(level, routes::referenceChapterApproved,
                                                      QStringLiteral("ca_rule_container_"),
                                                      _arguments.highlightContainerTitle);
    // Null when no tile matched highlightContainerTitle; the QPointer also clears itself if the
    // tile is deleted.
    _highlighted = content.highlighted;
    showRuleLevel(_frame, content);
}

} // namespace kestrine
