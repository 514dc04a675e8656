#pragma once

#include "viewer/ui/panel_context.h"

#include "foundation/rx.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include "rules/reference/reference_mission_records.h"

#include <qcoro/qcorotask.h>

#include <optional>

#include <functional>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace kestrine {

class DatasheetFollow;
class QvRosterLook;
class UnitTile;

// One side of a game in one scrolling column: the clear-opponent button, the list's notes and
// counters, the frozen notice, the rule and stratagem sections, the units by category with the
// attached groups first, and the killed units. Kills rebuild the column after the tapped
// button's event has returned, keeping the scroll position and the focused control.
class RosterPanel final : public QWidget
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<void()> onChanged;
        std::function<bool()> isTrackingActive;
        // Given only to the opponent's panel.
        std::function<void()> onClearOpponent;
        // The viewer's companion "datasheet" tab; null outside the viewer.
        QPointer<DatasheetFollow> datasheetFollow;
        // The user's force disposition in an 11th-edition game; none otherwise.
        std::optional<QString> playerDisposition;
    };

    RosterPanel(ViewerData &data, ArmyListPtr list, bool isOpponent, AppController *controller, Hooks hooks,
                QWidget *parent = nullptr);

    [[nodiscard]] const PanelContext &context() const { return _context; }
    [[nodiscard]] QScrollArea *scrollArea() const { return _scroll; }
    [[nodiscard]] QList<UnitTile *> tiles() const;
    [[nodiscard]] UnitTile *tileFor(const QString &selectionId) const;

    void rebuild();
    void scheduleRebuild();

    // The kill icon of a tile; the choice sheet for a living group.
    void handleKillTap(const SelectionPtr &selection);
    void killUnits(const SelectionList &members);
    void killUnit(const QString &id, const QString &name);
    void reviveUnit(const QString &id);
    // The unit's datasheet: in the "datasheet" tab while it is in view (follow), else its page.
    void navigateToReference(const SelectionPtr &selection, bool follow);
    // Asks on the use sheet, then logs the use in the tracked game.
    void useStratagem(const Stratagem &stratagem);

    // "<name> logged", or "<name> logged, <cost> CP spent".
    [[nodiscard]] static QString stratagemUsedMessage(const QString &name, int cost);

private:
    QWidget *buildContent();
    void addListSections(QVBoxLayout *layout);
    // "Primary Mission" of this side for the two dispositions, once the mission data is read.
    void addPrimaryMission(QVBoxLayout *layout);
    QCoro::Task<> readPrimaryMissions();
    void addReferenceSections(QVBoxLayout *layout);
    void addUnits(QVBoxLayout *layout);
    // Outlines the row of the unit whose datasheet the companion tab follows.
    void markFollowedRow();
    [[nodiscard]] bool isFollowed(const QString &selectionId) const;
    // The dice calculator for the unit, with the side's other units as candidate attackers.
    void openCalculator(const SelectionPtr &selection);
    QWidget *card(const QString &key, const QString &title, const QString &badge, bool openAtFirst,
                  const std::function<void(QVBoxLayout *)> &fill);
    QWidget *forceBody(const Force &force);
    // A unit tile, or for a detachment selection a card of the rules below it (nothing without).
    QWidget *selectionTile(const SelectionPtr &unit, QWidget *parent);
    // The Quorvane look's own tile of a unit; the standard tile when it gives none.
    QWidget *qvTile(const QvRosterLook &look, const SelectionPtr &unit, QWidget *parent);
    template <typename Rule>
    QWidget *rulesSection(const QString &key, const QString &title, const QString &itemPrefix, const QList<Rule> &rules,
                          QHash<QString, bool> &expanded);
    QWidget *stratagemsSection(const QList<Stratagem> &stratagems, const QString &label, bool generic);
    QWidget *ruleCard(const QString &keyPrefix, const QString &id, const QString &name, const QString &description,
                      QHash<QString, bool> &expanded);
    QWidget *stratagemCard(const Stratagem &stratagem, bool tracking);
    // A small collapsible card whose open state lives in the viewer's map under the id.
    QWidget *itemCard(const QString &objectName, const QString &title, const QColor &background, const QColor &border,
                      QHash<QString, bool> &expanded, const QString &id,
                      const std::function<void(QHBoxLayout *)> &addBadges, const std::function<QWidget *()> &buildBody);
    void changeUsage(UsageKind kind, const QString &key, qint64 limit, const QString &name, bool spend);
    void saveShownList();
    [[nodiscard]] bool tracking() const;

    PanelContext _context;
    Hooks _hooks;
    QScrollArea *_scroll;
    QPointer<QWidget> _content;
    QHash<QString, bool> _openCards;
    // The selected phase keys, shared by every stratagem section of the panel.
    QSet<QString> _stratagemPhases;
    bool _missionsRequested = false;
    std::optional<PrimaryMissionData> _missions;
    bool _rebuildQueued = false;
    RxSubscription _followed;
};

} // namespace kestrine
