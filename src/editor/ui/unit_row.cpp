#include "editor/ui/unit_row.h"

#include "editor/ui/edit_roster_dialogs.h"
#include "editor/ui/edit_roster_screen.h"
#include "editor/ui/unit_actions.h"

#include "app/app_controller.h"
#include "rules/cost_service.h"
#include "rules/leader_association_service.h"
#include "rules/roster_utils.h"
#include "shell/navigation_service.h"
#include "shell/route_names.h"
#include "uikit/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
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

bool canLeadOrJoin(const Selection &unit)
{
    if (unit.profiles) {
        for (const auto &profile : *unit.profiles) {
            if (profile->name == u"Leader")
                return true;
        }
    }
    if (hasSupportAbilityOrKeyword(unit))
        return true;
    RulesHost &host = rulesHost();
    const auto entryOf = [&host](const Selection &selection) -> Shared<SelectionEntry> {
        try {
            const auto entry = host.getSharedEntryForSelection(selection);
            return entry && !entry->id.isEmpty() ? entry : nullptr;
        } catch (const std::exception &) {
            return nullptr;
        }
    };
    const auto entry = entryOf(unit);
    return !LeaderAssociationService::attachAssociations(unit, entry.get(), entryOf).empty();
}

} // namespace

QStringList UnitRow::optionLines(AppController &controller, Selection &unit, const ArmyList &list)
{
    QStringList lines;
    if (!unit.selections || unit.selections->empty())
        return lines;
    const auto bullets = RosterUtils::buildSubBullets(unit, [&controller](const Selection &option) {
        return controller.calculateSelectionCost(option) > 0;
    });
    for (const SubBullet &bullet : bullets) {
        QString line = bullet.nested ? QStringLiteral("    • ") : QStringLiteral("• ");
        if (bullet.count >= 2)
            line += QStringLiteral("%1x ").arg(bullet.count);
        lines << line + bullet.selection->name;
    }
    if (unit.attached && !unit.attached->isEmpty()) {
        const QString name = attachedName(list, *unit.attached);
        lines << QStringLiteral("• Attached to: ") + (name.isEmpty() ? QStringLiteral("Unknown Unit") : name);
    }
    QStringList leaders;
    for (const auto &force : list.forces()) {
        for (const auto &other : force->selections) {
            if (other->attached == unit.id)
                leaders << other->name;
        }
    }
    if (!leaders.isEmpty()) {
        std::sort(leaders.begin(), leaders.end());
        lines << QStringLiteral("• Attached: ") + leaders.join(QStringLiteral(", "));
    }
    return lines;
}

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
    _title->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; font-weight: bold;").arg(AppColors::primaryText().name()));
    _title->setWordWrap(true);
    texts->addWidget(_title);
    const ArmyListPtr list = _screen.controller().armyList().value();
    QStringList details = list ? optionLines(_screen.controller(), *_unit, *list) : QStringList();
    if (_unit->notes && !_unit->notes->isEmpty())
        details << _unit->notes->section(u'\n', 0, 0);
    if (_unit->counters) {
        for (const auto &[name, value] : *_unit->counters)
            details << QStringLiteral("%1: %2").arg(name).arg(value);
    }
    if (!details.isEmpty()) {
        auto *detail = new QLabel(details.join(u'\n'), this);
        detail->setObjectName(QStringLiteral("unitOptionLines"));
        detail->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::secondaryText().name()));
        detail->setWordWrap(true);
        texts->addWidget(detail);
    }
    layout->addLayout(texts, 1);
    _points = new QLabel(pointsText(), this);
    _points->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 4px; padding: 2px 6px;")
                               .arg(AppColors::pointsBackground().name(), AppColors::darkText().name()));
    _points->setVisible(!_points->text().isEmpty() && _points->text() != u"0 pts");
    layout->addWidget(_points, 0, Qt::AlignTop);
    _menu = new QToolButton(this);
    _menu->setText(QStringLiteral("⋮"));
    _menu->setAutoRaise(true);
    _menu->setPopupMode(QToolButton::InstantPopup);
    _menu->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 18px; } QToolButton::menu-indicator { image: none; }")
                             .arg(AppColors::primaryText().name()));
    auto *menu = new QMenu(_menu);
    menu->addAction(QStringLiteral("Edit"), this, &UnitRow::open);
    menu->addAction(QStringLiteral("Duplicate"), this, &UnitRow::duplicate);
    menu->addAction(QStringLiteral("Rename"), this, [this] { unit_actions::showRenameDialog(_screen, _unit); });
    menu->addAction(QStringLiteral("Notes"), this, [this] { unit_actions::showNotesDialog(_screen, _unit); });
    menu->addAction(QStringLiteral("Counters"), this, [this] { unit_actions::showCountersDialog(_screen, _unit); });
    if (list && _unit->attached && !_unit->attached->isEmpty()) {
        menu->addAction(QStringLiteral("Detach"), this, [this] { unit_actions::detachUnit(_screen, *_unit); });
    } else if (list && canLeadOrJoin(*_unit)) {
        menu->addAction(QStringLiteral("Attach"), this, [this] {
            const ArmyListPtr current = _screen.controller().armyList().value();
            if (!current)
                return;
            AttachDialog dialog(*current, attachCandidates(*current, *_unit, _screen.categoryOrder()), this);
            if (dialog.exec() != QDialog::Accepted || dialog.chosenId().isEmpty())
                return;
            _unit->attached = dialog.chosenId();
            _screen.rosterChanged();
        });
    }
    menu->addAction(QStringLiteral("Save as default config"), this, [this] {
        QCoro::connect(unit_actions::saveUnitAsDefault(_screen, _unit), this, [] {});
    });
    menu->addAction(QStringLiteral("Reset default config"), this, [this] {
        QCoro::connect(unit_actions::resetUnitDefault(_screen, _unit), this, [] {});
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Remove"), this, &UnitRow::remove);
    _menu->setMenu(menu);
    layout->addWidget(_menu, 0, Qt::AlignTop);
}

QString UnitRow::titleText() const
{
    return _unit->number > 1 ? QStringLiteral("%1x %2").arg(_unit->number).arg(_unit->name) : _unit->name;
}

QString UnitRow::pointsText() const
{
    const ArmyListPtr list = _screen.controller().armyList().value();
    return list ? CostService::instance().getSelectionCostText(*_unit, *list) : QString();
}

void UnitRow::duplicate()
{
    _force->selections.push_back(_unit->clone());
    _screen.rosterChanged();
}

void UnitRow::remove()
{
    _screen.closeUnitPaneFor(_unit);
    _force->removeSelection(_unit);
    _screen.rosterChanged();
}

} // namespace kestrine

namespace kestrine {

void UnitRow::open()
{
    AppController &controller = _screen.controller();
    controller.selectedSelection().setValue(_unit);
    SelectionUpdateOptions options;
    options.isReload = true;
    options.persist = false;
    controller.updateSelectedSelection(*_unit, options);
    NavigationService::toNamed(routes::editSelection, QVariant::fromValue(controller.armyList().value()));
}

void UnitRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        open();
    QFrame::mouseReleaseEvent(event);
}

void UnitRow::contextMenuEvent(QContextMenuEvent *)
{
    _menu->showMenu();
}

} // namespace kestrine
