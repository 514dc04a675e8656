#pragma once

#include "reference/ui/reference_page_frame.h"
#include "rules/reference/reference_records.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class QVBoxLayout;
class QWidget;

namespace kestrine {

class CollapsibleCard;
class TapRow;

// The optional text arguments of a rules-publication page.
struct RuleLevelArguments
{
    std::optional<QString> sectionId;
    QString sectionName;
    QString highlightContainerTitle;
    QString highlightStratagemName;

    // The texts of a map; anything else is the top level.
    [[nodiscard]] static RuleLevelArguments of(const QVariant &arguments);
};

// What one level of a rules publication shows.
struct RuleLevel
{
    QList<RuleSection> sections;
    QList<RuleContainer> containers;
    QList<Stratagem> stratagems;
};

// A section of the next level: its name and a chevron; a tap opens route with its id and name.
[[nodiscard]] TapRow *ruleSectionCard(const RuleSection &section, const QString &route, QWidget *parent = nullptr);

// A rule text as an expandable tile (open when its cleaned name is the highlighted title),
// remembered under storageKeyPrefix + the container's id.
[[nodiscard]] CollapsibleCard *ruleContainerTile(const RuleContainer &container, const QString &storageKeyPrefix,
                                                 const QString &highlightTitle, QWidget *parent = nullptr);

// A level's content in one column: its sections as cards opening route, then its rule texts as
// tiles remembered under storageKeyPrefix; highlighted is the first tile open for highlightTitle.
struct RuleLevelContent
{
    QWidget *widget;
    QVBoxLayout *column;
    CollapsibleCard *highlighted;
};
[[nodiscard]] RuleLevelContent ruleLevelContent(const RuleLevel &level, const QString &route,
                                                const QString &storageKeyPrefix, const QString &highlightTitle);

// Shows the content in the frame and, once laid out, scrolls its highlighted tile into view.
void showRuleLevel(ReferencePageFrame *frame, const RuleLevelContent &content);

} // namespace kestrine
