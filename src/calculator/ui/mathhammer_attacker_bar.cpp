/*
 * Builds the row of pill chips shown above the calculator results: one removable chip per unit
 * when there are several, "Add unit" when an add callback is given, and either a pin chip or a
 * pinned box with freeze and unpin buttons. Each click only forwards to a callback copied from the
 * inputs. The bar never changes itself, so a new state means building a new bar. Styles are
 * registered through styled() into a shared rule table, and the sheet is applied once at the end
 * of the constructor, after every child is made.
 */
#include "calculator/ui/mathhammer_attacker_bar.h"

#include "calculator/ui/calculator_style.h"
#include "calculator/ui/mathhammer_delta_badge.h"

#include "uikit/app_colors.h"
#include "uikit/flow_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace kestrine {

using calculator_style::css;
using calculator_style::styled;

namespace {

QPushButton *chip(const QString &text, const QString &tooltip, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    // styled() gives every chip with the same selector and body the same role, so all chips share
    // one rule in the sheet.
    styled(button, QStringLiteral("QPushButton"),
           calculator_style::pillBody(AppColors::secondaryCardBackground(), AppColors::secondaryCardBorder(),
                                      AppColors::primaryText(), false));
    return button;
}

} // namespace

MathhammerAttackerBar::MathhammerAttackerBar(MathhammerAttackerBarInputs inputs, QWidget *parent)
    : QWidget(parent), _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("attackerBar"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *row = new QWidget(this);
    auto *flow = new FlowLayout(row, 6);
    // Copied once and used both for the chips and for the layout choice below.
    const std::vector<MathhammerAttacker> units = _inputs.attackers.units();
    if (units.size() > 1) {
        for (const MathhammerAttacker &unit : units) {
            QPushButton *unitChip = chip(unit.name() + QStringLiteral("  ✕"), QStringLiteral("Remove unit"), row);
            unitChip->setObjectName(QStringLiteral("unitChip"));
            // The unit is captured by value, so each chip removes its own unit. The callback may
            // be empty and is checked on each click.
            connect(unitChip, &QPushButton::clicked, this, [f = _inputs.onRemoveUnit, unit] {
                if (f)
                    f(unit);
            });
            flow->addWidget(unitChip);
        }
    }
    if (_inputs.onAddUnit) {
        QPushButton *add = chip(QStringLiteral("+ Add unit"), QString(), row);
        add->setObjectName(QStringLiteral("addUnitChip"));
        // Not checked for emptiness, because this branch runs only when onAddUnit is set.
        connect(add, &QPushButton::clicked, this, [f = _inputs.onAddUnit] { f(); });
        flow->addWidget(add);
    }
    // pinnedChip() dereferences pinnedLabel, so it is called only when a label is present.
    if (!_inputs.pinnedLabel) {
        QPushButton *pin = chip(QStringLiteral("Pin to compare"), QStringLiteral("Keep these results to compare with another loadout"), row);
        pin->setObjectName(QStringLiteral("pinChip"));
        connect(pin, &QPushButton::clicked, this, [f = _inputs.onPin] {
            if (f)
                f();
        });
        flow->addWidget(pin);
    } else {
        flow->addWidget(pinnedChip());
    }
    // With several units the chip row takes the full width. Otherwise the stretch in front pushes
    // the chips to the right edge.
    if (units.size() > 1) {
        outer->addWidget(row, 1);
    } else {
        outer->addStretch(1);
        outer->addWidget(row);
    }
    // Must come after every styled() call in this bar. The table is static, so the sheet also
    // holds rules registered by any other widget so far.
    setStyleSheet(calculator_style::styledSheet());
}

QWidget *MathhammerAttackerBar::pinnedChip()
{
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("pinnedChip"));
    // Without this attribute a plain QWidget does not paint its style-sheet background and border.
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setMinimumHeight(32);
    styled(box, QStringLiteral("QWidget"),
           QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px;")
               .arg(css(AppColors::cardBackground()), css(AppColors::cardBorder())));
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(8, 2, 4, 2);
    layout->setSpacing(6);
    // A flat button, so tapping the pinned label pins the current results in place of the old
    // ones.
    auto *label = new QPushButton(QStringLiteral("Pinned: ") + *_inputs.pinnedLabel, box);
    label->setObjectName(QStringLiteral("pinnedLabel"));
    label->setToolTip(QStringLiteral("Tap to pin these results instead"));
    label->setFlat(true);
    label->setMaximumWidth(320);
    styled(label, QStringLiteral("QPushButton"),
           QStringLiteral("color: %1; border: none; background: transparent; text-align: left;").arg(css(AppColors::primaryText())));
    const QFontMetrics metrics(label->font());
    // Elided to 300 px, inside the 320 px maximum width, using the label's font at this point. The
    // full text is not kept anywhere else on the button.
    label->setText(metrics.elidedText(label->text(), Qt::ElideRight, 300));
    connect(label, &QPushButton::clicked, this, [f = _inputs.onPin] {
        if (f)
            f();
    });
    layout->addWidget(label, 1);

    auto *freeze = new QToolButton(box);
    freeze->setObjectName(QStringLiteral("freezeToggle"));
    freeze->setCheckable(true);
    // The checked state comes from the inputs, and the colours below are fixed at construction, so
    // a toggle shows fully only once the caller rebuilds the bar.
    freeze->setChecked(_inputs.frozen);
    freeze->setText(QStringLiteral("❄"));
    freeze->setAccessibleName(QStringLiteral("Freeze modifiers"));
    freeze->setToolTip(_inputs.frozen ? QStringLiteral("Modifiers frozen as pinned") : QStringLiteral("Using the current modifiers"));
    freeze->setFixedSize(20, 20);
    const QColor accent = AppColors::accentColor();
    // Frozen: accent fill and border with ink chosen for contrast against the accent. Not frozen:
    // transparent with a secondary-text outline and glyph.
    styled(freeze, QStringLiteral("QToolButton"),
           QStringLiteral("background: %1; border: 1px solid %2; border-radius: 10px; color: %3; font-size: 11px;")
               .arg(_inputs.frozen ? css(accent) : QStringLiteral("transparent"),
                    _inputs.frozen ? css(accent) : css(AppColors::secondaryText()),
                    _inputs.frozen ? css(MathhammerDeltaBadge::inkFor(accent)) : css(AppColors::secondaryText())));
    connect(freeze, &QToolButton::clicked, this, [f = _inputs.onToggleFrozen] {
        if (f)
            f();
    });
    layout->addWidget(freeze);

    auto *unpin = new QToolButton(box);
    unpin->setObjectName(QStringLiteral("unpinButton"));
    unpin->setText(QStringLiteral("✕"));
    unpin->setToolTip(QStringLiteral("Unpin"));
    unpin->setAutoRaise(true);
    styled(unpin, QStringLiteral("QToolButton"), QStringLiteral("color: %1; border: none;").arg(css(AppColors::secondaryText())));
    connect(unpin, &QToolButton::clicked, this, [f = _inputs.onUnpin] {
        if (f)
            f();
    });
    layout->addWidget(unpin);
    return box;
}

} // namespace kestrine
