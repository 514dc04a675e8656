#pragma once

#include "calculator/mathhammer_attackers.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace kestrine {

// What the attacker bar shows and calls; an empty add action hides "Add unit".
struct MathhammerAttackerBarInputs final
{
    MathhammerAttackers attackers;
    std::function<void()> onAddUnit;
    std::function<void(const MathhammerAttacker &)> onRemoveUnit;
    std::function<void()> onPin;
    std::optional<QString> pinnedLabel;
    std::function<void()> onUnpin;
    bool frozen = true;
    std::function<void()> onToggleFrozen;
};

// The chips under the weapon type switch: the attacking units when there are several, "Add unit",
// and the pin controls. Keeps no state.
class MathhammerAttackerBar final : public QWidget
{
public:
    explicit MathhammerAttackerBar(MathhammerAttackerBarInputs inputs, QWidget *parent = nullptr);

private:
    QWidget *pinnedChip();

    MathhammerAttackerBarInputs _inputs;
};

} // namespace kestrine
