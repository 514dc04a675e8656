#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QLineEdit;

namespace kestrine {

class MathhammerScreenModel;

// One stepper of the modifiers panel, held only while the panel is built.
struct MathhammerStepperControl final
{
    QString label;
    int value = 0;
    std::function<void(int)> onChange;
    int minValue = -99;
    int maxValue = 99;
    std::vector<std::pair<int, QString>> options;
    bool inverted = false;
    std::optional<int> resetValue;

    // The label with its fixed ranges applied ("Hit" and "Wound" -2..2, "AP" -8..8).
    [[nodiscard]] std::pair<int, int> bounds() const;
    [[nodiscard]] QString text() const;
    [[nodiscard]] bool upWorks() const;
    [[nodiscard]] bool downWorks() const;
    [[nodiscard]] int upValue() const;
    [[nodiscard]] int downValue() const;
    [[nodiscard]] int tapValue() const;
    [[nodiscard]] bool active() const;
    [[nodiscard]] QColor fill() const;
};

// One control of the panel: a stepper, an on/off toggle or the distance button.
struct MathhammerPanelControl final
{
    enum class Kind { stepper, toggle, withinRange };
    Kind kind = Kind::stepper;
    MathhammerStepperControl stepper;
    QString label;
    bool on = false;
    std::function<void(bool)> onToggle;
};

// The card of situational modifiers; every control edits one field of the model.
class MathhammerModifiersPanel final : public QWidget
{
public:
    explicit MathhammerModifiersPanel(MathhammerScreenModel &model, QWidget *parent = nullptr);

    // The controls shown for the model's current state, in panel order.
    [[nodiscard]] static std::vector<MathhammerPanelControl> controls(MathhammerScreenModel &model);
    [[nodiscard]] static QString withinRangeText(int inches);
};

// "Within Range": the distance to the target in inches.
class WithinRangeDialog final : public QDialog
{
public:
    explicit WithinRangeDialog(int current, QWidget *parent = nullptr);

    // The chosen distance once accepted.
    [[nodiscard]] int chosen() const { return _chosen; }
    [[nodiscard]] QLineEdit *field() const { return _field; }

private:
    void apply(int inches);

    QLineEdit *_field;
    int _chosen = 0;
};

// The "Ranged" / "Melee" switch above the calculator's inputs.
class MathhammerWeaponTypeToggle final : public QWidget
{
public:
    MathhammerWeaponTypeToggle(bool ranged, std::function<void(bool)> onChoose, QWidget *parent = nullptr);
};

} // namespace kestrine
