#pragma once

#include "calculator/mathhammer_attackers.h"
#include "viewer/ui/panel_context.h"

#include <QPointer>
#include <QSet>

namespace kestrine {

// The further attackers a unit tile offers the dice calculator, worked out only when the
// calculator asks, from a copy of the panel's side taken when the tile was tapped.
class PanelAttackers final
{
public:
    explicit PanelAttackers(const PanelContext &context);

    // The other listed living units of the selection's force that carry weapons: attachment
    // groups first, then the units of each display category.
    [[nodiscard]] std::vector<MathhammerAttacker> candidates(const SelectionPtr &selection);

private:
    RosterGrouping _grouping;
    ArmyListPtr _list;
    QSet<QString> _killedIds;
    bool _isOpponent;
    QPointer<AppController> _controller;
};

} // namespace kestrine
