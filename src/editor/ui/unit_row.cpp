#include "editor/ui/unit_row.h"

#include "editor/ui/edit_roster_dialogs.h"
#include "editor/ui/edit_roster_screen.h"

#include "app/app_controller.h"
#include "rules/cost_service.h"
#include "uikit/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

QString attachedName(const ArmyList &list, const QString &id)
{
    for (const auto &force : list.forces()) {
        for (const auto &unit : force->selections) {
            if (unit->id == id)
                return unit->name;
        }
    }
    return {};
}

} // namespace

UnitRow::UnitRow(EditRosterScreen &screen, ForcePtr force, SelectionPtr unit, QWidget *parent)
    : QFrame(parent)
    , _screen(screen)
    , _force(std::move(force))
    , _unit(std::move(unit))
{
    setObjectName(QStringLiteral("unitRow"));
    setStyleSheet(QStringLiteral("#unitRow { background: %1; border: 1px solid %2; border-radius: 6px; }")
                      .arg(AppColors::secondaryCardBackground().name(), AppColors::secondaryCardBorder().name()));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 4, 6);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title = new QLabel(titleText(), this);
    _title->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(AppColors::primaryText().name()));
    _title->setWordWrap(true);
    texts->addWidget(_title);
    QStringList details;
    if (_unit->notes && !_unit->notes->isEmpty())
        details << _unit->notes->section(u'\n', 0, 0);
    if (_unit->counters) {
        for (const auto &[name, value] : *_unit->counters)
            details << QStringLiteral("%1: %2").arg(name).arg(value);
    }
    if (!details.isEmpty()) {
        auto *detail = new QLabel(details.join(QStringLiteral("  ·  ")), this);
        detail->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::secondaryText().name()));
        detail->setWordWrap(true);
        texts->addWidget(detail);
    }
    layout->addLayout(texts, 1);
    _points = new QLabel(pointsText(), this);
    _points->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 4px; padding: 2px 6px;")
                               .arg(AppColors::pointsBackground().name(), AppColors::darkText().name()));
    _points->setVisible(!_points->text().isEmpty() && _points->text() != u"0 pts");
    layout->addWidget(_points);
    _menu = new QToolButton(this);
    _menu->setText(QStringLiteral("⋮"));
    _menu->setAutoRaise(true);
    _menu->setPopupMode(QToolButton::InstantPopup);
    _menu->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 18px; } QToolButton::menu-indicator { image: none; }")
                             .arg(AppColors::primaryText().name()));
    auto *menu = new QMenu(_menu);
    menu->addAction(QStringLiteral("Duplicate"), this, &UnitRow::duplicate);
    menu->addAction(QStringLiteral("Rename"), this, [this] {
        TextDialog dialog(QStringLiteral("Rename unit"), QStringLiteral("Name"), _unit->name, this);
        if (dialog.exec() == QDialog::Accepted && !dialog.text().isEmpty()) {
            _unit->rename(dialog.text());
            _screen.rosterChanged();
        }
    });
    menu->addAction(QStringLiteral("Notes"), this, [this] {
        NoteDialog dialog(QStringLiteral("Notes: ") + _unit->name, _unit->notes.value_or(QString()), this);
        if (dialog.exec() == QDialog::Accepted) {
            _unit->setNotes(dialog.text());
            _screen.rosterChanged();
        }
    });
    menu->addAction(QStringLiteral("Add counter"), this, [this] {
        TextDialog dialog(QStringLiteral("Add counter"), QStringLiteral("Counter name"), QString(), this);
        if (dialog.exec() == QDialog::Accepted && !dialog.text().isEmpty()) {
            _unit->setCounter(dialog.text(), 0);
            _screen.rosterChanged();
        }
    });
    const ArmyListPtr list = _screen.controller().armyList().value();
    if (list && !attachCandidates(*list, *_unit, _screen.categoryOrder()).empty()) {
        menu->addAction(QStringLiteral("Attach"), this, [this] {
            const ArmyListPtr current = _screen.controller().armyList().value();
            if (!current)
                return;
            AttachDialog dialog(*_unit, attachCandidates(*current, *_unit, _screen.categoryOrder()), this);
            if (dialog.exec() != QDialog::Accepted)
                return;
            const QString id = dialog.chosenId();
            _unit->attached = id.isEmpty() ? std::nullopt : std::optional(id);
            _screen.rosterChanged();
        });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Remove"), this, &UnitRow::remove);
    _menu->setMenu(menu);
    layout->addWidget(_menu);
}

QString UnitRow::titleText() const
{
    QString title = _unit->name;
    if (_unit->number > 1)
        title = QStringLiteral("%1x %2").arg(_unit->number).arg(title);
    const ArmyListPtr list = _screen.controller().armyList().value();
    if (list && _unit->attached && !_unit->attached->isEmpty()) {
        const QString bodyguard = attachedName(*list, *_unit->attached);
        if (!bodyguard.isEmpty())
            title += QStringLiteral("  →  ") + bodyguard;
    }
    return title;
}

QString UnitRow::pointsText() const
{
    const ArmyListPtr list = _screen.controller().armyList().value();
    return list ? CostService::instance().getSelectionCostText(*_unit, *list) : QString();
}

void UnitRow::duplicate()
{
    const SelectionPtr copy = _unit->clone();
    auto &units = _force->selections;
    const auto at = std::find(units.begin(), units.end(), _unit);
    units.insert(at == units.end() ? at : at + 1, copy);
    _screen.rosterChanged();
}

void UnitRow::remove()
{
    const ArmyListPtr list = _screen.controller().armyList().value();
    if (list) {
        for (const auto &force : list->forces()) {
            for (const auto &other : force->selections) {
                if (other->attached == _unit->id)
                    other->attached.reset();
            }
        }
    }
    if (_screen.controller().selectedSelection().value() == _unit)
        _screen.controller().selectedSelection().setValue(nullptr);
    _force->removeSelection(_unit);
    _screen.rosterChanged();
}

} // namespace kestrine
