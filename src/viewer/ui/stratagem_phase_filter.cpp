/*
 * Builds a row of checkable chips, one for each game phase found among the given stratagems. The
 * chips follow the order of StratagemPhase::labels(), and each starts checked when its key is in
 * the selected set. A tap calls onToggle with the phase key; the caller owns the selection and any
 * rebuild.
 */
#include "viewer/ui/stratagem_phase_filter.h"

#include "viewer/ui/viewer_style.h"

#include "reference/stratagem_phase.h"
#include "uikit/app_colors.h"
#include "uikit/flow_layout.h"

#include <QToolButton>

using namespace Qt::StringLiterals;

namespace kestrine {

using viewer::css;

StratagemPhaseFilter::StratagemPhaseFilter(const QList<Stratagem> &stratagems, const QSet<QString> &selected,
                                           std::function<void(const QString &)> onToggle, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"stratagemPhaseFilter"_s);
    auto *layout = new FlowLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QStringList present = StratagemPhase::bucketsPresent(stratagems);
    // With zero or one phase present, no chips are made and the widget takes no height, so it adds
    // no space to the section.
    if (present.size() < 2) {
        setFixedHeight(0);
        return;
    }
    for (const auto &[key, label] : StratagemPhase::labels()) {
        if (!present.contains(key))
            continue;
        auto *chip = new QToolButton(this);
        chip->setObjectName(u"phaseChip_"_s + key);
        chip->setText(label);
        chip->setCheckable(true);
        // The chip is checkable, so its checked look changes on the tap itself, before the owner
        // acts on the callback.
        chip->setChecked(selected.contains(key));
        chip->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: 1px solid %2; border-radius: 12px; padding: 3px 10px; font-size: 12px; }"
                                           "QToolButton:checked { background: %3; }")
                                .arg(css(AppColors::primaryText()), css(AppColors::cardBorder()),
                                     css(AppColors::accentFill())));
        // The key is copied into a plain QString, which the lambda captures as its own value.
        const QString phase = key;
        connect(chip, &QToolButton::clicked, this, [onToggle, phase] { onToggle(phase); });
        layout->addWidget(chip);
    }
}

} // namespace kestrine
