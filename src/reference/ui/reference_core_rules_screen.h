#pragma once

#include "reference/ui/rule_section_views.h"
#include "reference/ui/reference_widgets.h"
#include "reference/ui/rules_views.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace kestrine {

class ReferencePageFrame;

// The core rules one level at a time: at the root the top sections and the stratagems every army
// may use; below a section its sub-sections and rule texts. One rule text can be opened and
// scrolled to, one stratagem highlighted.
class ReferenceCoreRulesScreen final : public QWidget
{
    Q_OBJECT

public:
    ReferenceCoreRulesScreen(RuleLevelArguments arguments, bool embedded, QWidget *parent = nullptr);

    [[nodiscard]] static ReferenceCoreRulesScreen *fromArguments(const QVariant &arguments, bool embedded);
    // The section name, else the rules term of the reference tab's game.
    [[nodiscard]] static QString titleFor(const RuleLevelArguments &arguments);
    // At the root of a Quorvane system, a "Combat" section after "movement" unless there is one.
    [[nodiscard]] static QList<RuleSection> withCombat(QList<RuleSection> sections, bool root, bool quorvane);

    [[nodiscard]] const RuleLevelArguments &arguments() const { return _arguments; }
    [[nodiscard]] QString title() const { return _title; }
    [[nodiscard]] ReferencePageFrame *frame() const { return _frame; }
    [[nodiscard]] StratagemsWidget *stratagems() const { return _stratagems; }
    // The tile that carries the highlight, when one matched.
    [[nodiscard]] CollapsibleCard *highlightedTile() const { return _highlighted; }
    void reload();

private:
    void present(const RuleLevel &level);

    RuleLevelArguments _arguments;
    QString _title;
    ReferencePageFrame *_frame;
    QPointer<StratagemsWidget> _stratagems;
    QPointer<CollapsibleCard> _highlighted;
};

} // namespace kestrine
