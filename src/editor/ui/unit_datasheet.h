#pragma once

#include "gamedata/selection.h"

#include <QWidget>

namespace kestrine {

class AppController;

// The datasheet of one unit of the edited roster: its points, the profiles of the unit and of
// its picks (each once), its rules and its keywords.
class UnitDatasheet final : public QWidget
{
    Q_OBJECT

public:
    UnitDatasheet(AppController &controller, SelectionPtr unit, QWidget *parent = nullptr);

    // False when the game data has no entry for the unit.
    [[nodiscard]] bool hasContent() const { return _hasContent; }
    [[nodiscard]] const SelectionPtr &unit() const { return _unit; }

private:
    SelectionPtr _unit;
    bool _hasContent = false;
};

} // namespace kestrine
