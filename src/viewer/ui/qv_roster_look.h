#pragma once

#include "gamedata/selection.h"

#include <QString>

#include <functional>

class QWidget;

namespace kestrine {

// What a Quorvane-styled unit tile is given by the panel.
struct QvTileInputs
{
    SelectionPtr selection;
    QString gameSystemId;
    QString pointsText;
    bool killed = false;
    bool initiallyOpen = false;
    std::function<void()> onKillTap;
    std::function<void()> onReference;
    std::function<void()> onCalculator;
    std::function<void(bool open)> onToggled;
};

// The Quorvane look of the roster panel: portraits in the standard tiles and, for Quorvane game
// systems, tiles of its own. Registered by the Quorvane subsystem; while none is registered every
// list has the standard look and no portraits.
class QvRosterLook
{
public:
    virtual ~QvRosterLook() = default;
    [[nodiscard]] virtual bool qvStyled(const QString &gameSystemId) const = 0;
    // The unit's portrait at the size, or null for a system without art.
    [[nodiscard]] virtual QWidget *unitPortrait(const Selection &selection, const QString &gameSystemId,
                                                int size) const = 0;
    // The styled tile of a unit of a Quorvane list.
    [[nodiscard]] virtual QWidget *unitTile(const QvTileInputs &inputs) const = 0;
};

} // namespace kestrine
