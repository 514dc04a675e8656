/*
 * Builds the framed tile for one unit selection in a roster panel. The header is built first: a
 * name button that opens and closes the tile, optional datasheet and calculator icons, the kill
 * icon, points, option lines, and a portrait when the Quorvane look supplies one. The body,
 * holding profile tables, notes and counters, is only built the first time the tile opens. Its
 * open state is stored per selection id in expandedUnits, so a rebuilt tile opens again. Usage
 * buttons report through the panel context and then refresh the tile on a later event-loop turn.
 * Window resizes across the narrow width rebuild the header in another arrangement.
 */
#include "viewer/ui/unit_tile.h"

#include "viewer/ui/qv_roster_look.h"
#include "viewer/ui/viewer_style.h"
#include "viewer/option_lines.h"
#include "viewer/panel_units.h"

#include "app/app_controller.h"
#include "foundation/preference_store.h"
#include "foundation/services.h"
#include "foundation/prefs.h"
#include "rules/validation/cost_service.h"
#include "rules/engine/roster_utils.h"
#include "rules/engine/visible_rules_service.h"
#include "editor/ui/selection_profile_list.h"
#include "gamedata/game_profile.h"
#include "gamedata/keyword_display.h"
#include "uikit/app_colors.h"
#include "uikit/rule_chips.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrine {

using viewer::css;
using viewer::plainLabel;

namespace {

// A window narrower than this uses the stacked header. For example, 349 px is narrow and 350 px is
// wide.
constexpr int kNarrowWindow = 350;

QToolButton *iconButton(const QString &text, const QString &tooltip, const QColor &color, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setFixedSize(28, 28);
    QFont font = button->font();
    font.setPixelSize(18);
    button->setFont(font);
    QPalette palette = button->palette();
    // The icon colour is set through the palette's ButtonText role rather than a style sheet.
    palette.setColor(QPalette::ButtonText, color);
    button->setPalette(palette);
    return button;
}

QWidget *clearLayout(QLayout *layout)
{
    // Items are taken from index 0 until the layout is empty. Their widgets are deleted later
    // rather than at once, though they leave the layout straight away. The function always returns
    // nullptr.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    return nullptr;
}

} // namespace

UnitTile::UnitTile(PanelContext &context, SelectionPtr selection, QWidget *parent)
    : QFrame(parent)
    , _context(context)
    , _selection(std::move(selection))
    , _layout(new QVBoxLayout(this))
{
    setObjectName(u"unitTile_"_s + _selection->id);
    setFrameShape(QFrame::StyledPanel);
    setStyleSheet(QStringLiteral("kestrine--UnitTile { background: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(css(AppColors::secondaryCardBackground()), css(AppColors::secondaryCardBorder())));
    _layout->setContentsMargins(10, 8, 10, 8);
    _layout->setSpacing(4);
    // The first header arrangement depends on the window's width at construction. resizeEvent
    // keeps _narrow current after that.
    _narrow = window() && window()->width() < kNarrowWindow;
    buildHeader();
    // A tile whose id is recorded as open in expandedUnits builds its body at once, so an open
    // unit stays open across panel rebuilds.
    if (_context.data.expandedUnits.value(_selection->id, false))
        buildBody();
}

bool UnitTile::isExpanded() const
{
    // isVisible is false while the tile itself is not shown, even if it is open. That is why
    // refresh also reads expandedUnits.
    return _body && _body->isVisible();
}

void UnitTile::setExpanded(bool expanded)
{
    // The state is recorded before the widgets change. Closing only hides the body, so opening it
    // again reuses it without building it anew.
    _context.data.expandedUnits.insert(_selection->id, expanded);
    if (expanded && !_body)
        buildBody();
    else if (_body)
        _body->setVisible(expanded);
    // Both callbacks are optional and run only when set.
    if (_context.onChanged)
        _context.onChanged();
    if (_context.onTileToggled)
        _context.onTileToggled(_selection);
}

void UnitTile::buildHeader()
{
    _header = new QWidget(this);
    auto *grid = new QGridLayout(_header);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);

    _toggle = new QToolButton(_header);
    _toggle->setObjectName(u"tileHeader"_s);
    _toggle->setText(_selection->name);
    _toggle->setToolTip(_selection->name);
    _toggle->setAutoRaise(true);
    // The name gives way to the icons and the points on a narrow panel.
    _toggle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _toggle->setMinimumWidth(60);
    // The filter catches the button's resize events so the eliding can follow its width. The
    // tooltip keeps the full name.
    _toggle->installEventFilter(this);
    _toggle->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 13px; font-weight: bold; text-align: left; border: none; }")
                               .arg(css(AppColors::primaryText())));
    connect(_toggle, &QToolButton::clicked, this, [this] { setExpanded(!isExpanded()); });

    const bool killed = _context.side().killedIds.contains(_selection->id);
    _kill = iconButton(killed ? u"♥"_s : u"⊘"_s, killed ? u"Bring back"_s : u"Mark destroyed"_s,
                       AppColors::mutedText(), _header);
    _kill->setObjectName(u"killButton"_s);
    connect(_kill, &QToolButton::clicked, this, [this] {
        if (_context.onKillTap)
            _context.onKillTap(_selection);
    });

    auto *actions = new QHBoxLayout;
    actions->setSpacing(2);
    // These are reset because a resize can rebuild the header, and an icon that is not created
    // this time must not point at the previous header's button.
    _reference = nullptr;
    _calculator = nullptr;
    if (_context.onReference) {
        _reference = iconButton(u"ℹ"_s, u"Datasheet"_s, AppColors::mutedText(), _header);
        _reference->setObjectName(u"referenceButton"_s);
        connect(_reference, &QToolButton::clicked, this, [this] { _context.onReference(_selection); });
        actions->addWidget(_reference);
    }
    // The calculator icon appears only when the unit has at least one grouped weapon profile.
    if (_context.onCalculator && !_context.data.grouping.groupedProfilesFor(_selection).weapons.empty()) {
        _calculator = iconButton(u"⚄"_s, u"Damage calculator"_s, AppColors::mutedText(), _header);
        _calculator->setObjectName(u"calculatorButton"_s);
        connect(_calculator, &QToolButton::clicked, this, [this] { _context.onCalculator(_selection); });
        actions->addWidget(_calculator);
    }
    actions->addWidget(_kill);

    // Without a list the points text is empty, and the badge is hidden.
    const QString points = _context.list ? CostService::instance().getSelectionCostText(*_selection, *_context.list) : QString();
    _points = new QLabel(points, _header);
    _points->setObjectName(u"pointsBadge"_s);
    _points->setVisible(!points.isEmpty());
    _points->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 4px; padding: 2px 6px; font-size: 12px; }")
                               .arg(css(AppColors::pointsBackgroundAlt()), css(AppColors::primaryText())));

    _lines = new QWidget(_header);
    _linesLayout = new QVBoxLayout(_lines);
    _linesLayout->setContentsMargins(0, 0, 0, 0);
    _linesLayout->setSpacing(0);
    buildOptionLines();

    // A portrait only where the Quorvane look has art for the system.
    QWidget *portrait = nullptr;
    if (const auto *look = Services::tryFind<QvRosterLook>(); look && _context.list)
        portrait = look->unitPortrait(*_selection, _context.list->gameSystemId, 32);
    // The portrait takes column 0, at least 40 px wide, and moves the other columns one place
    // right through first.
    if (portrait) {
        portrait->setParent(_header);
        grid->addWidget(portrait, 0, 0, Qt::AlignTop);
        grid->setColumnMinimumWidth(0, 40);
    }
    const int first = portrait ? 1 : 0;
    // In narrow mode there are two columns: name over option lines on the left, and points over
    // icons on the right. In wide mode, name, icons and points share row 0, and the option lines
    // span all three columns below.
    if (_narrow) {
        auto *left = new QVBoxLayout;
        left->addWidget(_toggle);
        left->addWidget(_lines);
        auto *right = new QVBoxLayout;
        right->addWidget(_points, 0, Qt::AlignRight);
        right->addLayout(actions);
        right->setAlignment(actions, Qt::AlignRight);
        grid->addLayout(left, 0, first);
        grid->addLayout(right, 0, first + 1, Qt::AlignTop);
    } else {
        grid->addWidget(_toggle, 0, first);
        grid->addLayout(actions, 0, first + 1);
        grid->addWidget(_points, 0, first + 2);
        grid->addWidget(_lines, 1, first, 1, 3);
    }
    // Only the name column stretches, so the icons and points keep their size.
    grid->setColumnStretch(first, 1);
    // Inserting at index 0 keeps the header above an existing body when the header is rebuilt.
    _layout->insertWidget(0, _header);
}

void UnitTile::buildOptionLines()
{
    // The old lines are removed first, so refresh can call this again without duplicating lines.
    clearLayout(_linesLayout);
    AppController *controller = _context.controller;
    const ForceList forces = _context.list ? _context.list->forces() : ForceList();
    const OptionLineInputs inputs{*_selection, *_selection, _context.side().usage,
                                  [controller](const Selection &s) -> qint64 {
                                      // With a controller, costs come from calculateSelectionCost.
                                      // Otherwise CostService gives the points.
                                      return controller ? controller->calculateSelectionCost(s)
                                                        : CostService::instance().calculateSelectionPoints(s);
                                  },
                                  forces};
    for (const OptionLine &line : kestrine::buildOptionLines(inputs)) {
        QLabel *label = plainLabel(line.text, AppColors::secondaryText(), 11, false, _lines);
        label->setObjectName(u"optionLine"_s);
        // Each line's indent becomes its left margin.
        label->setContentsMargins(line.indent, 0, 0, 0);
        _linesLayout->addWidget(label);
    }
    // The block is hidden when there are no lines, so it takes no space in the header.
    _lines->setVisible(_linesLayout->count() > 0);
}

QStringList UnitTile::optionLineTexts() const
{
    QStringList texts;
    // The texts are read back from the labels now in the layout, in the order they are shown.
    for (int i = 0; i < _linesLayout->count(); ++i) {
        if (auto *label = qobject_cast<QLabel *>(_linesLayout->itemAt(i)->widget()))
            texts.append(label->text());
    }
    return texts;
}

void UnitTile::buildBody()
{
    auto *body = new QWidget(this);
    body->setObjectName(u"tileBody"_s);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(8);
    const GroupedProfiles &grouped = _context.data.grouping.groupedProfilesFor(_selection);
    const bool bearers = PreferenceStore::to().get(Prefs::showWeaponBearers);
    // Weapon-bearer labels are only looked up when the showWeaponBearers preference is on.
    // Otherwise the tables get null.
    const QHash<QString, QString> *bearerLabels = bearers ? &_context.data.grouping.weaponBearersFor(_selection) : nullptr;
    const InGameUsageStore &store = _context.side().usage;
    const struct
    {
        const QString &title;
        const ProfileList &profiles;
        // Only the unit profiles card uses the unit's total model count. The weapon and other
        // cards use 1.
        qint64 models;
    } cards[] = {{kUnitProfilesTitle, grouped.unit, RosterUtils::getTotalModelCount(*_selection)},
                 {kWeaponProfilesTitle, grouped.weapons, 1},
                 {kOtherProfilesTitle, grouped.other, 1}};
    for (const auto &card : cards) {
        const std::optional<ProfileTable> table =
            buildProfileTable({card.title, card.profiles, *_selection, grouped, store, card.models, bearerLabels});
        // A card is skipped when no table comes back for its profiles.
        if (table)
            layout->addWidget(profileCard(*table));
    }
    if (QWidget *notes = notesBox())
        layout->addWidget(notes);
    if (QWidget *counters = countersBox())
        layout->addWidget(counters);
    // The previous body is replaced only after the new one is complete, and the new one is added
    // at the end of the tile's layout.
    if (_body)
        _body->deleteLater();
    _body = body;
    _layout->addWidget(body);
}

QWidget *UnitTile::profileCard(const ProfileTable &table)
{
    auto *card = new QFrame;
    card->setObjectName(u"profileCard"_s);
    card->setProperty("title", table.title);
    card->setStyleSheet(QStringLiteral("QFrame#profileCard { background: %1; border-radius: 6px; }")
                            .arg(css(AppColors::secondaryBackground())));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(3);
    layout->addWidget(plainLabel(table.title, AppColors::primaryText(), 14, true, card));
    // A list from a game that is not 40k uses the editor's profile list instead of the cell table
    // below.
    if (_context.list && !GameProfiles::forSystemId(_context.list->gameSystemId).isWh40k()) {
        // Games other than 40k list their profiles with the editor's layout.
        std::vector<std::shared_ptr<Profile>> profiles;
        const Profile *own = nullptr;
        for (const ProfileTableRow &row : table.rows) {
            profiles.push_back(row.profile);
            // The tile's own profile is the first "Unit" profile whose name equals the selection's
            // name. When none matches, own stays null.
            if (!own && row.profile->typeName == u"Unit" && row.profile->name == _selection->name)
                own = row.profile.get();
        }
        ProfileKeywordAction onKeyword;
        if (_context.onKeyword)
            onKeyword = [this](const QString &keyword) { _context.onKeyword(_selection, keyword); };
        layout->addWidget(buildSelectionProfileList(profiles, own, onKeyword));
        addOtherProfilesFooter(table, *card, *layout);
        return card;
    }
    const auto cellRow = [&](const std::vector<QStringList> &cells, bool bold) {
        auto *row = new QWidget(card);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // Column widths act as stretch factors times ten, with a missing width counting as
            // 0.8. For example, 1.5 gives 15, 0.8 gives 8, and 0.75 is truncated to 7.
            const double weight = i < table.columnWidths.size() ? table.columnWidths[i] : 0.8;
            h->addWidget(plainLabel(cells[i].join(u'\n'), AppColors::primaryText(), 13, bold, row), int(weight * 10));
        }
        return row;
    };
    if (table.showHeader) {
        std::vector<QStringList> header;
        for (const QString &column : table.columns)
            header.push_back({column});
        layout->addWidget(cellRow(header, true));
    }
    for (const ProfileTableRow &row : table.rows) {
        // The divider goes above the row that carries the flag, drawn as a 2 px line at 40% of the
        // text colour.
        if (row.meleeDivider) {
            auto *divider = new QFrame(card);
            divider->setFixedHeight(2);
            QColor ink = AppColors::primaryText();
            ink.setAlphaF(0.4);
            divider->setStyleSheet(QStringLiteral("background: %1;").arg(css(ink)));
            layout->addWidget(divider);
        }
        if (row.heading)
            layout->addWidget(plainLabel(*row.heading, AppColors::primaryText(), 16, true, card));
        auto *holder = new QWidget(card);
        holder->setObjectName(u"profileRow"_s);
        if (row.striped) {
            QColor stripe = AppColors::primaryText();
            stripe.setAlphaF(0.04);
            // A plain QWidget only paints a style-sheet background when WA_StyledBackground is
            // set.
            holder->setAttribute(Qt::WA_StyledBackground);
            holder->setStyleSheet(QStringLiteral("QWidget#profileRow { background: %1; }").arg(css(stripe)));
        }
        auto *rowLayout = new QVBoxLayout(holder);
        rowLayout->setContentsMargins(2, 2, 2, 2);
        rowLayout->setSpacing(2);
        auto *nameLine = new QHBoxLayout;
        QLabel *name = plainLabel(row.nameLine, AppColors::primaryText(), 13, true, holder);
        name->setObjectName(u"profileName"_s);
        nameLine->addWidget(name, 1);
        // The spend and give-back buttons appear independently, each only when the row's usage
        // allows it.
        if (row.usage.kind != UsageKind::None) {
            const auto addButton = [&](bool spend) {
                QToolButton *button = iconButton(spend ? u"−"_s : u"+"_s, spend ? u"Mark one use"_s : u"Give one use back"_s,
                                                 spend ? QColor(u"#E53935"_s) : AppColors::mutedText(), holder);
                button->setObjectName(spend ? u"spendButton"_s : u"giveBackButton"_s);
                // The usage and profile name are copied because the table row does not outlive
                // this call. A click without a usage key or an onUsage callback does nothing.
                const RowUsage usage = row.usage;
                const QString profileName = row.profile->name;
                connect(button, &QToolButton::clicked, this, [this, usage, profileName, spend] {
                    if (!usage.key || !_context.onUsage)
                        return;
                    _context.onUsage(usage.kind, *usage.key, usage.limit, profileName, spend);
                    // The refresh is deferred, because it rebuilds the body that holds the clicked
                    // button.
                    scheduleRefresh();
                });
                nameLine->addWidget(button);
            };
            if (row.usage.canSpend())
                addButton(true);
            if (row.usage.canGiveBack())
                addButton(false);
        }
        rowLayout->addLayout(nameLine);
        if (!row.cells.empty())
            rowLayout->addWidget(cellRow(row.cells, false));
        if (row.keywords) {
            QList<KeywordLabel> keywords;
            for (const QString &keyword : KeywordDisplay::split(*row.keywords))
                keywords.append({keyword, keyword});
            // Without a controller, the chips get an empty shared rule list.
            const SharedList<Rule> shared = _context.controller ? _context.controller->sharedRules : SharedList<Rule>();
            if (QWidget *chips = RuleChips::buildKeywordChips(holder, keywords, _selection, row.profile, shared,
                                                              &KeywordDisplay::describe))
                rowLayout->addWidget(chips);
        }
        layout->addWidget(holder);
    }
    addOtherProfilesFooter(table, *card, *layout);
    return card;
}

void UnitTile::addOtherProfilesFooter(const ProfileTable &table, QWidget &card, QVBoxLayout &layout)
{
    // Only the "other profiles" card gets the rules row and the keyword chips.
    if (table.title == kOtherProfilesTitle) {
        if (QWidget *rules = rulesRow(card))
            layout.addWidget(rules);
        SelectionList members = _context.data.grouping.membersOf(_selection);
        // A unit with no group members uses its own keywords alone.
        if (members.empty())
            members.push_back(_selection);
        const GroupedKeywords grouped = KeywordDisplay::group(members);
        QList<std::pair<QString, QStringList>> groups;
        for (const KeywordGroup &group : grouped.groups)
            groups.append({group.label, group.keywords});
        std::function<void(const QString &)> onTap;
        if (_context.onKeyword)
            onTap = [this](const QString &keyword) { _context.onKeyword(_selection, keyword); };
        if (QWidget *chips = RuleChips::buildGroupedKeywordChips(&card, grouped.shared, groups, onTap))
            layout.addWidget(chips);
    }
}

QWidget *UnitTile::rulesRow(QWidget &card) const
{
    // Without a controller, or without a shared entry for the selection, the card shows no rules
    // row.
    if (!_context.controller)
        return nullptr;
    AppController &controller = *_context.controller;
    const Shared<SelectionEntry> entry = controller.getSharedEntryForSelection(*_selection);
    if (!entry)
        return nullptr;
    const Selection *unit = _selection.get();
    // Hidden rules are tested against this unit, so the same rule can be shown for one unit and
    // hidden for another.
    const VisibleRulesService::HiddenTest isHidden = [&controller, unit](const Subject &subject) {
        return controller.isEntryHidden(subject, unit);
    };
    QList<RuleText> chips;
    for (const auto &rule : VisibleRulesService::visibleRulesFor(isHidden, *_selection, *entry, controller.sharedRules))
        chips.append(RuleText{rule->name, rule->description()});
    return RuleChips::buildRules(&card, chips);
}

QWidget *UnitTile::notesBox()
{
    // The box is left out when notes are absent or empty.
    if (!_selection->notes || _selection->notes->isEmpty())
        return nullptr;
    auto *box = new QFrame;
    box->setObjectName(u"notesBox"_s);
    box->setStyleSheet(QStringLiteral("QFrame#notesBox { background: %1; border-radius: 6px; }").arg(css(AppColors::secondaryBackground())));
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(plainLabel(u"Notes"_s, AppColors::primaryText(), 14, true, box));
    layout->addWidget(plainLabel(*_selection->notes, AppColors::primaryText(), 13, false, box));
    return box;
}

QWidget *UnitTile::countersBox()
{
    if (!_context.list)
        return nullptr;
    // The box is left out when there is no list or there are no counter rows.
    std::vector<CounterRow> rows = counterRows(_selection, *_context.list, _context.data.grouping);
    if (rows.empty())
        return nullptr;
    auto *box = new QFrame;
    box->setObjectName(u"countersBox"_s);
    box->setStyleSheet(QStringLiteral("QFrame#countersBox { background: %1; border-radius: 6px; }").arg(css(AppColors::secondaryBackground())));
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(plainLabel(u"Counters"_s, AppColors::primaryText(), 14, true, box));
    // A name containing " + " is treated as combined, and each row that has a unit name shows
    // "From: <unit>".
    const bool combined = _selection->name.contains(u" + "_s);
    for (const CounterRow &row : rows) {
        auto *line = new QFrame(box);
        line->setObjectName(u"counterRow"_s);
        line->setProperty("counterKey", row.key);
        line->setStyleSheet(QStringLiteral("QFrame#counterRow { background: %1; border: 1px solid %2; border-radius: 4px; }")
                                .arg(css(AppColors::secondaryCardBackground()), css(AppColors::secondaryCardBorder())));
        auto *h = new QHBoxLayout(line);
        auto *names = new QVBoxLayout;
        names->addWidget(plainLabel(row.counterName, AppColors::primaryText(), 13, true, line));
        if (combined && row.unitName)
            names->addWidget(plainLabel(u"From: "_s + *row.unitName, AppColors::mutedText(), 12, false, line));
        h->addLayout(names, 1);
        QToolButton *minus = iconButton(u"−"_s, u"Decrease"_s, AppColors::primaryText(), line);
        minus->setObjectName(u"counterMinus"_s);
        QLabel *value = plainLabel(QString::number(row.value()), AppColors::primaryText(), 13, true, line);
        value->setObjectName(u"counterValue"_s);
        value->setWordWrap(false);
        QToolButton *plus = iconButton(u"+"_s, u"Increase"_s, AppColors::primaryText(), line);
        plus->setObjectName(u"counterPlus"_s);
        h->addWidget(minus);
        h->addWidget(value);
        h->addWidget(plus);
        // A counter change updates only its value label, without rebuilding the tile, and then
        // tells the context if it listens.
        const auto change = [this, row, value](bool up) {
            up ? row.increment() : row.decrement();
            value->setText(QString::number(row.value()));
            if (_context.onCounterChanged)
                _context.onCounterChanged();
        };
        connect(minus, &QToolButton::clicked, this, [change] { change(false); });
        connect(plus, &QToolButton::clicked, this, [change] { change(true); });
        layout->addWidget(line);
    }
    return box;
}

void UnitTile::refresh()
{
    buildOptionLines();
    if (_body) {
        // The body stays open if it is visible or recorded as open. The second check covers a tile
        // that is open but not on screen yet.
        const bool open = _body->isVisible() || _context.data.expandedUnits.value(_selection->id, false);
        buildBody();
        _body->setVisible(open);
    }
}

void UnitTile::scheduleRefresh()
{
    // Clicks within one event-loop turn share a single queued refresh.
    if (_refreshQueued)
        return;
    _refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        _refreshQueued = false;
        // Focus is remembered by object name because refresh replaces the widgets. findChild
        // returns the first match, so a name shared by several rows puts focus on the first of
        // them.
        QWidget *focused = focusWidget();
        const QString focusName = focused ? focused->objectName() : QString();
        refresh();
        if (!focusName.isEmpty()) {
            if (auto *again = findChild<QWidget *>(focusName))
                again->setFocus();
        }
    });
}

bool UnitTile::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _toggle && event->type() == QEvent::Resize) {
        // The name is elided to the button's width less 12 px, never below 0. For example, a 100
        // px button leaves 88 px for the text.
        const int room = std::max(0, _toggle->width() - 12);
        _toggle->setText(_toggle->fontMetrics().elidedText(_selection->name, Qt::ElideRight, room));
    }
    return QFrame::eventFilter(watched, event);
}

void UnitTile::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    const bool narrow = window() && window()->width() < kNarrowWindow;
    // The header is only rebuilt when the window crosses kNarrowWindow, not on every resize.
    if (narrow == _narrow)
        return;
    _narrow = narrow;
    // The rebuild waits for the event loop. The old header is removed from the layout before
    // buildHeader inserts the new one at index 0, and buildHeader also rebuilds the option lines.
    QTimer::singleShot(0, this, [this] {
        _header->deleteLater();
        _layout->removeWidget(_header);
        buildHeader();
    });
}

} // namespace kestrine
