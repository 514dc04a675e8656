#pragma once

#include "calculator/mathhammer_pin.h"
#include "calculator/mathhammer_screen_model.h"

#include "dice/weapon_breakdown.h"
#include "foundation/json.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class QBoxLayout;

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

// What the results section shows and calls; actions left empty leave their controls out.
struct MathhammerResultsInputs final
{
    std::vector<Json> targets;
    std::function<std::vector<WeaponBreakdown>(const Json &)> breakdownsFor;
    std::function<std::optional<double>(double, const Json &)> pointsKilledPerPoint;
    bool hasWeapons = false;
    bool canAddTarget = false;
    bool hasHiddenTargets = false;
    std::function<void()> onAddCustomTarget;
    std::function<void()> onAddUnitTarget;
    std::function<void()> onUnhideAll;
    std::function<void()> onResetTargets;
    std::function<void(int, int)> onReorder;
    std::function<void(int)> onEditCustomTarget;
    std::function<void(const Json &)> onHideTarget;
    std::function<void(int)> onDeleteCustomTarget;
    std::function<void(const Json &)> onSimulate;
    std::function<void(const Json &)> onReverseTarget;
    std::function<std::optional<MathhammerPinnedResult>(const Json &)> pinnedResultFor;
    std::shared_ptr<MathhammerPin> pin;
    std::optional<QStringList> firingOrderNames;
    std::function<void()> onFiringOrder;
    std::function<bool(const Json &)> canAddLeader;
    std::function<void(const Json &)> onAddLeader;

    // The view state the page keeps across rebuilds.
    bool wide = false;
    QSet<QString> expanded;
    std::function<void(const QString &orderId, bool expanded)> onExpand;
};

// Which secondary header buttons stay buttons and which go to the "Target options" menu.
struct MathhammerHeaderFit final
{
    bool resetButton = false;
    bool unhideButton = false;
    bool resetInMenu = false;
    bool unhideInMenu = false;
};

// One value line of a card's title: its text width and its badge width (0 without a badge).
struct MathhammerValueLineWidth final
{
    int text = 0;
    int badge = 0;
};

// Expected damage, kills and trade of the attack against every listed target: a table on wide
// layouts, one card per target otherwise. Keeps nothing between builds.
class MathhammerResultsSection final : public QWidget
{
public:
    explicit MathhammerResultsSection(MathhammerResultsInputs inputs, QWidget *parent = nullptr);

    // The trade ratio as a whole percentage, or none.
    [[nodiscard]] static std::optional<QString> tradeText(const std::optional<double> &ratio);
    // Cards below this width show the simulate button and a menu of the other actions.
    static constexpr int kCompactWidth = 520;
    static constexpr int kButtonGap = 8;
    static constexpr int kMenuButtonWidth = 48;

    // The estimated width of a labelled header button, or of the icon-only one.
    [[nodiscard]] static int headerButtonWidth(const QString &label, bool withIcon);
    // Primary buttons plus what fits of Reset and Unhide in the available width; none means absent.
    [[nodiscard]] static MathhammerHeaderFit fitSecondary(int available, const std::vector<int> &primary,
                                                          std::optional<int> reset, std::optional<int> unhide);
    // Whether a card's badges go beside its values rather than under them.
    [[nodiscard]] static bool badgesFitBeside(int available, int left, const std::vector<MathhammerValueLineWidth> &right);
    // One line of text in the calculator's font at the given pixel size.
    [[nodiscard]] static int textWidth(const QString &text, int size, bool bold = false, bool italic = false);

private:
    QWidget *buildHeader();
    QWidget *buildComparisonLine();
    QWidget *buildFiringOrderButton();
    QWidget *buildTable();
    QWidget *buildCards();
    QWidget *buildCard(const Json &target, int index);
    QWidget *buildTableRow(const Json &target, int index);
    // One row or card per target, built by the given member, which a long press drags to reorder.
    void addTargets(QBoxLayout *layout, QWidget *(MathhammerResultsSection::*build)(const Json &, int));
    QWidget *targetShell(const QString &name, const QString &orderId, const QString &style);
    QWidget *expandToggle(const QString &orderId, bool expanded, QWidget *parent);
    QWidget *groupDetails(const Json &target, const std::vector<WeaponBreakdown> &rows);
    QWidget *actions(const Json &target, bool compact, int iconSize);
    QWidget *valueWithBadge(QWidget *value, std::optional<double> pinned, double current, bool percent,
                            Qt::Alignment align);

    MathhammerResultsInputs _inputs;
};

} // namespace kestrine
