/*
 * Builds the views of one level of rules: tappable cards for subsections, which navigate to the
 * same route with the subsection's id and name, and collapsible tiles for text containers.
 * ruleLevelContent stacks both into one column and remembers the first tile that a highlight title
 * opened. showRuleLevel then puts the column in the frame and scrolls to that tile on the next
 * event-loop turn. RuleLevelArguments::of reads back the arguments those cards pass.
 */
#include "reference/ui/rule_section_views.h"

#include "reference/ui/reference_widgets.h"
#include "reference/ui/styled_text_view.h"

#include "foundation/text_utils.h"
#include "shell/navigation_service.h"
#include "uikit/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// A missing or non-string value gives an empty string, so a wrongly typed value reads as absent.
QString mapText(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QString::fromLatin1(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

RuleLevelArguments RuleLevelArguments::of(const QVariant &arguments)
{
    RuleLevelArguments result;
    // Anything other than a map gives default arguments.
    if (arguments.typeId() != QMetaType::QVariantMap)
        return result;
    const QVariantMap map = arguments.toMap();
    const QString sectionId = mapText(map, "sectionId");
    // An empty sectionId leaves the field at its default.
    if (!sectionId.isEmpty())
        result.sectionId = sectionId;
    result.sectionName = mapText(map, "sectionName");
    result.highlightContainerTitle = mapText(map, "highlightContainerTitle");
    result.highlightStratagemName = mapText(map, "highlightStratagemName");
    return result;
}

TapRow *ruleSectionCard(const RuleSection &section, const QString &route, QWidget *parent)
{
    // These keys are the ones RuleLevelArguments::of reads, so the page pushed by a tap can read
    // them back.
    const QVariantMap arguments{{QStringLiteral("sectionId"), section.id}, {QStringLiteral("sectionName"), section.name}};
    // The route and arguments are captured by value, so the tap still works after this call
    // returns.
    auto *card = new TapRow([route, arguments] { NavigationService::toNamed(route, QVariant(arguments)); }, parent);
    card->setObjectName(QStringLiteral("ruleSectionCard"));
    card->setAccessibleName(section.name);
    auto *layout = new QHBoxLayout(card);
    layout->setContentsMargins(16, 14, 12, 14);
    layout->addWidget(plainLabel(section.name, TextLook{16, AppColors::primaryText(), QFont::Medium}, card), 1);
    layout->addWidget(plainLabel(QStringLiteral("›"), TextLook{20, AppColors::secondaryText()}, card, false));
    styleCard(card, AppColors::cardBackground(), AppColors::cardBorder(), 12);
    return card;
}

CollapsibleCard *ruleContainerTile(const RuleContainer &container, const QString &storageKeyPrefix,
                                   const QString &highlightTitle, QWidget *parent)
{
    const QString name = TextUtils::cleanTextForDisplay(container.title);
    // A tile opens only when its cleaned title exactly matches the highlight; an empty highlight
    // opens none.
    const bool open = !highlightTitle.isEmpty() && name == highlightTitle;
    auto *tile = new CollapsibleCard({{name, RunStyle::bold}}, open, parent, nullptr, 13, AppColors::darkText());
    tile->setObjectName(QStringLiteral("ruleContainerTile"));
    // The storage key is the prefix followed by the container's id.
    tile->setProperty("storageKey", storageKeyPrefix + container.id);
    // Replaces the look set by the CollapsibleCard constructor with the list-item colours and a
    // radius of 6.
    styleCard(tile, AppColors::listItemBackground(), AppColors::listItemBorder(), 6);
    // With empty text the tile gets no body, so opening it shows only the header.
    if (!container.text.isEmpty()) {
        auto *box = new CardFrame(tile);
        box->setObjectName(QStringLiteral("ruleContainerText"));
        // An invalid colour means no border line.
        box->setCardLook(AppColors::secondaryBackground(), QColor(), 8);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(12, 12, 12, 12);
        boxLayout->addWidget(new StyledTextView(TextUtils::parseRichText(container.text),
                                                TextLook{14, AppColors::primaryText()}, box));
        tile->addBody(box);
    }
    return tile;
}

RuleLevelContent ruleLevelContent(const RuleLevel &level, const QString &route, const QString &storageKeyPrefix,
                                  const QString &highlightTitle)
{
    // The column widget has no parent here; the caller places it, as showRuleLevel does through
    // the frame.
    RuleLevelContent content{new QWidget, nullptr, nullptr};
    content.column = new QVBoxLayout(content.widget);
    content.column->setContentsMargins(0, 0, 0, 0);
    content.column->setSpacing(0);
    // Subsection cards come first with 12 of spacing after each, then container tiles with 8.
    for (const RuleSection &section : level.sections) {
        content.column->addWidget(ruleSectionCard(section, route, content.widget));
        content.column->addSpacing(12);
    }
    for (const RuleContainer &container : level.containers) {
        CollapsibleCard *tile = ruleContainerTile(container, storageKeyPrefix, highlightTitle, content.widget);
        // Only the first opened tile is kept, so if several titles match the highlight, only the
        // first one is scrolled to.
        if (!content.highlighted && tile->isExpanded())
            content.highlighted = tile;
        content.column->addWidget(tile);
        content.column->addSpacing(8);
    }
    return content;
}

void showRuleLevel(ReferencePageFrame *frame, const RuleLevelContent &content)
{
    frame->showContent(content.widget);
    if (!content.highlighted)
        return;
    QPointer<CollapsibleCard> target = content.highlighted;
    // Deferred to the next event-loop turn so the new content has been laid out before its
    // position is measured. The frame as context drops the call if the frame is deleted first, and
    // the QPointer skips a tile deleted in the meantime.
    QTimer::singleShot(0, frame, [target] {
        if (target)
            scrollIntoView(target);
    });
}

} // namespace kestrine
