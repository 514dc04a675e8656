/*
 * Builds the calculator's averages section: a header of add, reset and unhide buttons, an optional
 * comparison line and firing-order button, then one entry per target, laid out as a table when the
 * inputs are wide and as stacked cards otherwise. Each entry's numbers come from totalsFor, which
 * calls the optional callbacks in MathhammerResultsInputs, and a pinned result adds delta badges
 * beside or under those numbers. Every button forwards to a callback copied out of _inputs while
 * building, so the widgets reflect the inputs as they were at construction. The static fitting
 * helpers fitSecondary and badgesFitBeside decide layout from estimated pixel widths, and the
 * header row and card title area run them again on every resize.
 */
#include "calculator/ui/mathhammer_results_section.h"

#include "calculator/mathhammer_display.h"
#include "calculator/mathhammer_target_list.h"
#include "calculator/ui/calculator_style.h"
#include "calculator/ui/mathhammer_delta_badge.h"
#include "calculator/ui/mathhammer_weapon_breakdown.h"

#include "dice/mathhammer_target.h"
#include "uikit/app_colors.h"
#include "uikit/flow_layout.h"
#include "uikit/long_press_reorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace kestrine {

using calculator_style::css;

namespace {

using calculator_style::styled;
using calculator_style::styledSheet;

// Plain text format makes a target name show exactly as stored, with no rich-text interpretation;
// the style goes in under the QLabel selector through styled.
QLabel *plain(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    styled(label, QStringLiteral("QLabel"), style);
    return label;
}

// The two-string arg call fills %3 and %4 together, so textStyle(13, true) gives a 13px bold,
// non-italic fragment on a transparent background.
QString textStyle(int size, bool bold = false, const QColor &color = AppColors::primaryText(), bool italic = false)
{
    return QStringLiteral("color: %1; font-size: %2px; font-weight: %3; font-style: %4; background: transparent;")
        .arg(css(color))
        .arg(size)
        .arg(bold ? QStringLiteral("bold") : QStringLiteral("normal"), italic ? QStringLiteral("italic") : QStringLiteral("normal"));
}

// Header buttons draw their labels at the size their estimated widths are measured at.
constexpr int kHeaderButtonTextSize = 14;

// Uses kHeaderButtonTextSize so the drawn label matches the size headerButtonWidth measures;
// changing one without the other skews the header fit.
QString headerButtonStyle(const QColor &fill, const QColor &text)
{
    return calculator_style::pillBody(fill, AppColors::yourTurnStratagem(), text, true)
           + QStringLiteral(" font-size: %1px;").arg(kHeaderButtonTextSize);
}

QPushButton *primaryButton(const QString &label, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    styled(button, QStringLiteral("QPushButton"), headerButtonStyle(AppColors::yourTurnStratagem(), QColor(Qt::white)));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPushButton *secondaryButton(const QString &label, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    styled(button, QStringLiteral("QPushButton"),
           headerButtonStyle(AppColors::secondaryCardBackground(), AppColors::primaryText()));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The font size is the given size minus 7, so a size of 20 draws 13px text. The tooltip doubles as
// the accessible name because the visible text may be only a glyph.
QToolButton *iconButton(const QString &glyph, const QString &tooltip, int size, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(glyph);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    styled(button, QStringLiteral("QToolButton"),
           QStringLiteral("color: %1; font-size: %2px; border: 1px solid %3; border-radius: 10px; padding: 2px 8px; "
                          "margin-left: 4px;")
               .arg(css(AppColors::secondaryText()))
               .arg(size - 7)
               .arg(css(AppColors::secondaryCardBorder())));
    return button;
}

// The section's header: the secondary buttons that do not fit its width move to the options menu.
class ResultsHeaderRow final : public QWidget
{
public:
    using QWidget::QWidget;

    // Works from the widths stored in the fields below rather than from live size hints. The reset
    // and unhide pointers stay null when their callback was absent, hence the checks; menuButton
    // is assigned in buildHeader before its first call here, and it stays hidden unless something
    // actually sits in the menu.
    void applyFit()
    {
        const MathhammerHeaderFit fit = MathhammerResultsSection::fitSecondary(width(), primary, reset, unhide);
        if (resetButton)
            resetButton->setVisible(fit.resetButton);
        if (unhideButton)
            unhideButton->setVisible(fit.unhideButton);
        if (resetItem)
            resetItem->setVisible(fit.resetInMenu);
        if (unhideItem)
            unhideItem->setVisible(fit.unhideInMenu);
        menuButton->setVisible(fit.resetInMenu || fit.unhideInMenu);
    }

    // Estimated widths of the add buttons; these always stay in the row and are never moved to the
    // menu.
    std::vector<int> primary;
    // Estimated widths of the reset and unhide buttons, left empty when that button was not
    // created.
    std::optional<int> reset;
    std::optional<int> unhide;
    QPushButton *resetButton = nullptr;
    QPushButton *unhideButton = nullptr;
    QAction *resetItem = nullptr;
    QAction *unhideItem = nullptr;
    QToolButton *menuButton = nullptr;

protected:
    // Refitting on every width change lets the secondary buttons move between the row and the menu
    // as the window is resized.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        applyFit();
    }
};

// A card's title area: with a pinned result its badges go beside the values when they fit its width.
class CardTitleArea final : public QWidget
{
public:
    using QWidget::QWidget;

    // Cards without a pinned result register no badge boxes, so there is nothing to rearrange.
    void applyFit()
    {
        if (badgeBoxes.empty())
            return;
        const bool beside = MathhammerResultsSection::badgesFitBeside(width(), left, right);
        // The decision is also stored as a dynamic property so it can be read from outside the
        // widget.
        setProperty("badgesBeside", beside);
        for (QBoxLayout *box : badgeBoxes) {
            box->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
            // Spacing 6 when side by side matches the 6-pixel gap badgesFitBeside adds for each
            // badge; 1 matches the stacked spacing set in valueWithBadge.
            box->setSpacing(beside ? 6 : 1);
        }
    }

    // Estimated width the left column (name, stats, modifiers) needs, filled in by buildCard.
    int left = 0;
    // Text and badge widths of each value line in the right column, in display order.
    std::vector<MathhammerValueLineWidth> right;
    // The layouts created by valueWithBadge for each pinned value, whose direction applyFit flips.
    std::vector<QBoxLayout *> badgeBoxes;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        applyFit();
    }
};

// Calls back on a short click of the watched widget (not a long press and not a drag), so the
// long press that reorders targets never opens anything.
class TapFilter final : public QObject
{
public:
    // Parenting the filter to the watched widget ties its lifetime to that widget.
    TapFilter(QWidget *watched, std::function<void()> onTap)
        : QObject(watched), _onTap(std::move(onTap))
    {
        watched->installEventFilter(this);
        watched->setCursor(Qt::PointingHandCursor);
    }

protected:
    // A press records the global position and starts the timer. A release counts as a tap only
    // when it stays within the drag distance, comes before the press-and-hold interval and is a
    // left-button release. Invalidating the timer stops a second release from firing again. The
    // callback is queued so it runs after this event has finished dispatching; if it destroys the
    // widget, the filter goes with it and the queued call is dropped. Returning false lets the
    // widget and any reorder handling still see every event.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            _pressedAt = mouse->globalPosition().toPoint();
            _pressed.start();
        } else if (event->type() == QEvent::MouseButtonRelease && _pressed.isValid()) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            const bool still = (mouse->globalPosition().toPoint() - _pressedAt).manhattanLength()
                               <= QApplication::startDragDistance();
            const bool shortPress = _pressed.elapsed() < QGuiApplication::styleHints()->mousePressAndHoldInterval();
            _pressed.invalidate();
            if (still && shortPress && mouse->button() == Qt::LeftButton)
                QTimer::singleShot(0, this, [f = _onTap] { f(); });
        }
        return false;
    }

private:
    std::function<void()> _onTap;
    QElapsedTimer _pressed;
    QPoint _pressedAt;
};

// The following helpers read target fields and fall back when a field is missing or has the wrong
// type.
bool isCustom(const Json &target)
{
    return jsonBool(target, "isCustom");
}

bool isSession(const Json &target)
{
    return jsonBool(target, "isSession");
}

// Defaults to 0 when "customIndex" is missing or not a number.
int customIndexOf(const Json &target)
{
    const auto it = target.find("customIndex");
    return it != target.end() && it->is_number() ? int(jsonToInt64(*it)) : 0;
}

// A target can be reversed only when its "source" field holds an object.
bool canReverse(const Json &target)
{
    const auto it = target.find("source");
    return it != target.end() && it->is_object();
}

QString nameOf(const Json &target)
{
    return jsonString(target, "name");
}

// Defaults to "1" when "number" is missing or not numeric.
QString numberOf(const Json &target)
{
    const auto it = target.find("number");
    return it != target.end() && it->is_number() ? QString::number(jsonToInt64(*it)) : QStringLiteral("1");
}

// Custom targets get a filled pill with white text that neither wraps nor grows vertically; other
// names wrap as ordinary bold text.
QWidget *nameChip(const QString &text, bool custom, int size, QWidget *parent)
{
    QString style = textStyle(size, true, custom ? QColor(Qt::white) : AppColors::primaryText());
    if (custom)
        style += QStringLiteral("background: %1; border-radius: 8px; padding: 1px 8px;").arg(css(AppColors::yourTurnStratagem()));
    QLabel *label = plain(text, style, parent);
    label->setWordWrap(!custom);
    if (custom)
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return label;
}

// Per-target numbers for one entry: the weapon rows, their summed damage and kills, and a trade
// ratio and pinned result that stay empty when their callbacks are absent or return nothing.
struct TargetTotals
{
    std::vector<WeaponBreakdown> rows;
    double damage = 0.0;
    double kills = 0.0;
    std::optional<double> trade;
    std::optional<MathhammerPinnedResult> pinned;
};

// Every input callback is optional; with no breakdownsFor there are no rows and both sums stay 0.
// Rows of 3.5 and 1.25 damage sum to 4.75. The trade callback receives the summed kills, so it
// must run after the loop.
TargetTotals totalsFor(const MathhammerResultsInputs &inputs, const Json &target)
{
    TargetTotals totals;
    if (inputs.breakdownsFor)
        totals.rows = inputs.breakdownsFor(target);
    for (const WeaponBreakdown &row : totals.rows) {
        totals.damage += row.damage;
        totals.kills += row.modelsKilled;
    }
    if (inputs.pointsKilledPerPoint)
        totals.trade = inputs.pointsKilledPerPoint(totals.kills, target);
    if (inputs.pinnedResultFor)
        totals.pinned = inputs.pinnedResultFor(target);
    return totals;
}

} // namespace

// stacked is the right column width when badges sit under values, namely the widest text or badge;
// beside is the widest text plus a 6-pixel gap plus its badge. The left column is assumed able to
// shrink to whatever the stacked layout leaves it. Example: available 400, left 220, one line with
// text 100 and badge 60 gives stacked 100 and beside 166; min(220, 300) + 166 = 386 fits. At
// available 380 the sum is still 386, which does not fit, so the badges stack.
bool MathhammerResultsSection::badgesFitBeside(int available, int left, const std::vector<MathhammerValueLineWidth> &right)
{
    int stacked = 0;
    int beside = 0;
    for (const MathhammerValueLineWidth &line : right) {
        stacked = std::max({stacked, line.text, line.badge});
        beside = std::max(beside, line.text + (line.badge > 0 ? line.badge + 6 : 0));
    }
    return std::min(left, available - stacked) + beside <= available;
}

// A missing or NaN ratio yields no text; 0.456 becomes "46%" because the percentage is rounded to
// no decimals.
std::optional<QString> MathhammerResultsSection::tradeText(const std::optional<double> &ratio)
{
    if (!ratio || std::isnan(*ratio))
        return std::nullopt;
    return QString::number(*ratio * 100, 'f', 0) + QStringLiteral("%");
}

// Children are added top to bottom in display order. The comparison line needs both a
// pinned-result callback and weapons, and the table or cards appear only when there are weapons.
MathhammerResultsSection::MathhammerResultsSection(MathhammerResultsInputs inputs, QWidget *parent)
    : QWidget(parent), _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("resultsSection"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(buildHeader());
    if (_inputs.pinnedResultFor && _inputs.hasWeapons)
        layout->addWidget(buildComparisonLine());
    if (_inputs.onFiringOrder && _inputs.hasWeapons)
        layout->addWidget(buildFiringOrderButton(), 0, Qt::AlignLeft);
    if (!_inputs.hasWeapons)
        layout->addWidget(plain(QStringLiteral("No weapons available for calculation"), textStyle(14), this));
    else
        layout->addWidget(_inputs.wide ? buildTable() : buildCards());
    // The section's style sheet combines the card style with styledSheet() and is set once every
    // child has been built.
    setStyleSheet(calculator_style::card(objectName(), AppColors::cardBackground(), AppColors::cardBorder()) + styledSheet());
}

// Measures with the application font at the given pixel size, weight and style, independent of any
// widget, so it can be used in static fitting code and before layout.
int MathhammerResultsSection::textWidth(const QString &text, int size, bool bold, bool italic)
{
    QFont font = QApplication::font();
    font.setPixelSize(size);
    font.setBold(bold);
    font.setItalic(italic);
    return QFontMetrics(font).horizontalAdvance(text);
}

// Width is the bold label width plus 24 of padding, plus 24 more for an icon, never below 64. An
// empty label, used for the glyph-only unit button, gets 64. A label 50 pixels wide gives 74, or
// 98 with the icon.
int MathhammerResultsSection::headerButtonWidth(const QString &label, bool withIcon)
{
    if (label.isEmpty())
        return 64;
    return std::max(64, textWidth(label, kHeaderButtonTextSize, true) + 24 + (withIcon ? 24 : 0));
}

// Tries three arrangements in order: every button in the row; reset in the row with unhide moved
// to the menu, where the menu button's width takes unhide's place; then both in the menu. rowWidth
// adds kButtonGap between neighbouring widths. The menu button counts only in the second case,
// because it is hidden when everything fits. The last case is returned without checking that the
// add buttons themselves fit.
MathhammerHeaderFit MathhammerResultsSection::fitSecondary(int available, const std::vector<int> &primary,
                                                           std::optional<int> reset, std::optional<int> unhide)
{
    const auto rowWidth = [](const std::vector<int> &widths) {
        int total = 0;
        for (const int width : widths)
            total += width;
        return widths.empty() ? 0 : total + kButtonGap * (int(widths.size()) - 1);
    };
    MathhammerHeaderFit fit;
    std::vector<int> all = primary;
    if (reset)
        all.push_back(*reset);
    if (unhide)
        all.push_back(*unhide);
    if (rowWidth(all) <= available) {
        fit.resetButton = reset.has_value();
        fit.unhideButton = unhide.has_value();
        return fit;
    }
    if (reset) {
        std::vector<int> withMenu = primary;
        withMenu.push_back(*reset);
        if (unhide)
            withMenu.push_back(kMenuButtonWidth);
        if (rowWidth(withMenu) <= available) {
            fit.resetButton = true;
            fit.unhideInMenu = unhide.has_value();
            return fit;
        }
    }
    fit.resetInMenu = reset.has_value();
    fit.unhideInMenu = unhide.has_value();
    return fit;
}

// Reset and unhide are built both as row buttons and as menu actions, and applyFit shows exactly
// one of each pair. Narrow inputs use shorter labels, and each estimated width is measured from
// the label actually shown.
QWidget *MathhammerResultsSection::buildHeader()
{
    auto *header = new ResultsHeaderRow(this);
    auto *flow = new FlowLayout(header, 8);
    flow->addWidget(plain(QStringLiteral("Averages"), textStyle(16, true), header));
    auto *buttons = new QWidget(header);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kButtonGap);
    flow->addWidget(buttons);
    const bool narrow = !_inputs.wide;
    if (_inputs.canAddTarget && _inputs.onAddCustomTarget) {
        const QString label = narrow ? QStringLiteral("Custom") : QStringLiteral("Add Custom Target");
        QPushButton *custom = primaryButton(label, buttons);
        custom->setObjectName(QStringLiteral("addCustomTarget"));
        connect(custom, &QPushButton::clicked, this, [f = _inputs.onAddCustomTarget] { f(); });
        row->addWidget(custom);
        header->primary.push_back(headerButtonWidth(label, false));
    }
    if (_inputs.canAddTarget && _inputs.onAddUnitTarget) {
        QPushButton *unit = primaryButton(narrow ? QStringLiteral("⌕") : QStringLiteral("⌕ Add Unit"), buttons);
        unit->setObjectName(QStringLiteral("addUnitTarget"));
        unit->setToolTip(QStringLiteral("Add a unit as a target"));
        connect(unit, &QPushButton::clicked, this, [f = _inputs.onAddUnitTarget] { f(); });
        row->addWidget(unit);
        // The narrow unit button shows only a glyph, so its width is estimated from an empty
        // label, which gives the 64-pixel minimum.
        header->primary.push_back(headerButtonWidth(narrow ? QString() : QStringLiteral("Add Unit"), true));
    }
    // Parented to the header so the menu and its actions live as long as the row.
    auto *menu = new QMenu(header);
    if (_inputs.onResetTargets) {
        const QString label = QStringLiteral("Reset");
        header->resetButton = secondaryButton(label, buttons);
        header->resetButton->setObjectName(QStringLiteral("resetTargets"));
        connect(header->resetButton, &QPushButton::clicked, this, [f = _inputs.onResetTargets] { f(); });
        row->addWidget(header->resetButton);
        header->reset = headerButtonWidth(label, false);
        header->resetItem = menu->addAction(label);
        header->resetItem->setData(QStringLiteral("reset"));
        connect(header->resetItem, &QAction::triggered, this, [f = _inputs.onResetTargets] { f(); });
    }
    if (_inputs.hasHiddenTargets && _inputs.onUnhideAll) {
        const QString label = narrow ? QStringLiteral("Unhide") : QStringLiteral("Unhide Targets");
        header->unhideButton = secondaryButton(label, buttons);
        header->unhideButton->setObjectName(QStringLiteral("unhideTargets"));
        connect(header->unhideButton, &QPushButton::clicked, this, [f = _inputs.onUnhideAll] { f(); });
        row->addWidget(header->unhideButton);
        header->unhide = headerButtonWidth(label, false);
        header->unhideItem = menu->addAction(QStringLiteral("Unhide targets"));
        header->unhideItem->setData(QStringLiteral("unhide"));
        connect(header->unhideItem, &QAction::triggered, this, [f = _inputs.onUnhideAll] { f(); });
    }
    // The menu button is always created; applyFit hides it unless reset or unhide has moved into
    // the menu.
    header->menuButton = iconButton(QStringLiteral("⋮"), QStringLiteral("Target options"), 20, buttons);
    header->menuButton->setObjectName(QStringLiteral("targetOptions"));
    header->menuButton->setMenu(menu);
    header->menuButton->setPopupMode(QToolButton::InstantPopup);
    row->addWidget(header->menuButton);
    // The first fit uses whatever width the header has now; resizeEvent fits again once the real
    // width is known.
    header->applyFit();
    return header;
}

// Picks the largest count of pinned names, counting down to 2, whose text fits on one line, and
// falls back to 1 otherwise. With four names where comparedVs(4) is too wide and comparedVs(3)
// fits, n is 3. The width floor of 200 guards against the tiny width a widget has before it is
// laid out.
QWidget *MathhammerResultsSection::buildComparisonLine()
{
    QString text = QStringLiteral("Compared vs the pinned loadout");
    if (_inputs.pin) {
        const QStringList &names = _inputs.pin->names();
        int n = 1;
        const QFontMetrics metrics(font());
        const int available = std::max(200, width() - 24);
        for (int candidate = int(names.size()); candidate >= 2; --candidate) {
            if (metrics.horizontalAdvance(_inputs.pin->comparedVs(candidate)) <= available) {
                n = candidate;
                break;
            }
        }
        text = _inputs.pin->comparedVs(n);
    }
    QLabel *line = plain(text, textStyle(12, false, AppColors::secondaryText()), this);
    line->setObjectName(QStringLiteral("comparisonLine"));
    return line;
}

QWidget *MathhammerResultsSection::buildFiringOrderButton()
{
    QString label = QStringLiteral("Firing order");
    // The firing-order names are listed only in wide mode, and only when there is at least one.
    if (_inputs.wide && _inputs.firingOrderNames && !_inputs.firingOrderNames->isEmpty())
        label += QStringLiteral(": ") + _inputs.firingOrderNames->join(QStringLiteral(", "));
    QPushButton *button = secondaryButton(QStringLiteral("☰ ") + label, this);
    button->setObjectName(QStringLiteral("firingOrderButton"));
    button->setMaximumWidth(640);
    connect(button, &QPushButton::clicked, this, [f = _inputs.onFiringOrder] { f(); });
    return button;
}

// Without a pinned value the label is returned unchanged. Otherwise the label is reparented into a
// box above a delta badge, stacked with spacing 1; CardTitleArea::applyFit may later lay that box
// out side by side.
QWidget *MathhammerResultsSection::valueWithBadge(QWidget *value, std::optional<double> pinned, double current,
                                                  bool percent, Qt::Alignment align)
{
    if (!pinned)
        return value;
    auto *box = new QWidget(this);
    auto *layout = new QBoxLayout(QBoxLayout::TopToBottom, box);
    layout->setObjectName(QStringLiteral("badgeBox"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    value->setParent(box);
    layout->addWidget(value, 0, align);
    layout->addWidget(new MathhammerDeltaBadge(current, *pinned, percent, box), 0, align);
    return box;
}

// Per-group kills appear only for composite targets whose rows yield group kills; the loop stops
// at the shorter of the group and kill lists. Returns nullptr when there are no kills to show and
// no leader can be added, and callers then add nothing.
QWidget *MathhammerResultsSection::groupDetails(const Json &target, const std::vector<WeaponBreakdown> &rows)
{
    const std::optional<std::vector<double>> kills =
        MathhammerTarget::isComposite(target) ? MathhammerTarget::groupKillsOf(rows) : std::nullopt;
    const bool leader = _inputs.canAddLeader && _inputs.canAddLeader(target);
    if (!kills && !leader)
        return nullptr;
    auto *box = new QWidget(this);
    auto *flow = new FlowLayout(box, 16);
    if (kills) {
        flow->addWidget(plain(QStringLiteral("Kills:"), textStyle(12, true), box));
        const std::vector<TargetGroup> groups = MathhammerTarget::groupsOf(target);
        for (std::size_t i = 0; i < groups.size() && i < kills->size(); ++i)
            flow->addWidget(plain(groups[i].name + QStringLiteral(" ≈ ") + QString::number((*kills)[i], 'f', 2)
                                      + QStringLiteral(" of ") + QString::number(groups[i].models),
                                  textStyle(12), box));
    }
    if (leader && _inputs.onAddLeader) {
        auto *add = new QPushButton(QStringLiteral("+ Add leader"), box);
        add->setFlat(true);
        connect(add, &QPushButton::clicked, this, [f = _inputs.onAddLeader, target] { f(target); });
        flow->addWidget(add);
    }
    return box;
}

// The leading stretch pushes every action to the right edge.
QWidget *MathhammerResultsSection::actions(const Json &target, bool compact, int iconSize)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    const QString hideLabel = isSession(target) ? QStringLiteral("Remove target") : QStringLiteral("Hide target");
    // Captures target by reference, which holds because the lambda runs only inside this call; the
    // click handler copies target instead. The Simulate button appears even without an onSimulate
    // callback, and then a click does nothing.
    const auto simulate = [this, row, layout, &target, iconSize] {
        QToolButton *button = iconButton(QStringLiteral("Simulate"), QStringLiteral("Monte Carlo Simulation"), iconSize, row);
        button->setObjectName(QStringLiteral("simulateButton"));
        connect(button, &QToolButton::clicked, this, [f = _inputs.onSimulate, target] {
            if (f)
                f(target);
        });
        layout->addWidget(button);
    };
    // Compact rows keep only Simulate visible and gather the other actions into a menu that is
    // created only when at least one action applies, so a target with no extra actions gets no "⋮"
    // button.
    if (compact) {
        simulate();
        QMenu *menu = nullptr;
        const auto ensureMenu = [&menu, row] {
            if (!menu)
                menu = new QMenu(row);
            return menu;
        };
        if (canReverse(target) && _inputs.onReverseTarget)
            connect(ensureMenu()->addAction(QStringLiteral("Reverse: this unit attacks yours")), &QAction::triggered,
                    this, [f = _inputs.onReverseTarget, target] { f(target); });
        if (_inputs.onHideTarget)
            connect(ensureMenu()->addAction(hideLabel), &QAction::triggered, this,
                    [f = _inputs.onHideTarget, target] { f(target); });
        if (isCustom(target) && _inputs.onDeleteCustomTarget)
            connect(ensureMenu()->addAction(QStringLiteral("Delete custom target")), &QAction::triggered, this,
                    [f = _inputs.onDeleteCustomTarget, index = customIndexOf(target)] { f(index); });
        if (menu) {
            QToolButton *more = iconButton(QStringLiteral("⋮"), QStringLiteral("More actions"), iconSize, row);
            more->setMenu(menu);
            more->setPopupMode(QToolButton::InstantPopup);
            layout->addWidget(more);
        }
        return row;
    }
    // Wide rows show their actions in the order Delete, Reverse, Simulate, Hide. Session targets
    // say "Remove" instead of "Hide" but use the same onHideTarget callback.
    if (isCustom(target) && _inputs.onDeleteCustomTarget) {
        QToolButton *remove = iconButton(QStringLiteral("Delete"), QStringLiteral("Delete custom target"), iconSize, row);
        connect(remove, &QToolButton::clicked, this,
                [f = _inputs.onDeleteCustomTarget, index = customIndexOf(target)] { f(index); });
        layout->addWidget(remove);
    }
    if (canReverse(target) && _inputs.onReverseTarget) {
        QToolButton *reverse = iconButton(QStringLiteral("Reverse"), QStringLiteral("Reverse: this unit attacks yours"), iconSize, row);
        connect(reverse, &QToolButton::clicked, this, [f = _inputs.onReverseTarget, target] { f(target); });
        layout->addWidget(reverse);
    }
    simulate();
    if (_inputs.onHideTarget) {
        QToolButton *hide = iconButton(isSession(target) ? QStringLiteral("Remove") : QStringLiteral("Hide"), hideLabel, iconSize, row);
        connect(hide, &QToolButton::clicked, this, [f = _inputs.onHideTarget, target] { f(target); });
        layout->addWidget(hide);
    }
    return row;
}

// The shell carries the target's order id as a dynamic property, the same id expandToggle reports
// back.
QWidget *MathhammerResultsSection::targetShell(const QString &name, const QString &orderId, const QString &style)
{
    auto *shell = new QWidget(this);
    shell->setObjectName(name);
    shell->setProperty("orderId", orderId);
    shell->setAttribute(Qt::WA_StyledBackground, true);
    styled(shell, QStringLiteral("QWidget"), style);
    return shell;
}

// The button does not change its own state. It reports the opposite of the state it was built
// with, and the arrow and label change only when entries are built again from an updated expanded
// set.
QWidget *MathhammerResultsSection::expandToggle(const QString &orderId, bool expanded, QWidget *parent)
{
    auto *toggle = new QToolButton(parent);
    toggle->setObjectName(QStringLiteral("expandButton"));
    toggle->setText(expanded ? QStringLiteral("▾ Weapons") : QStringLiteral("▸ Weapons"));
    toggle->setAutoRaise(true);
    styled(toggle, QStringLiteral("QToolButton"), QStringLiteral("color: %1; border: none;").arg(css(AppColors::secondaryText())));
    connect(toggle, &QToolButton::clicked, this, [f = _inputs.onExpand, orderId, expanded] {
        if (f)
            f(orderId, !expanded);
    });
    return toggle;
}

// build is buildCard or buildTableRow, and the index drives the row striping. Reordering by long
// press is attached only when there is an onReorder callback and at least one entry; it receives
// the items in target order and is parented to the layout's widget.
void MathhammerResultsSection::addTargets(QBoxLayout *layout, QWidget *(MathhammerResultsSection::*build)(const Json &, int))
{
    QList<QWidget *> items;
    for (int i = 0; i < int(_inputs.targets.size()); ++i) {
        items.append((this->*build)(_inputs.targets[std::size_t(i)], i));
        layout->addWidget(items.back());
    }
    if (_inputs.onReorder && !items.isEmpty())
        new LongPressReorder(layout, items, _inputs.onReorder, layout->parentWidget());
}

QWidget *MathhammerResultsSection::buildCards()
{
    auto *list = new QWidget(this);
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    addTargets(layout, &MathhammerResultsSection::buildCard);
    return list;
}

// The title area holds the name, stats and modifiers on the left and the values with optional
// badges on the right; the bottom row holds the expand toggle and the actions.
QWidget *MathhammerResultsSection::buildCard(const Json &target, int index)
{
    const TargetTotals totals = totalsFor(_inputs, target);
    const QString orderId = MathhammerTargetList::orderIdOf(target);
    const bool expanded = _inputs.expanded.contains(orderId);

    QWidget *card = targetShell(QStringLiteral("targetCard"), orderId,
                                QStringLiteral("background: %1; border-radius: 8px;")
                                    .arg(css(calculator_style::stripe(AppColors::secondaryBackground(), index))));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 8, 10, 6);
    layout->setSpacing(4);

    auto *area = new CardTitleArea(card);
    area->setObjectName(QStringLiteral("cardTitle"));
    auto *title = new QHBoxLayout(area);
    title->setContentsMargins(0, 0, 0, 0);
    auto *left = new QVBoxLayout;
    left->setSpacing(2);
    const QString heading = nameOf(target) + QStringLiteral(" (") + numberOf(target) + QStringLiteral(")");
    // Only the one-line chip keeps to its width: an aligned wrapping label would lose its height.
    left->addWidget(nameChip(heading, isCustom(target), 16, card), 0, isCustom(target) ? Qt::AlignLeft : Qt::Alignment());
    using namespace mathhammer_display;
    const QString toughness = QStringLiteral("T: ") + targetStat(target, QStringLiteral("toughness"));
    const std::optional<QString> groups = targetGroupsText(target, QStringLiteral("\n"));
    const QString wounds = QStringLiteral("W: ") + targetStat(target, QStringLiteral("wounds"));
    const QString save = QStringLiteral("Sv: ") + targetStat(target, QStringLiteral("save"));
    const QString invul = QStringLiteral("Inv: ") + targetStat(target, QStringLiteral("invul"));
    // Group targets show toughness and then one line per group; other targets put T, W, Sv and Inv
    // on a single line separated by four spaces.
    const QString stats = groups ? toughness + QStringLiteral("\n") + *groups
                                 : QStringList{toughness, wounds, save, invul}.join(QStringLiteral("    "));
    QLabel *statLine = plain(stats, textStyle(13), card);
    statLine->setWordWrap(true);
    left->addWidget(statLine);
    const QString modifiers = targetModifiersText(target);
    if (!modifiers.isEmpty()) {
        QLabel *mods = plain(modifiers, textStyle(11, false, AppColors::secondaryText(), true), card);
        mods->setWordWrap(true);
        left->addWidget(mods);
    }
    title->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    right->setSpacing(2);
    // Only pinned values produce a badge box, so badgeBoxes stays empty on unpinned cards and
    // their applyFit does nothing.
    const auto addValue = [&](QLabel *value, std::optional<double> pinned, double current, bool percent) {
        QWidget *shown = valueWithBadge(value, pinned, current, percent, Qt::AlignRight);
        if (pinned)
            area->badgeBoxes.push_back(static_cast<QBoxLayout *>(shown->layout()));
        right->addWidget(shown, 0, Qt::AlignRight);
    };
    const QString damageText = QStringLiteral("Damage: ") + QString::number(totals.damage, 'f', 2);
    QLabel *damage = plain(damageText, textStyle(13, true), card);
    damage->setObjectName(QStringLiteral("damageValue"));
    addValue(damage, totals.pinned ? std::optional<double>(totals.pinned->damage) : std::nullopt, totals.damage, false);
    const QString killsText = QStringLiteral("Kills: ") + QString::number(totals.kills, 'f', 2);
    QLabel *kills = plain(killsText, textStyle(13, true), card);
    kills->setObjectName(QStringLiteral("killsValue"));
    addValue(kills, totals.pinned ? std::optional<double>(totals.pinned->kills) : std::nullopt, totals.kills, false);
    const std::optional<QString> trade = tradeText(totals.trade);
    // A pinned trade badge appears only when this target has trade text and a pinned result
    // exists.
    const std::optional<double> pinnedTrade = trade && totals.pinned ? totals.pinned->trade : std::nullopt;
    if (trade) {
        QLabel *tradeLabel = plain(QStringLiteral("Trade Value: ") + *trade, textStyle(11, false, AppColors::secondaryText()), card);
        tradeLabel->setObjectName(QStringLiteral("tradeValue"));
        addValue(tradeLabel, pinnedTrade, *totals.trade, true);
    }
    title->addLayout(right);
    layout->addWidget(area);

    // The width estimates reuse each label's own font size and weight: the heading at 16 bold,
    // plus 16 for the custom chip's horizontal padding, the stat line at 13, modifiers at 11
    // italic, and badges at 11 bold plus 10. The trade line's badge width is 0 when it has no
    // pinned value.
    if (totals.pinned) {
        const auto badgeWidth = [](const QString &label) { return textWidth(label, 11, true) + 10; };
        const QString firstGroupLine = groups ? groups->section(QLatin1Char('\n'), 0, 0) : QString();
        area->left = std::max(textWidth(heading, 16, true) + (isCustom(target) ? 16 : 0),
                              groups ? textWidth(toughness + firstGroupLine, 13) + 12
                                     : textWidth(toughness + wounds + save + invul, 13) + 36);
        if (!modifiers.isEmpty())
            area->left = std::max(area->left, textWidth(modifiers, 11, false, true));
        area->right = {
            {textWidth(damageText, 13, true), badgeWidth(MathhammerDeltaBadge::labelFor(totals.damage, totals.pinned->damage))},
            {textWidth(killsText, 13, true), badgeWidth(MathhammerDeltaBadge::labelFor(totals.kills, totals.pinned->kills))}};
        if (trade)
            area->right.push_back({textWidth(QStringLiteral("Trade Value: ") + *trade, 11),
                                   pinnedTrade ? badgeWidth(MathhammerDeltaBadge::labelFor(*totals.trade, *pinnedTrade, true)) : 0});
        area->applyFit();
    }

    // Tapping the title area of a custom target opens it for editing; TapFilter ignores long
    // presses so reordering never triggers an edit.
    if (isCustom(target) && _inputs.onEditCustomTarget)
        new TapFilter(area, [f = _inputs.onEditCustomTarget, i = customIndexOf(target)] { f(i); });

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(expandToggle(orderId, expanded, card));
    // Compact is chosen from the parent's width against kCompactWidth, and a card with no parent
    // is treated as compact.
    const bool compact = parentWidget() ? parentWidget()->width() < kCompactWidth : true;
    bottom->addWidget(actions(target, compact, 20), 1);
    layout->addLayout(bottom);

    // Group details come before the per-weapon breakdown, and both appear only when the entry is
    // expanded.
    if (expanded) {
        if (QWidget *details = groupDetails(target, totals.rows))
            layout->addWidget(details);
        layout->addWidget(new MathhammerBreakdownList(totals.rows, card));
    }
    return card;
}

// The header and every row are separate grids, so their columns line up only while both use the
// same stretch weights, the same 160-pixel minimum for the tenth column that holds the actions,
// and the same 4-pixel inset, which comes from this grid's margins here and from the row layout in
// buildTableRow.
QWidget *MathhammerResultsSection::buildTable()
{
    auto *table = new QWidget(this);
    table->setObjectName(QStringLiteral("targetTable"));
    table->setAttribute(Qt::WA_StyledBackground, true);
    styled(table, QStringLiteral("QWidget"),
           QStringLiteral("background: %1; border-radius: 8px;").arg(css(AppColors::secondaryCardBackground())));
    auto *layout = new QVBoxLayout(table);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(0);
    auto *header = new QWidget(table);
    auto *grid = new QGridLayout(header);
    grid->setContentsMargins(4, 4, 4, 4);
    const QStringList titles = {QStringLiteral("Number"), QStringLiteral("Target"), QStringLiteral("T"),
                                QStringLiteral("W"), QStringLiteral("Sv"), QStringLiteral("Invul"),
                                QStringLiteral("Damage"), QStringLiteral("Kills"), QStringLiteral("Trade Value")};
    const int weights[] = {8, 20, 8, 8, 8, 8, 12, 12, 12};
    for (int c = 0; c < titles.size(); ++c) {
        QLabel *cell = plain(titles[c], textStyle(14, true), header);
        cell->setAlignment(Qt::AlignCenter);
        grid->addWidget(cell, 0, c);
        grid->setColumnStretch(c, weights[c]);
    }
    grid->setColumnMinimumWidth(9, 4 * 40);
    layout->addWidget(header);
    addTargets(layout, &MathhammerResultsSection::buildTableRow);
    return table;
}

// Columns follow the header order: number, name, the four stats, damage, kills, trade, then
// actions in column 9.
QWidget *MathhammerResultsSection::buildTableRow(const Json &target, int index)
{
    const TargetTotals totals = totalsFor(_inputs, target);
    const QString orderId = MathhammerTargetList::orderIdOf(target);
    const bool expanded = _inputs.expanded.contains(orderId);
    using namespace mathhammer_display;

    QWidget *row = targetShell(QStringLiteral("targetRow"), orderId,
                               QStringLiteral("background: %1;")
                                   .arg(css(calculator_style::stripe(AppColors::secondaryCardBackground(), index))));
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    auto *grid = new QGridLayout;
    const int weights[] = {8, 20, 8, 8, 8, 8, 12, 12, 12};
    for (int c = 0; c < 9; ++c)
        grid->setColumnStretch(c, weights[c]);
    const auto cell = [&](int column, QWidget *widget) { grid->addWidget(widget, 0, column, Qt::AlignCenter); };
    const auto text = [&](const QString &value) {
        QLabel *label = plain(value, textStyle(14), row);
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    cell(0, text(numberOf(target)));
    cell(1, nameChip(nameOf(target), isCustom(target), 14, row));
    cell(2, text(targetStat(target, QStringLiteral("toughness"))));
    cell(3, text(targetStat(target, QStringLiteral("wounds"))));
    cell(4, text(targetStat(target, QStringLiteral("save"))));
    cell(5, text(targetStat(target, QStringLiteral("invul"))));
    QLabel *damage = text(QString::number(totals.damage, 'f', 2));
    damage->setObjectName(QStringLiteral("damageValue"));
    cell(6, valueWithBadge(damage, totals.pinned ? std::optional<double>(totals.pinned->damage) : std::nullopt,
                           totals.damage, false, Qt::AlignHCenter));
    QLabel *kills = text(QString::number(totals.kills, 'f', 2));
    kills->setObjectName(QStringLiteral("killsValue"));
    cell(7, valueWithBadge(kills, totals.pinned ? std::optional<double>(totals.pinned->kills) : std::nullopt,
                           totals.kills, false, Qt::AlignHCenter));
    // A target without a trade value shows "-".
    QLabel *trade = text(tradeText(totals.trade).value_or(QStringLiteral("-")));
    trade->setObjectName(QStringLiteral("tradeValue"));
    const std::optional<double> pinnedTrade =
        totals.trade && totals.pinned ? totals.pinned->trade : std::nullopt;
    // The fallback of 0.0 is never used for a badge, because pinnedTrade is set only when a trade
    // value exists.
    cell(8, valueWithBadge(trade, pinnedTrade, totals.trade.value_or(0.0), true, Qt::AlignHCenter));
    auto *slots = actions(target, false, 18);
    slots->setMinimumWidth(4 * 40);
    grid->addWidget(slots, 0, 9);
    auto *titleArea = new QWidget(row);
    titleArea->setObjectName(QStringLiteral("rowTitle"));
    // The grid keeps zero margins because the row layout already adds the 4-pixel inset that
    // matches the header.
    grid->setContentsMargins(0, 0, 0, 0);
    titleArea->setLayout(grid);
    layout->addWidget(titleArea);
    if (isCustom(target) && _inputs.onEditCustomTarget)
        new TapFilter(titleArea, [f = _inputs.onEditCustomTarget, i = customIndexOf(target)] { f(i); });

    const QString modifiers = targetModifiersText(target);
    if (!modifiers.isEmpty())
        layout->addWidget(plain(modifiers, textStyle(11, false, AppColors::secondaryText(), true), row));
    // The table lists groups on a line under the grid using targetGroupsText's default separator,
    // whereas cards put each group on its own line.
    if (const std::optional<QString> groups = targetGroupsText(target)) {
        QLabel *label = plain(*groups, textStyle(11, false, AppColors::secondaryText()), row);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    layout->addWidget(expandToggle(orderId, expanded, row), 0, Qt::AlignLeft);
    if (expanded) {
        if (QWidget *details = groupDetails(target, totals.rows))
            layout->addWidget(details);
        layout->addWidget(new MathhammerBreakdownTable(totals.rows, row));
    }
    return row;
}

} // namespace kestrine
