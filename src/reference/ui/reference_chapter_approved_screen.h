#pragma once

#include "reference/ui/rule_section_views.h"
#include "reference/ui/reference_widgets.h"

#include <QPointer>
#include <QWidget>

namespace kestrine {

class ReferencePageFrame;

// The Chapter Approved publication one level at a time: sub-sections as cards, rule texts as
// tiles; one rule text can be opened and scrolled to.
class ReferenceChapterApprovedScreen final : public QWidget
{
    Q_OBJECT

public:
    ReferenceChapterApprovedScreen(RuleLevelArguments arguments, bool embedded, QWidget *parent = nullptr);

    [[nodiscard]] static ReferenceChapterApprovedScreen *fromArguments(const QVariant &arguments, bool embedded);

    [[nodiscard]] const RuleLevelArguments &arguments() const { return _arguments; }
    // The section name, else "Chapter Approved".
    [[nodiscard]] QString title() const;
    [[nodiscard]] ReferencePageFrame *frame() const { return _frame; }
    [[nodiscard]] CollapsibleCard *highlightedTile() const { return _highlighted; }
    void reload();

private:
    void present(const RuleLevel &level);

    RuleLevelArguments _arguments;
    ReferencePageFrame *_frame;
    QPointer<CollapsibleCard> _highlighted;
};

} // namespace kestrine
