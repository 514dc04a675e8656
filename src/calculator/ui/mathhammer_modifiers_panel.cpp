/*
 * Turns the screen model's modifiers into a list of control descriptions (controls) and then into
 * widgets (the panel constructor). The MathhammerStepperControl methods decide a stepper's bounds,
 * its text, which arrows work and which value each click sends. stepperWidget fixes those values
 * into the click lambdas when the widget is built. Every change goes through a QPointer to the
 * model and then changeModifiers, so a click after the model is gone does nothing. The widgets are
 * never updated in place: they show the values from construction. Also defines the inches dialog
 * for Within Range and the two-part Ranged/Melee toggle.
 */
#include "calculator/ui/mathhammer_modifiers_panel.h"

#include "calculator/mathhammer_screen_model.h"
#include "calculator/ui/calculator_style.h"

#include "foundation/background_task.h"
#include "uikit/app_colors.h"
#include "uikit/flow_layout.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

using calculator_style::css;

// Stepper rules.

std::pair<int, int> MathhammerStepperControl::bounds() const
{
    // Hit, Wound and AP steppers use fixed bounds (±2, ±8) whatever minValue and maxValue hold.
    // Every other stepper uses the range set in stepper().
    if (label == u"Hit" || label == u"Wound")
        return {-2, 2};
    if (label == u"AP")
        return {-8, 8};
    return {minValue, maxValue};
}

QString MathhammerStepperControl::text() const
{
    // With options, shows the text of the option that matches value, and the first option's text
    // if none matches. Otherwise it builds text such as "+1 to S" or "-2 to Hit", and the bare
    // label at 0.
    if (!options.empty()) {
        const auto match = std::find_if(options.begin(), options.end(), [this](const auto &o) { return o.first == value; });
        return match != options.end() ? match->second : options.front().second;
    }
    if (value > 0)
        return QStringLiteral("+") + QString::number(value) + QStringLiteral(" to ") + label;
    if (value < 0)
        return QString::number(value) + QStringLiteral(" to ") + label;
    return label;
}

// An inverted stepper counts down on "up". For Critical Hit with bounds {2, 6} and value 6, up
// works because 6 > 2, and upValue gives 5 ("Crit Hit on 5+").
bool MathhammerStepperControl::upWorks() const
{
    const auto [low, high] = bounds();
    return inverted ? value > low : value < high;
}

// Mirrors upWorks: on an inverted stepper, "down" raises the value until it reaches the top bound.
bool MathhammerStepperControl::downWorks() const
{
    const auto [low, high] = bounds();
    return inverted ? value < high : value > low;
}

int MathhammerStepperControl::upValue() const
{
    return inverted ? value - 1 : value + 1;
}

int MathhammerStepperControl::downValue() const
{
    return inverted ? value + 1 : value - 1;
}

// A tap on the text sends a reset value. That is resetValue if set, the top bound for inverted
// steppers (so 6 for crits), 1 for the two count steppers, and 0 for the rest.
int MathhammerStepperControl::tapValue() const
{
    if (resetValue)
        return *resetValue;
    if (inverted)
        return bounds().second;
    if (label == u"Single Rerolls" || label == u"Flips to 6")
        return 1;
    return 0;
}

// An inverted stepper is active below its top bound, so Critical Hit at 5 counts as active and at
// 6 does not.
bool MathhammerStepperControl::active() const
{
    return inverted ? value < bounds().second : value != 0;
}

// A positive value takes the friendly colour and a negative one the opponent colour. An inverted
// stepper takes the friendly colour whenever it is active.
QColor MathhammerStepperControl::fill() const
{
    if (inverted)
        return active() ? AppColors::eitherPlayerStratagem() : AppColors::secondaryCardBackground();
    if (value > 0)
        return AppColors::eitherPlayerStratagem();
    if (value < 0)
        return AppColors::opponentTurnStratagem();
    return AppColors::secondaryCardBackground();
}

// The controls.

namespace {

using Options = std::vector<std::pair<int, QString>>;

// Maps a stepper position to the stored Feel No Pain value, matching the option labels: position 0
// means none and position 2 stores 5 ("FNP 5+").
const int kFeelNoPainSteps[] = {0, 6, 5, 4, 3, 2};
// Maps a stepper position to the stored wound-condition code. The order matches the "...if S ..."
// option labels built in controls.
const char *const kConditions[] = {"none", "s_le_t", "s_lt_t", "s_eq_t", "s_ge_t", "s_gt_t"};

// An explicit range wins. Otherwise the first and last option values become min and max, which
// assumes the options are sorted by value. With neither, min and max keep their defaults.
MathhammerPanelControl stepper(const QString &label, int value, std::function<void(int)> onChange,
                               Options options = {}, bool inverted = false, std::optional<int> resetValue = {},
                               std::optional<std::pair<int, int>> range = {})
{
    MathhammerPanelControl control;
    control.stepper.label = label;
    control.stepper.value = value;
    control.stepper.onChange = std::move(onChange);
    control.stepper.inverted = inverted;
    control.stepper.resetValue = resetValue;
    if (range) {
        control.stepper.minValue = range->first;
        control.stepper.maxValue = range->second;
    } else if (!options.empty()) {
        control.stepper.minValue = options.front().first;
        control.stepper.maxValue = options.back().first;
    }
    control.stepper.options = std::move(options);
    return control;
}

MathhammerPanelControl toggle(const QString &label, bool on, std::function<void(bool)> onToggle)
{
    MathhammerPanelControl control;
    control.kind = MathhammerPanelControl::Kind::toggle;
    control.label = label;
    control.on = on;
    control.onToggle = std::move(onToggle);
    return control;
}

// Inclusive at both ends: counted("x", 1, 3) gives {1,"x1"}, {2,"x2"}, {3,"x3"}.
Options counted(const QString &prefix, int from, int to)
{
    Options options;
    for (int n = from; n <= to; ++n)
        options.emplace_back(n, prefix + QString::number(n));
    return options;
}

// Each button sends a value worked out now, from the value at build time, so clicks only give the
// right result if the panel is rebuilt after each change.
QWidget *stepperWidget(const MathhammerStepperControl &control, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("modifierStepper"));
    box->setProperty("label", control.label);
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setMinimumWidth(80);
    calculator_style::styled(box, QStringLiteral("QWidget"),
                             QStringLiteral("background: %1; border-radius: 8px;").arg(css(control.fill())));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(0);
    // A disabled arrow is drawn grey and an enabled one white.
    const auto arrow = [box](const QString &glyph, bool works, const QString &name) {
        auto *button = new QToolButton(box);
        button->setObjectName(name);
        button->setText(glyph);
        button->setEnabled(works);
        button->setAutoRaise(true);
        calculator_style::styled(button, QStringLiteral("QToolButton"),
                                 QStringLiteral("color: %1; border: none; font-size: 11px; background: transparent;")
                                     .arg(works ? QStringLiteral("white") : css(AppColors::gray())));
        return button;
    };
    QToolButton *up = arrow(QStringLiteral("▲"), control.upWorks(), QStringLiteral("upArrow"));
    // Captures upValue now. With value 1 on a normal stepper, the up arrow always sends 2.
    QObject::connect(up, &QToolButton::clicked, box, [f = control.onChange, v = control.upValue()] { f(v); });
    layout->addWidget(up, 0, Qt::AlignHCenter);
    auto *text = new QPushButton(control.text(), box);
    text->setObjectName(QStringLiteral("stepperText"));
    text->setFlat(true);
    text->setCursor(Qt::PointingHandCursor);
    calculator_style::styled(text, QStringLiteral("QPushButton"),
                             QStringLiteral("color: %1; font-weight: %2; border: none; padding: 0 4px; background: transparent;")
                                 .arg(control.active() ? QStringLiteral("white") : css(AppColors::primaryText()),
                                      control.active() ? QStringLiteral("bold") : QStringLiteral("normal")));
    // The text itself is the reset button and sends tapValue.
    QObject::connect(text, &QPushButton::clicked, box, [f = control.onChange, v = control.tapValue()] { f(v); });
    layout->addWidget(text, 0, Qt::AlignHCenter);
    QToolButton *down = arrow(QStringLiteral("▼"), control.downWorks(), QStringLiteral("downArrow"));
    QObject::connect(down, &QToolButton::clicked, box, [f = control.onChange, v = control.downValue()] { f(v); });
    layout->addWidget(down, 0, Qt::AlignHCenter);
    return box;
}

QPushButton *pillButton(const QString &label, bool on, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setCursor(Qt::PointingHandCursor);
    calculator_style::styled(button, QStringLiteral("QPushButton"),
                             on ? calculator_style::pillBody(AppColors::eitherPlayerStratagem(),
                                                             AppColors::eitherPlayerStratagem(), QColor(Qt::white), true)
                                : calculator_style::pillBody(AppColors::secondaryCardBackground(),
                                                             AppColors::secondaryCardBorder(), AppColors::primaryText(), false));
    return button;
}

} // namespace

// Zero or less shows "Within Range", and 12 shows "Within 12\"".
QString MathhammerModifiersPanel::withinRangeText(int inches)
{
    return inches > 0 ? QStringLiteral("Within ") + QString::number(inches) + QStringLiteral("\"")
                      : QStringLiteral("Within Range");
}

// The list order is the on-screen order. Some controls appear only when they matter: the wound
// condition, Indirect Fire, Precision, and the reroll and flip counts.
std::vector<MathhammerPanelControl> MathhammerModifiersPanel::controls(MathhammerScreenModel &model)
{
    const MathhammerModifiers &m = model.modifiers();
    QPointer<MathhammerScreenModel> guarded(&model);
    // Builds a setter for any int field through a pointer-to-member. The setter writes through
    // changeModifiers only while the model still exists.
    const auto set = [guarded](auto field) {
        return [guarded, field](int value) {
            if (guarded)
                guarded->changeModifiers([field, value](MathhammerModifiers &mods) { mods.*field = value; });
        };
    };
    const auto flag = [guarded](bool MathhammerModifiers::*field) {
        return [guarded, field](bool on) {
            if (guarded)
                guarded->changeModifiers([field, on](MathhammerModifiers &mods) { mods.*field = on; });
        };
    };
    const bool ranged = model.isRanged();
    const bool is11e = model.is11eRules();
    std::vector<MathhammerPanelControl> list;
    // Attacks, skill and Strength steppers are limited to -5..5 by an explicit range.
    list.push_back(stepper(QStringLiteral("A"), m.attacksModifier, set(&MathhammerModifiers::attacksModifier), {}, false, {}, std::pair{-5, 5}));
    list.push_back(stepper(ranged ? QStringLiteral("BS") : QStringLiteral("WS"), m.skillModifier,
                           set(&MathhammerModifiers::skillModifier), {}, false, {}, std::pair{-5, 5}));
    list.push_back(stepper(QStringLiteral("S"), m.strengthModifier, set(&MathhammerModifiers::strengthModifier), {}, false, {}, std::pair{-5, 5}));
    // AP gets no range or options here. bounds() supplies its ±8.
    list.push_back(stepper(QStringLiteral("AP"), m.apModifier, set(&MathhammerModifiers::apModifier)));
    // Values run from -2 to 2, so -2 is shown as "Half Damage", not as a number.
    list.push_back(stepper(QStringLiteral("Damage"), m.damageModifier, set(&MathhammerModifiers::damageModifier),
                           {{-2, QStringLiteral("Half Damage")}, {-1, QStringLiteral("-1 Damage")}, {0, QStringLiteral("Damage")},
                            {1, QStringLiteral("+1 Damage")}, {2, QStringLiteral("+2 Damage")}}));
    list.push_back(stepper(QStringLiteral("Hit"), m.hitModifier, set(&MathhammerModifiers::hitModifier)));
    list.push_back(stepper(QStringLiteral("Wound"), m.woundModifier, set(&MathhammerModifiers::woundModifier)));
    // The condition stepper appears only while a wound modifier is set.
    if (m.woundModifier != 0) {
        const auto *begin = std::begin(kConditions);
        const auto *found = std::find_if(begin, std::end(kConditions),
                                         [&m](const char *code) { return m.woundModifierCondition == QLatin1String(code); });
        // A stored code that is not in kConditions shows as position 0, "...at any S/T".
        const int position = found == std::end(kConditions) ? 0 : int(found - begin);
        list.push_back(stepper(QStringLiteral("Wound Condition"), position,
                               [guarded](int p) {
                                   if (guarded)
                                       guarded->changeModifiers([p](MathhammerModifiers &mods) {
                                           // The clamp keeps the table index in 0..5 whatever
                                           // value comes in.
                                           mods.woundModifierCondition = QLatin1String(kConditions[std::clamp(p, 0, 5)]);
                                       });
                               },
                               {{0, QStringLiteral("...at any S/T")}, {1, QStringLiteral("...if S ≤ T")}, {2, QStringLiteral("...if S < T")},
                                {3, QStringLiteral("...if S = T")}, {4, QStringLiteral("...if S ≥ T")}, {5, QStringLiteral("...if S > T")}}));
    }
    list.push_back(stepper(QStringLiteral("Hit Rerolls"), m.hitRerollLevel, set(&MathhammerModifiers::hitRerollLevel),
                           {{0, QStringLiteral("No Hit Rerolls")}, {1, QStringLiteral("Reroll 1s to Hit")},
                            {2, QStringLiteral("Reroll 1s & 2s to Hit")}, {3, QStringLiteral("Full Rerolls to Hit")},
                            {4, QStringLiteral("Fish for Crit Hits")}}));
    list.push_back(stepper(QStringLiteral("Wound Rerolls"), m.woundRerollLevel, set(&MathhammerModifiers::woundRerollLevel),
                           {{0, QStringLiteral("No Wound Rerolls")}, {1, QStringLiteral("Reroll 1s to Wound")},
                            {2, QStringLiteral("Reroll 1s & 2s to Wound")}, {3, QStringLiteral("Full Rerolls to Wound")},
                            {4, QStringLiteral("Fish for Crit Wounds")}}));
    // Inverted, with options 2..6, so min is 2 and max is 6. Up lowers the roll needed, and a tap
    // returns to 6.
    list.push_back(stepper(QStringLiteral("Critical Hit"), m.criticalHitOn, set(&MathhammerModifiers::criticalHitOn),
                           counted(QStringLiteral("Crit Hit on "), 2, 6), true));
    // Appends "+" to each option text, giving "Crit Hit on 5+".
    for (auto &[value, text] : list.back().stepper.options)
        text += QStringLiteral("+");
    list.push_back(stepper(QStringLiteral("Critical Wound"), m.criticalWoundOn, set(&MathhammerModifiers::criticalWoundOn),
                           counted(QStringLiteral("Crit Wound on "), 2, 6), true));
    for (auto &[value, text] : list.back().stepper.options)
        text += QStringLiteral("+");
    // Values run 0..3, and 0 is renamed so it doesn't read "Sustained Hits 0".
    Options sustained = counted(QStringLiteral("Sustained Hits "), 0, 3);
    sustained.front().second = QStringLiteral("No Sustained Hits");
    list.push_back(stepper(QStringLiteral("Sustained Hits"), m.sustainedHits, set(&MathhammerModifiers::sustainedHits), sustained));
    // Indirect Fire is offered only for ranged weapons under the 11e rules.
    if (is11e && ranged)
        list.push_back(stepper(QStringLiteral("Indirect Fire"), m.indirectFire, set(&MathhammerModifiers::indirectFire),
                               {{0, QStringLiteral("No Indirect")}, {1, QStringLiteral("Indirect (Sighted)")},
                                {2, QStringLiteral("Indirect (Unsighted)")}}));
    {
        // An FNP value that is not in the table shows as position 0, "No Feel No Pain".
        const auto *found = std::find(std::begin(kFeelNoPainSteps), std::end(kFeelNoPainSteps), m.feelNoPain);
        const int position = found == std::end(kFeelNoPainSteps) ? 0 : int(found - std::begin(kFeelNoPainSteps));
        list.push_back(stepper(QStringLiteral("Feel No Pain"), position,
                               [guarded](int p) {
                                   if (guarded)
                                       guarded->changeModifiers([p](MathhammerModifiers &mods) {
                                           mods.feelNoPain = kFeelNoPainSteps[std::clamp(p, 0, 5)];
                                       });
                               },
                               {{0, QStringLiteral("No Feel No Pain")}, {1, QStringLiteral("FNP 6+")}, {2, QStringLiteral("FNP 5+")},
                                {3, QStringLiteral("FNP 4+")}, {4, QStringLiteral("FNP 3+")}, {5, QStringLiteral("FNP 2+")}}));
    }
    list.push_back(toggle(QStringLiteral("Lethal Hits"), m.lethalHits, flag(&MathhammerModifiers::lethalHits)));
    // Its reset value is 1, so a tap on the text gives "Precision: Auto", not 0.
    if (model.precisionRelevant())
        list.push_back(stepper(QStringLiteral("Precision"), m.precision, set(&MathhammerModifiers::precision),
                               {{0, QStringLiteral("No Precision")}, {1, QStringLiteral("Precision: Auto")},
                                {2, QStringLiteral("Precision: Always")}},
                               false, 1));
    list.push_back(toggle(QStringLiteral("Devastating Wounds"), m.devastatingWounds, flag(&MathhammerModifiers::devastatingWounds)));
    list.push_back(toggle(QStringLiteral("Reroll Damage"), m.damageReroll, flag(&MathhammerModifiers::damageReroll)));
    list.push_back(toggle(QStringLiteral("Reroll # of Attacks"), m.attackReroll, flag(&MathhammerModifiers::attackReroll)));
    if (ranged) {
        list.push_back(toggle(QStringLiteral("Cover"), m.cover, flag(&MathhammerModifiers::cover)));
        // This control has no callback of its own. The constructor gives it a button that opens
        // WithinRangeDialog.
        MathhammerPanelControl within;
        within.kind = MathhammerPanelControl::Kind::withinRange;
        within.label = withinRangeText(m.withinRange);
        within.on = m.withinRange > 0;
        list.push_back(within);
        list.push_back(toggle(is11e ? QStringLiteral("Moved 3 or less") : QStringLiteral("Stationary"), m.stationary,
                              flag(&MathhammerModifiers::stationary)));
        list.push_back(toggle(QStringLiteral("Overwatch"), m.overwatch, flag(&MathhammerModifiers::overwatch)));
    } else {
        list.push_back(toggle(QStringLiteral("Charged"), m.charged, flag(&MathhammerModifiers::charged)));
    }
    // Shared 0..4 stage options for Single Reroll and Flip to 6, with a different text for "none"
    // and a different prefix for each.
    const auto stages = [](const QString &none, const QString &prefix) {
        return Options{{0, none}, {1, prefix + QStringLiteral("Hit")}, {2, prefix + QStringLiteral("Wound")},
                       {3, prefix + QStringLiteral("Hit & Wound")}, {4, prefix + QStringLiteral("Hit or Wound")}};
    };
    list.push_back(stepper(QStringLiteral("Single Reroll"), m.singleRerollStage, set(&MathhammerModifiers::singleRerollStage),
                           stages(QStringLiteral("No Single Rerolls"), QStringLiteral("Single Reroll: "))));
    // The count stepper appears only when a stage is chosen. Its label makes a tap reset it to 1.
    if (m.singleRerollStage != 0)
        list.push_back(stepper(QStringLiteral("Single Rerolls"), m.singleRerollCount,
                               set(&MathhammerModifiers::singleRerollCount), counted(QStringLiteral("x"), 1, 6)));
    list.push_back(stepper(QStringLiteral("Flip to 6"), m.flipToSixStage, set(&MathhammerModifiers::flipToSixStage),
                           stages(QStringLiteral("No Flips to 6"), QStringLiteral("Flip to 6: "))));
    if (m.flipToSixStage != 0)
        list.push_back(stepper(QStringLiteral("Flips to 6"), m.flipToSixCount, set(&MathhammerModifiers::flipToSixCount),
                               counted(QStringLiteral("x"), 1, 6)));
    // Values run 0..6, and 0 gets its own "none" text.
    Options damageRerolls = counted(QStringLiteral("Reroll One Damage x"), 0, 6);
    damageRerolls.front().second = QStringLiteral("No Single Dmg Rerolls");
    list.push_back(stepper(QStringLiteral("Reroll One Damage"), m.rerollOneDamage,
                           set(&MathhammerModifiers::rerollOneDamage), damageRerolls));
    return list;
}

MathhammerModifiersPanel::MathhammerModifiersPanel(MathhammerScreenModel &model, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("modifiersPanel"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(8);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Modifiers"), this);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: bold;").arg(css(AppColors::primaryText())));
    header->addWidget(title);
    header->addStretch(1);
    auto *reset = new QPushButton(QStringLiteral("Reset"), this);
    reset->setObjectName(QStringLiteral("resetModifiers"));
    reset->setStyleSheet(calculator_style::pill(AppColors::opponentTurnStratagem(), AppColors::opponentTurnStratagem(),
                                                QColor(Qt::white), true));
    QPointer<MathhammerScreenModel> guarded(&model);
    // resetModifiers returns a task that is started in the background, and only while the model
    // exists.
    connect(reset, &QPushButton::clicked, this, [guarded] {
        if (guarded)
            startInBackground(guarded->resetModifiers(), QStringLiteral("MathHammer"));
    });
    header->addWidget(reset);
    layout->addLayout(header);

    auto *controlsBox = new QWidget(this);
    auto *flow = new FlowLayout(controlsBox, 8);
    // The controls are read from the model once, here. Later changes need a new panel to show.
    for (const MathhammerPanelControl &control : controls(model)) {
        switch (control.kind) {
        case MathhammerPanelControl::Kind::stepper:
            flow->addWidget(stepperWidget(control.stepper, controlsBox));
            break;
        case MathhammerPanelControl::Kind::toggle: {
            QPushButton *button = pillButton(control.label, control.on, controlsBox);
            button->setObjectName(QStringLiteral("modifierToggle"));
            button->setProperty("label", control.label);
            // Sends the opposite of the state at build time. A second click before a rebuild sends
            // the same value again.
            connect(button, &QPushButton::clicked, this, [f = control.onToggle, on = control.on] { f(!on); });
            flow->addWidget(button);
            break;
        }
        case MathhammerPanelControl::Kind::withinRange: {
            QPushButton *button = pillButton(control.label, control.on, controlsBox);
            button->setObjectName(QStringLiteral("withinRangeButton"));
            // Reads the current withinRange when clicked, so the dialog opens at the stored
            // distance.
            connect(button, &QPushButton::clicked, this, [this, guarded] {
                if (!guarded)
                    return;
                auto *dialog = new WithinRangeDialog(guarded->modifiers().withinRange, this);
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                // Only accept sets the distance. Clear accepts with 0, and Cancel rejects, which
                // changes nothing.
                connect(dialog, &QDialog::accepted, this, [guarded, dialog] {
                    if (guarded)
                        guarded->setWithinRange(dialog->chosen());
                });
                dialog->open();
            });
            flow->addWidget(button);
            break;
        }
        }
    }
    layout->addWidget(controlsBox);
    setStyleSheet(calculator_style::card(objectName(), AppColors::cardBackground(), AppColors::cardBorder())
                  + calculator_style::styledSheet());
}

// The validator allows 0..99 and the field holds two digits at most. The dialog hands its result
// back through chosen() after accept.
WithinRangeDialog::WithinRangeDialog(int current, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("withinRangeDialog"));
    setWindowTitle(QStringLiteral("Within Range"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Within Range"), this);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    layout->addWidget(title);
    auto *explanation = new QLabel(QStringLiteral("Distance to the target, in inches. Rapid Fire and Melta apply to each "
                                                  "weapon when this distance is within half that weapon's range."),
                                   this);
    explanation->setWordWrap(true);
    explanation->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(css(AppColors::secondaryText())));
    layout->addWidget(explanation);
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("inchesField"));
    _field->setPlaceholderText(QStringLiteral("Inches (1–99)"));
    _field->setAccessibleName(QStringLiteral("Inches (1–99)"));
    _field->setMaxLength(2);
    _field->setValidator(new QIntValidator(0, 99, _field));
    // A current value of 0 leaves the field empty, so the placeholder shows.
    if (current >= 1)
        _field->setText(QString::number(current));
    layout->addWidget(_field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *clear = new QPushButton(QStringLiteral("Clear"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *set = new QPushButton(QStringLiteral("Set"), this);
    clear->setObjectName(QStringLiteral("clearButton"));
    set->setObjectName(QStringLiteral("setButton"));
    set->setDefault(true);
    buttons->addWidget(clear);
    buttons->addWidget(cancel);
    buttons->addWidget(set);
    layout->addLayout(buttons);
    connect(clear, &QPushButton::clicked, this, [this] { apply(0); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    const auto submit = [this] {
        bool ok = false;
        // Empty or invalid text gives 0, the same as Clear.
        const int value = _field->text().toInt(&ok);
        apply(ok ? value : 0);
    };
    connect(set, &QPushButton::clicked, this, submit);
    // Pressing Return does the same as the Set button.
    connect(_field, &QLineEdit::returnPressed, this, submit);
    _field->setFocus();
}

// Clamps to 0..99 before accepting. 0 means no distance, which withinRangeText shows as "Within
// Range".
void WithinRangeDialog::apply(int inches)
{
    _chosen = std::clamp(inches, 0, 99);
    accept();
}

// Two checkable halves, Ranged and Melee. Only the half that matches ranged gets its fill colour.
// Each click calls onChoose with that half's value, including a click on the half that is already
// chosen, and the styling stays as built.
MathhammerWeaponTypeToggle::MathhammerWeaponTypeToggle(bool ranged, std::function<void(bool)> onChoose, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("weaponTypeToggle"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(calculator_style::card(objectName(), AppColors::cardBackground(), AppColors::cardBorder()));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    const auto half = [&](const QString &label, bool value, const QColor &fill, const QString &corners) {
        auto *button = new QPushButton(label, this);
        button->setObjectName(value ? QStringLiteral("rangedHalf") : QStringLiteral("meleeHalf"));
        button->setCheckable(true);
        button->setChecked(ranged == value);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; font-weight: bold; border: none; "
                                             "padding: 10px; %3 }")
                                  .arg(ranged == value ? css(fill) : QStringLiteral("transparent"),
                                       css(AppColors::primaryText()), corners));
        connect(button, &QPushButton::clicked, this, [onChoose, value] { onChoose(value); });
        layout->addWidget(button, 1);
    };
    half(QStringLiteral("Ranged"), true, AppColors::yourTurnStratagem(),
         QStringLiteral("border-top-left-radius: 9px; border-bottom-left-radius: 9px;"));
    half(QStringLiteral("Melee"), false, AppColors::opponentTurnStratagem(),
         QStringLiteral("border-top-right-radius: 9px; border-bottom-right-radius: 9px;"));
}

} // namespace kestrine
