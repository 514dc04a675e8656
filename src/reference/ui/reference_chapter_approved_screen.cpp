#include "reference/ui/reference_chapter_approved_screen.h"

#include "reference/edition_reference_source.h"
#include "reference/ui/reference_page_frame.h"
#include "reference/ui/reference_widgets.h"

#include "foundation/background_task.h"
#include "shell/route_names.h"

#include <QTimer>
#include <QVBoxLayout>

namespace kestrine {

namespace {

QCoro::Task<RuleLevel> loadLevel(EditionReferenceSource source, std::optional<QString> sectionId)
{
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
    QPointer<ReferenceChapterApprovedScreen> self(this);
    const auto present = [self](const RuleLevel &level) {
        if (self)
            self->present(level);
    };
    const auto retry = [self] {
        if (self)
            self->reload();
    };
    startInBackground(loadRuleLevel(_frame, loadLevel(ReferenceSourceResolver::forReferenceTab(), _arguments.sectionId),
                                    QStringLiteral("Chapter Approved data"), present, retry),
                      QStringLiteral("ReferenceChapterApproved"));
}

void ReferenceChapterApprovedScreen::present(const RuleLevel &level)
{
    _highlighted = nullptr;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const RuleSection &section : level.sections) {
        column->addWidget(ruleSectionCard(section, routes::referenceChapterApproved, content));
        column->addSpacing(12);
    }
    for (const RuleContainer &container : level.containers) {
        CollapsibleCard *tile = ruleContainerTile(container, QStringLiteral("ca_rule_container_"),
                                                  _arguments.highlightContainerTitle, content);
        if (!_highlighted && tile->isExpanded())
            _highlighted = tile;
        column->addWidget(tile);
        column->addSpacing(8);
    }
    _frame->showContent(content);
    if (_highlighted) {
        QPointer<CollapsibleCard> target = _highlighted;
        QTimer::singleShot(0, this, [target] {
            if (target)
                scrollIntoView(target);
        });
    }
}

} // namespace kestrine
