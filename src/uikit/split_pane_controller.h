#pragma once

#include "uikit/pane_entry.h"
#include "uikit/pane_host.h"
#include "uikit/pending_result.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <optional>

class QStackedWidget;

namespace kestrine {

// The saved state of a split pane: "<paneId>.ratio", "<paneId>.tab" and "<paneId>.visible" in
// the device-scoped "pane/" preference collection, which a sign-out leaves as it is.
class PanePrefs final
{
public:
    PanePrefs() = delete;

    struct Saved
    {
        std::optional<double> ratio;
        std::optional<QString> tab;
        std::optional<bool> visible;
    };

    // Stores each given value, in the order visible, tab, ratio.
    static QCoro::Task<> save(QString paneId, std::optional<double> ratio = std::nullopt,
                              std::optional<QString> tab = std::nullopt,
                              std::optional<bool> visible = std::nullopt);
    // Each value is absent when missing or of the wrong type.
    [[nodiscard]] static Saved read(const QString &paneId);
    [[nodiscard]] static QString id(const QString &paneId, const QString &name);
};

// The named settings of a split pane controller.
struct SplitPaneOptions
{
    PaneClaims claims;
    double defaultRatio = 0.5;
    bool hideable = true;
};

// Everything about one companion pane that outlives a build of its view: the entry stack of each
// tab, the current tab, the primary view's share of the width and whether the pane is shown. The
// split pane view reports each build through attach(); changed() tells listeners synchronously.
// Every entry's result completes exactly once: with the full-screen route's value after
// popOut(), otherwise with none when it is popped, closed, replaced, dropped or disposed.
class SplitPaneController final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxStack = 12;
    static constexpr double kMinRatio = 0.15;
    static constexpr double kMaxRatio = 0.85;

    // Applies the saved ratio, tab and visibility of the pane id at once.
    SplitPaneController(QString initialTab, QString paneId, SplitPaneOptions options = {},
                        QObject *parent = nullptr);
    ~SplitPaneController() override;

    [[nodiscard]] const QString &paneId() const { return _paneId; }
    [[nodiscard]] const QString &initialTab() const { return _initialTab; }
    [[nodiscard]] double defaultRatio() const { return _defaultRatio; }
    [[nodiscard]] double ratio() const { return _ratio; }
    [[nodiscard]] bool visible() const { return _visible; }
    [[nodiscard]] QSet<QString> tabIds() const { return _tabIds; }

    // Puts the entry on the tab (emptying it first with replace) and answers its result.
    PendingResultPtr open(const QString &tab, PaneEntryPtr entry, bool replace, bool show = true);
    [[nodiscard]] QList<PaneEntryPtr> stackOf(const QString &tab) const;
    void closeAll(const QString &tab);
    // Opens the top entry's route full screen; the route's result completes the entry.
    void popOut(const QString &tab);
    void setTab(const QString &tab);
    // Clamped to 0.15 … 0.85.
    void setRatio(double ratio);
    // Only a hideable pane can be hidden.
    void setVisible(bool visible);

    // The nearest of 1/3, 1/2 and 2/3; the smaller one on a tie.
    [[nodiscard]] static double snap(double ratio);

    // Called by the split pane view on every build: the view (which stands for the route that
    // encloses it), whether the companion is shown, the tabs' ids and whether it could be.
    void attach(QObject *host, bool active, QSet<QString> tabIds, bool canSplit);
    void dispose();

    // What the pane router asks. The entry's result when the route was opened in one of the
    // tabs: the pane is active, claims the route, shows the claim's tab and its screen is the
    // current page of the navigator. Null otherwise.
    PendingResultPtr tryOpen(const QString &route, const QVariant &arguments,
                             const QStackedWidget *navigator);
    [[nodiscard]] bool isDisposed() const { return _disposed; }
    [[nodiscard]] bool isActive() const { return _active; }
    [[nodiscard]] bool isHideable() const { return _hideable; }
    [[nodiscard]] bool canSplit() const { return _canSplit; }
    [[nodiscard]] QString tab() const { return _tab; }
    // The pane's screen is the current page of that navigator.
    [[nodiscard]] bool isCurrentOn(const QStackedWidget *navigator) const;
    [[nodiscard]] PaneEntryPtr topOf(const QString &tab) const;
    void pop(const QString &tab);
    void toggleVisible();

Q_SIGNALS:
    void changed();

private:
    void returnFrom(const QString &tab);
    void closeEverything();
    void notify();

    const QString _initialTab;
    const QString _paneId;
    const PaneClaims _claims;
    const double _defaultRatio;
    const bool _hideable;
    QString _tab;
    double _ratio;
    bool _visible = true;
    QHash<QString, QList<PaneEntryPtr>> _stacks;
    QHash<QString, QString> _returnTo;
    QPointer<QObject> _host;
    bool _active = false;
    QSet<QString> _tabIds;
    bool _canSplit = false;
    bool _registered = false;
    bool _disposed = false;
};

} // namespace kestrine
