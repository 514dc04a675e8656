#pragma once

#include "foundation/rx.h"
#include "reference/edition_reference_source.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QToolButton;

namespace kestrine {

class ArrowNavList;
class ReferencePageFrame;
class ReferenceSearchLink;
class SplitPane;
class SplitPaneController;

// The app-bar title of the reference tab: the shown game.
class ReferenceGameTitle final
{
public:
    ReferenceGameTitle() = delete;
    // "Reference <edition label>" for 40k, "Reference <short name>" otherwise; "Reference" when
    // that label is empty.
    [[nodiscard]] static QString titleFor(const EditionReferenceSource &source);
    // Switches the tab to the chosen system: clears the pick when the active system already shows
    // that source, else stores it.
    static void choose(const QString &systemId);
};

// The first page of the reference tab: entry cards for the rules, missions and Chapter Approved
// that the shown game offers, then one card per faction; on wide windows the opened page shows in
// a side pane beside the list.
class ReferenceFactionListScreen final : public QWidget
{
    Q_OBJECT

public:
    ReferenceFactionListScreen(QString initialQuery = {}, QString priorityFaction = {}, QWidget *parent = nullptr);
    ~ReferenceFactionListScreen() override;

    // {"initialQuery", "priorityFaction"}, both optional texts; any other form gives neither.
    [[nodiscard]] static ReferenceFactionListScreen *fromArguments(const QVariant &arguments);

    // Opens a page: into the side pane when it is showing (and no game-data apply runs), else
    // through the navigation service.
    void open(const QString &route, const QVariant &arguments = {});
    void reload();

    [[nodiscard]] ReferencePageFrame *frame() const { return _frame; }
    [[nodiscard]] SplitPaneController *paneController() const { return _pane; }
    [[nodiscard]] SplitPane *splitPane() const { return _split; }
    [[nodiscard]] const QStringList &factions() const { return _factions; }
    [[nodiscard]] QString title() const;
    // The game menu of the title; null with fewer than two games.
    [[nodiscard]] class QMenu *gameMenu() const;
    [[nodiscard]] const std::shared_ptr<ReferenceSearchLink> &searchLink() const { return _link; }
    [[nodiscard]] const QString &initialQuery() const { return _initialQuery; }
    [[nodiscard]] const QString &priorityFaction() const { return _priorityFaction; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Loaded
    {
        QStringList factions;
        bool hasCoreRules = false;
        bool hasPrimaryMissions = false;
        bool hasSecondaryMissions = false;
        bool hasChapterApproved = false;
        QString message;
    };

    static QCoro::Task<Loaded> fetch(EditionReferenceSource source);
    QCoro::Task<> run();
    void present(const Loaded &loaded, const EditionReferenceSource &source);
    void onTabIndex(int index);
    // A change of game reloads a list that has been shown; a hidden one loads when first shown.
    void reloadIfStarted();
    void refreshTitle();

    QString _initialQuery;
    QString _priorityFaction;
    std::shared_ptr<ReferenceSearchLink> _link;
    SplitPaneController *_pane;
    SplitPane *_split;
    ReferencePageFrame *_frame;
    QToolButton *_title;
    QStringList _factions;
    bool _loading = true;
    bool _started = false;
    bool _hasMessage = false;
    QString _loadedKey;
    std::optional<QString> _lastKey;
    QList<RxSubscription> _observers;
};

} // namespace kestrine
