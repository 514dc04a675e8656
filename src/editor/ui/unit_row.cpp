/*
 * Builds the card for one unit of a roster: its name, an optional hobby chip, a points badge, the
 * option and attachment lines, a deployment chip for Crusade lists, and a menu button. The helpers
 * in the anonymous namespace each build one part, and the constructor puts them together and wires
 * tap, swipe-remove and swipe-copy to open, askRemove and duplicate. Edits change the shared force
 * and selection objects in place and then call row_edits::unitEdited. The menu is rebuilt from the
 * current army list each time it opens. Its actions hold the screen and unit directly and the row
 * only through a QPointer.
 */
#include "editor/ui/unit_row.h"

#include "editor/ui/edit_roster_dialogs.h"
#include "editor/ui/edit_roster_screen.h"
#include "editor/ui/row_edits.h"
#include "editor/ui/unit_actions.h"
#include "editor/ui/unit_hobby.h"

#include "app/app_controller.h"
#include "calculator/mathhammer_launcher.h"
#include "foundation/services.h"
#include "gamedata/game_profile.h"
#include "rules/validation/cost_service.h"
#include "rules/attachments/leader_association_service.h"
#include "rules/engine/roster_utils.h"
#include "uikit/app_colors.h"
#include "uikit/datasheet_follow.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

QString css(const QColor &color)
{
    // HexArgb gives "#AARRGGBB", so alpha survives when the colour is written into a style sheet.
    return color.name(QColor::HexArgb);
}

QString attachedName(const ArmyList &list, const QString &id)
{
    // Searches only the top-level selections of every force. The first id match wins.
    for (const auto &force : list.forces()) {
        for (const auto &unit : force->selections) {
            if (unit->id == id)
                return unit->name;
        }
    }
    // No match gives an empty name, which optionLines shows as "Unknown Unit".
    return {};
}

bool isUnitOrModel(const Selection &unit)
{
    // Only these two types get the deployment chip and the damage-calculator menu entry.
    return unit.type == u"unit" || unit.type == u"model";
}

// Two halves in the colours of the unit's hobby stages, with a brush mark.
class HobbyChip final : public QAbstractButton
{
public:
    HobbyChip(HobbyChipColors colors, QWidget *parent)
        : QAbstractButton(parent)
        , _colors(colors)
    {
        setObjectName(QStringLiteral("hobbyChip"));
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Hobby status"));
        setFixedSize(30, 18);
        // The two colours are also exposed as dynamic properties, readable through
        // QObject::property.
        setProperty("leftColor", colors.left);
        setProperty("rightColor", colors.right);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1px border on pixel centres, so it is not cut at the
        // widget edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        // A radius of 9 is half the fixed 18px height, so both ends are fully round.
        shape.addRoundedRect(box, 9, 9);
        painter.save();
        // The clip gives the two filled halves the pill shape. Restoring the painter drops the
        // clip before the border is drawn.
        painter.setClipPath(shape);
        painter.fillRect(QRectF(box.left(), box.top(), box.width() / 2, box.height()), _colors.left);
        // The right half starts at the centre x, so the two fills meet exactly in the middle.
        painter.fillRect(QRectF(box.center().x(), box.top(), box.width() / 2, box.height()), _colors.right);
        painter.restore();
        QColor border = AppColors::primaryText();
        border.setAlphaF(0.25);
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
        // A brush: a slanted handle and a rounded tip.
        painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = box.center();
        painter.drawLine(c + QPointF(3.5, -4.5), c + QPointF(-0.5, 0.5));
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(c + QPointF(-2, 2.2), 2.4, 2.0);
    }

private:
    HobbyChipColors _colors;
};

// Returns null when the screen hides hobby status, when no HobbyCollectionService is registered,
// or when the selection is not trackable. The constructor then leaves the first line without a
// chip.
QWidget *buildHobbyChip(EditRosterScreen &screen, const Selection &unit, const ArmyList &list, QWidget *parent)
{
    HobbyCollectionService *hobby = Services::tryFind<HobbyCollectionService>();
    if (!screen.showHobby() || !hobby || !hobbySelectionIsTrackable(unit))
        return nullptr;
    // Stage totals come from this unit's allocation in the list. They are coloured against the
    // active stages and the model total of the unit's model groups.
    const auto totals = hobbyStageTotals(hobby->allocationFor(unit, list));
    return new HobbyChip(hobbyChipColors(hobby->activeStages(), totals, hobbyTotalModels(hobby->modelGroupsFor(unit))),
                         parent);
}

QToolButton *buildDeployChip(const Selection &unit, QWidget *parent)
{
    auto *chip = new QToolButton(parent);
    chip->setObjectName(QStringLiteral("deployChip"));
    chip->setCursor(Qt::PointingHandCursor);
    const bool deployed = unit.isDeployed();
    // Deployed uses the stratagem colour with primary text. Undeployed uses the alternate points
    // background with dark text.
    chip->setText(deployed ? QStringLiteral("Deployed") : QStringLiteral("Undeployed"));
    chip->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: none; border-radius: 9px;"
                                       " padding: 1px 8px; font-size: 11px; }")
                            .arg(css(deployed ? AppColors::eitherPlayerStratagem() : AppColors::pointsBackgroundAlt()),
                                 css(deployed ? AppColors::primaryText() : AppColors::darkText())));
    return chip;
}

// The option lines under the unit's name; the trailing view sits at the end of the first line,
// or alone on a right-aligned line when there are no options.
QWidget *buildSubSelections(const QStringList &lines, QWidget *trailing, QWidget *parent)
{
    // Nothing to show gives null, so the caller adds no block.
    if (lines.isEmpty() && !trailing)
        return nullptr;
    auto *block = new QWidget(parent);
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    // With no option lines, a stretch pushes the trailing widget to the right edge.
    if (lines.isEmpty()) {
        auto *line = new QHBoxLayout;
        line->addStretch(1);
        line->addWidget(trailing);
        layout->addLayout(line);
        return block;
    }
    const QString style = QStringLiteral("color: %1; font-size: 12px;").arg(css(AppColors::secondaryText()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        auto *label = new QLabel(lines[i], block);
        label->setObjectName(QStringLiteral("unitOptionLine"));
        label->setStyleSheet(style);
        label->setWordWrap(true);
        // The trailing widget is aligned to the top so it stays beside the first line when that
        // label wraps.
        if (i == 0 && trailing) {
            auto *first = new QHBoxLayout;
            first->addWidget(label, 1);
            first->addWidget(trailing, 0, Qt::AlignTop);
            layout->addLayout(first);
        } else {
            layout->addWidget(label);
        }
    }
    return block;
}

} // namespace

// Scans only profiles whose type name contains "abilities" (any case) and reads their
// "description" characteristic. The result is true when one lowercased description contains both
// "declare battle formations" and "join". A null profile list gives false.
bool UnitRow::hasBattleFormationAbility(const Selection &unit)
{
    if (!unit.profiles)
        return false;
    for (const auto &profile : *unit.profiles) {
        if (!profile->typeName.contains(u"abilities", Qt::CaseInsensitive))
            continue;
        for (const Characteristic &characteristic : profile->characteristics) {
            if (characteristic.name.compare(u"description", Qt::CaseInsensitive) != 0)
                continue;
            const QString text = characteristic.value.toLower();
            if (text.contains(u"declare battle formations") && text.contains(u"join"))
                return true;
        }
    }
    return false;
}

// Cheap checks come first: a profile named "Leader", a battle-formation ability, or a support
// ability or keyword. The rules host is asked for attach associations only when none of these
// apply.
bool UnitRow::canLeadOrJoin(const Selection &unit)
{
    if (unit.profiles) {
        for (const auto &profile : *unit.profiles) {
            if (profile->name == u"Leader")
                return true;
        }
    }
    if (hasBattleFormationAbility(unit) || hasSupportAbilityOrKeyword(unit))
        return true;
    RulesHost &host = rulesHost();
    // A missing entry, an entry with an empty id, or any std::exception becomes null. A failed
    // lookup then counts as "cannot attach" instead of propagating out of the menu build.
    const auto entryOf = [&host](const Selection &selection) -> Shared<SelectionEntry> {
        try {
            const auto entry = host.getSharedEntryForSelection(selection);
            return entry && !entry->id.isEmpty() ? entry : nullptr;
        } catch (const std::exception &) {
            return nullptr;
        }
    };
    const auto entry = entryOf(unit);
    // The unit's entry may be null here. The same lookup is handed on so the service can resolve
    // other selections' entries.
    return !LeaderAssociationService::attachAssociations(unit, entry.get(), entryOf).empty();
}

QStringList UnitRow::optionLines(AppController &controller, Selection &unit, const ArmyList &list)
{
    QStringList lines;
    // This returns early, so a unit with no sub-selections also gets no "Attached" lines.
    if (!unit.selections || unit.selections->empty())
        return lines;
    // buildSubBullets receives a predicate that is true for options whose calculated cost is above
    // zero.
    const auto bullets = RosterUtils::buildSubBullets(unit, [&controller](const Selection &option) {
        return controller.calculateSelectionCost(option) > 0;
    });
    for (const SubBullet &bullet : bullets) {
        // Example: a nested bullet with count 3 that is an enhancement reads "    • 3x E: Name". A
        // count of 1 gets no "1x" prefix.
        QString line = bullet.nested ? QStringLiteral("    • ") : QStringLiteral("• ");
        if (bullet.count >= 2)
            line += QStringLiteral("%1x ").arg(bullet.count);
        if (bullet.enhancement)
            line += QStringLiteral("E: ");
        lines << line + bullet.selection->name;
    }
    // The unit's own attachment: the id is resolved to a name across all forces.
    if (unit.attached && !unit.attached->isEmpty()) {
        const QString name = attachedName(list, *unit.attached);
        lines << QStringLiteral("• Attached to: ") + (name.isEmpty() ? QStringLiteral("Unknown Unit") : name);
    }
    // The reverse direction: every top-level selection in any force whose attached id is this
    // unit's id. These are sorted by name and joined into one line, e.g. "• Attached: Captain,
    // Lieutenant".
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
    : SwipeRow(parent)
    , _screen(screen)
    , _force(std::move(force))
    , _unit(std::move(unit))
{
    setObjectName(QStringLiteral("unitRow"));
    // surface() is the SwipeRow frame that holds the content; the card style and layout go on it.
    QFrame *card = surface();
    card->setObjectName(QStringLiteral("unitRowCard"));
    // The rowFocus dynamic property selects the focused border, drawn in the primary text colour.
    card->setStyleSheet(QStringLiteral("#unitRowCard { background: %1; border: 1px solid %2; border-radius: 6px; }"
                                       " #unitRowCard[rowFocus=\"true\"] { border: 1px solid %3; }")
                            .arg(css(AppColors::secondaryCardBackground()), css(AppColors::secondaryCardBorder()),
                                 css(AppColors::primaryText())));
    auto *layout = new QHBoxLayout(card);
    layout->setContentsMargins(10, 6, 4, 6);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *firstLine = new QHBoxLayout;
    firstLine->setSpacing(6);
    _title = new QLabel(titleText(), card);
    _title->setObjectName(QStringLiteral("unitTitle"));
    _title->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; font-weight: bold;").arg(css(AppColors::primaryText())));
    _title->setWordWrap(true);
    firstLine->addWidget(_title, 1);
    // The list may be null. The row then shows no hobby chip, no deployment chip and no option
    // lines, and pointsText is empty.
    const ArmyListPtr list = _screen.controller().armyList().value();
    if (list) {
        _hobbyChip = buildHobbyChip(_screen, *_unit, *list, card);
        if (_hobbyChip) {
            firstLine->addWidget(_hobbyChip, 0, Qt::AlignVCenter);
            // The cast is needed because the field is typed QWidget, while buildHobbyChip creates
            // a QAbstractButton.
            connect(static_cast<QAbstractButton *>(_hobbyChip), &QAbstractButton::clicked, this,
                    [this] { unit_actions::startHobbyStatus(_screen, _unit); });
        }
    }
    _points = new QLabel(pointsText(), card);
    _points->setObjectName(QStringLiteral("unitPoints"));
    _points->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 4px; padding: 1px 6px; font-size: 12px;")
                               .arg(css(AppColors::pointsBackgroundAlt()), css(AppColors::darkText())));
    // The points badge is hidden when there is no cost text, for example when no list is loaded.
    _points->setVisible(!_points->text().isEmpty());
    firstLine->addWidget(_points, 0, Qt::AlignVCenter);
    texts->addLayout(firstLine);
    if (list) {
        // The deployment chip is created before the option lines because it is passed to them as
        // the trailing widget.
        if (isUnitOrModel(*_unit) && CostService::instance().isCrusadeForce(*list)) {
            _deployChip = buildDeployChip(*_unit, card);
            connect(_deployChip, &QToolButton::clicked, this, &UnitRow::toggleDeployed);
        }
        if (QWidget *lines = buildSubSelections(optionLines(_screen.controller(), *_unit, *list), _deployChip, card))
            texts->addWidget(lines);
    }
    layout->addLayout(texts, 1);
    _menu = new QToolButton(card);
    _menu->setObjectName(QStringLiteral("unitMenuButton"));
    _menu->setText(QStringLiteral("⋮"));
    _menu->setToolTip(QStringLiteral("Unit actions"));
    _menu->setAutoRaise(true);
    _menu->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 18px; }").arg(css(AppColors::primaryText())));
    // The menu opens at the button's bottom-left corner, in global coordinates.
    connect(_menu, &QToolButton::clicked, this, [this] { showMenuAt(_menu->mapToGlobal(QPoint(0, _menu->height()))); });
    layout->addWidget(_menu, 0, Qt::AlignTop);

    setTapAction([this] { open(); });
    setRemoveAction([this] { askRemove(); });
    setCopyAction([this] { duplicate(); });
    // The subscription keeps copy swiping in step with the setting. The next line applies the
    // current value right away.
    _swipeToCopy = _screen.controller().swipeToCopyEnabled().subscribe(this, [this](bool on) { setCopySwipeAllowed(on); });
    setCopySwipeAllowed(_screen.controller().swipeToCopyEnabled().value());
}

QString UnitRow::titleText() const
{
    return _unit->name;
}

QString UnitRow::pointsText() const
{
    const ArmyListPtr list = _screen.controller().armyList().value();
    return list ? CostService::instance().getSelectionCostText(*_unit, *list, true) : QString();
}

QMenu *UnitRow::buildMenu(QWidget *parent)
{
    // The list is read once, so every entry reflects the roster as it stands when the menu opens.
    auto *menu = new QMenu(parent);
    styleEditorMenu(*menu);
    const ArmyListPtr list = _screen.controller().armyList().value();
    // Each action stores its key as data. The connection uses the menu as its context, so it is
    // cut when the menu is deleted.
    const auto add = [menu](const QString &key, const QString &label, auto slot) {
        QAction *action = menu->addAction(label);
        action->setData(key);
        QObject::connect(action, &QAction::triggered, menu, slot);
    };
    // Actions that call into the row check this QPointer and do nothing once the row is gone. The
    // other actions hold only the screen and unit pointers.
    QPointer<UnitRow> self(this);
    EditRosterScreen *screen = &_screen;
    const SelectionPtr unit = _unit;
    // Edit also moves an open datasheet to this unit.
    add(QStringLiteral("edit"), QStringLiteral("Edit"), [screen, unit] {
        screen->openEditor(unit);
        if (screen->datasheet().isOpen())
            screen->followDatasheet(unit, false);
    });
    add(QStringLiteral("duplicate"), QStringLiteral("Duplicate"), [self] { if (self) self->duplicate(); });
    add(QStringLiteral("rename"), QStringLiteral("Rename"), [screen, unit] { unit_actions::showRenameDialog(*screen, unit); });
    add(QStringLiteral("notes"), QStringLiteral("Notes"), [screen, unit] { unit_actions::showNotesDialog(*screen, unit); });
    add(QStringLiteral("counters"), QStringLiteral("Counters"), [screen, unit] { unit_actions::showCountersDialog(*screen, unit); });
    if (list) {
        // The label depends on the game profile: "Damage calculator" for the qvCalculator kind,
        // otherwise "Mathhammer".
        const GameProfile profile = GameProfiles::forSystemId(list->gameSystemId);
        if (MathhammerLauncher::isAvailableFor(list->gameSystemId) && isUnitOrModel(*_unit)) {
            const QString label = profile.damageCalcKind == DamageCalcKind::qvCalculator ? QStringLiteral("Damage calculator")
                                                                                          : QStringLiteral("Mathhammer");
            add(QStringLiteral("mathhammer"), label, [screen, unit] { unit_actions::openDamageCalculator(*screen, unit); });
        }
    }
    if (hobbySelectionIsTrackable(*_unit))
        add(QStringLiteral("hobby"), QStringLiteral("Hobby status"), [screen, unit] { unit_actions::startHobbyStatus(*screen, unit); });
    // Deploy and Undeploy are exclusive: the unit's current state picks which one appears.
    if (list && CostService::instance().isCrusadeForce(*list)) {
        if (_unit->isDeployed())
            add(QStringLiteral("undeploy"), QStringLiteral("Undeploy"), [self] { if (self) self->toggleDeployed(); });
        else
            add(QStringLiteral("deploy"), QStringLiteral("Deploy"), [self] { if (self) self->toggleDeployed(); });
    }
    // An attached unit can always be detached, even when the data no longer lets it lead.
    const bool attached = _unit->attached && !_unit->attached->isEmpty();
    if (attached)
        add(QStringLiteral("detach"), QStringLiteral("Detach"), [screen, unit] { unit_actions::detachUnit(*screen, *unit); });
    else if (list && canLeadOrJoin(*_unit))
        add(QStringLiteral("attach"), QStringLiteral("Attach"), [screen, unit] { showAttachDialog(*screen, unit); });
    add(QStringLiteral("save_default"), QStringLiteral("Save as default config"), [screen, unit] {
        // The coroutine is started with an empty continuation, using the screen as its context
        // object.
        QCoro::connect(unit_actions::saveUnitAsDefault(*screen, unit), screen, [] {});
    });
    add(QStringLiteral("reset_default"), QStringLiteral("Reset default config"), [screen, unit] {
        QCoro::connect(unit_actions::resetUnitDefault(*screen, unit), screen, [] {});
    });
    menu->addSeparator();
    // Remove sits after a separator and deletes without confirmation, unlike the swipe.
    add(QStringLiteral("remove"), QStringLiteral("Remove"), [self] { if (self) self->remove(); });
    return menu;
}

void UnitRow::showMenuAt(const QPoint &globalPos)
{
    QMenu *menu = buildMenu(this);
    // Each popup is a fresh menu parented to the row and deleted when it closes, so menus do not
    // pile up.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void UnitRow::contextMenuEvent(QContextMenuEvent *event)
{
    // A mouse request opens at the cursor. A keyboard request opens at the centre of the row.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                   : mapToGlobal(QPoint(width() / 2, height() / 2));
    showMenuAt(at);
}

void UnitRow::keyPressEvent(QKeyEvent *event)
{
    // The modifiers must be exactly Shift, so Ctrl+Shift+F10 falls through to SwipeRow.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        showMenuAt(mapToGlobal(QPoint(width() / 2, height() / 2)));
        return;
    }
    SwipeRow::keyPressEvent(event);
}

void UnitRow::duplicate()
{
    // The clone is appended at the end of the force's selections, not next to the original.
    _force->selections.push_back(_unit->clone());
    row_edits::unitEdited(_screen);
}

void UnitRow::remove()
{
    // The unit's pane is closed before the selection leaves the force.
    _screen.closeUnitPaneFor(_unit);
    _force->removeSelection(_unit);
    row_edits::unitEdited(_screen);
}

void UnitRow::askRemove()
{
    // The row may be rebuilt while the question is open, so hold what the removal needs.
    const ForcePtr force = _force;
    const SelectionPtr unit = _unit;
    EditRosterScreen &screen = _screen;
    // A cancelled question returns with nothing changed.
    if (!confirmRemoval(this, QStringLiteral("Remove Unit"), unit->name))
        return;
    screen.closeUnitPaneFor(unit);
    force->removeSelection(unit);
    row_edits::unitEdited(screen);
}

void UnitRow::toggleDeployed()
{
    const ArmyListPtr list = _screen.controller().armyList().value();
    // The unit always flips. Linked units follow only in a Crusade force.
    _unit->toggleDeployed();
    if (list && CostService::instance().isCrusadeForce(*list)) {
        const bool deployed = _unit->isDeployed();
        // Units attached to this one take its new state.
        for (const auto &other : _force->selections) {
            if (other->attached == _unit->id)
                other->deployed = deployed;
        }
        // The unit this one is attached to also follows, e.g. deploying a leader deploys its
        // bodyguard. Only the first id match in the same force is changed.
        if (_unit->attached && !_unit->attached->isEmpty()) {
            for (const auto &other : _force->selections) {
                if (other->id == *_unit->attached) {
                    other->deployed = deployed;
                    break;
                }
            }
        }
    }
    row_edits::unitEdited(_screen);
}

} // namespace kestrine

namespace kestrine {

void UnitRow::open()
{
    // Delegates to the screen, which opens the selection editor for this unit.
    _screen.openSelection(_unit);
}

} // namespace kestrine
