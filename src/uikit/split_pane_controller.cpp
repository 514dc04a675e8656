/*
 * Keeps a companion pane's entry stack for each tab, its current tab, its width ratio and its
 * visibility, and saves the last three through PanePrefs in the background. Entries come in
 * through open(), either directly or through tryOpen() when a route claim matches an active pane
 * whose host is current. They leave through pop(), closeAll(), popOut(), the stack cap,
 * replacement, closeEverything() or dispose(), and each of these completes them. _returnTo records
 * the tab that was current when an empty tab was first shown, so emptying that tab switches back
 * to it. Every state change goes through notify(), which emits changed() only until dispose()
 * runs.
 */
#include "uikit/split_pane_controller.h"

#include "foundation/background_task.h"
#include "foundation/preference_store.h"
#include "foundation/services.h"
#include "uikit/navigator_pages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace kestrine {

namespace {

const QString kSource = QStringLiteral("SplitPane");

// Starts the save without awaiting it, so a setter returns before the store is written; a key
// whose argument is absent is not written.
void saveInBackground(const QString &paneId, std::optional<double> ratio,
                      std::optional<QString> tab, std::optional<bool> visible)
{
    startInBackground(PanePrefs::save(paneId, ratio, tab, visible), kSource);
}

void completeAll(const QList<PaneEntryPtr> &stack)
{
    for (const PaneEntryPtr &entry : stack)
        entry->complete();
}

} // namespace

QString PanePrefs::id(const QString &paneId, const QString &name)
{
    // For example, pane id "notes" and name "ratio" give "notes.ratio".
    return paneId + QLatin1Char('.') + name;
}

QCoro::Task<> PanePrefs::save(QString paneId, std::optional<double> ratio,
                              std::optional<QString> tab, std::optional<bool> visible)
{
    PreferenceStore &store = PreferenceStore::to();
    // Each write is awaited before the next one starts.
    if (visible)
        co_await store.setEntry(Prefs::pane, id(paneId, QStringLiteral("visible")), Json(*visible));
    if (tab)
        co_await store.setEntry(Prefs::pane, id(paneId, QStringLiteral("tab")),
                                Json(tab->toStdString()));
    if (ratio)
        co_await store.setEntry(Prefs::pane, id(paneId, QStringLiteral("ratio")), Json(*ratio));
}

PanePrefs::Saved PanePrefs::read(const QString &paneId)
{
    const PreferenceStore &store = PreferenceStore::to();
    Saved saved;
    // A stored value of any other JSON type counts as missing, so the constructor keeps its
    // default for it.
    if (auto ratio = store.entryOf(Prefs::pane, id(paneId, QStringLiteral("ratio")));
        ratio && ratio->is_number())
        saved.ratio = ratio->get<double>();
    if (auto tab = store.entryOf(Prefs::pane, id(paneId, QStringLiteral("tab")));
        tab && tab->is_string())
        saved.tab = QString::fromStdString(tab->get<std::string>());
    if (auto visible = store.entryOf(Prefs::pane, id(paneId, QStringLiteral("visible")));
        visible && visible->is_boolean())
        saved.visible = visible->get<bool>();
    return saved;
}

SplitPaneController::SplitPaneController(QString initialTab, QString paneId,
                                         SplitPaneOptions options,
                                         QObject *parent)
    : QObject(parent)
    , _initialTab(std::move(initialTab))
    , _paneId(std::move(paneId))
    , _claims(std::move(options.claims))
    , _defaultRatio(options.defaultRatio)
    , _hideable(options.hideable)
    , _tab(_initialTab)
    , _ratio(_defaultRatio)
{
    const PanePrefs::Saved saved = PanePrefs::read(_paneId);
    // Saved visibility is ignored for a pane that cannot be hidden, so such a pane always starts
    // shown.
    if (_hideable && saved.visible)
        _visible = *saved.visible;
    // The saved tab is not checked against any tab ids, which only attach() supplies later.
    if (saved.tab)
        _tab = *saved.tab;
    // A saved ratio must lie strictly between 0.1 and 0.9, a wider range than setRatio's clamp:
    // 0.12 is kept, while 0.95 falls back to the default.
    if (saved.ratio && *saved.ratio > 0.1 && *saved.ratio < 0.9)
        _ratio = *saved.ratio;
}

SplitPaneController::~SplitPaneController()
{
    // dispose() returns at once when it has already run, so an earlier explicit call makes this a
    // no-op.
    dispose();
}

PendingResultPtr SplitPaneController::open(const QString &tab, PaneEntryPtr entry, bool replace,
                                           bool show)
{
    QList<PaneEntryPtr> &stack = _stacks[tab];
    // A return tab is recorded only when a shown entry moves onto an empty stack from another tab.
    // For example, with "info" current, opening on an empty "notes" records notes→info, and a
    // second open on "notes" records nothing.
    if (show && stack.isEmpty() && _tab != tab)
        _returnTo.insert(tab, _tab);
    if (replace) {
        // The old entries are moved out before they complete, so their callbacks never find them
        // still stacked.
        const QList<PaneEntryPtr> replaced = std::exchange(stack, {});
        completeAll(replaced);
    }
    stack.append(entry);
    // A stack holds at most kMaxStack entries; appending a 13th completes and drops the oldest.
    if (stack.size() > kMaxStack)
        stack.takeFirst()->complete();
    if (show)
        _tab = tab;
    notify();
    return entry->result();
}

QList<PaneEntryPtr> SplitPaneController::stackOf(const QString &tab) const
{
    return _stacks.value(tab);
}

PaneEntryPtr SplitPaneController::topOf(const QString &tab) const
{
    const auto it = _stacks.constFind(tab);
    return it == _stacks.cend() || it->isEmpty() ? nullptr : it->last();
}

void SplitPaneController::pop(const QString &tab)
{
    const auto it = _stacks.find(tab);
    if (it == _stacks.end() || it->isEmpty())
        return;
    const PaneEntryPtr top = it->takeLast();
    // emptied is read before complete() runs, so the switch back depends on the stack as this pop
    // left it.
    const bool emptied = it->isEmpty();
    top->complete();
    if (emptied)
        returnFrom(tab);
    notify();
}

void SplitPaneController::closeAll(const QString &tab)
{
    const auto it = _stacks.find(tab);
    if (it == _stacks.end() || it->isEmpty())
        return;
    const QList<PaneEntryPtr> closed = std::exchange(*it, {});
    completeAll(closed);
    returnFrom(tab);
    notify();
}

void SplitPaneController::returnFrom(const QString &tab)
{
    // The record is always dropped, but the tab changes back only when this tab is still current;
    // if the user moved elsewhere, nothing switches.
    const auto it = _returnTo.find(tab);
    if (it == _returnTo.end())
        return;
    const QString back = it.value();
    _returnTo.erase(it);
    if (_tab == tab)
        _tab = back;
}

void SplitPaneController::popOut(const QString &tab)
{
    const auto it = _stacks.find(tab);
    // Only a top entry with a route can pop out. Unlike pop(), emptying the stack here never
    // switches back to a return tab.
    if (it == _stacks.end() || it->isEmpty() || !it->last()->route())
        return;
    const PaneEntryPtr entry = it->takeLast();
    notify();
    auto *opener = Services::tryFind<PaneFullScreenOpener>();
    PendingResultPtr routeResult =
        opener ? opener->openFullScreen(*entry->route(), entry->arguments()) : nullptr;
    // Without a registered opener, or when it gives no result, the entry completes with none at
    // once.
    if (!routeResult) {
        entry->complete();
        return;
    }
    // The entry's opener receives what the full-screen route is closed with.
    routeResult->then(nullptr, [entry](const PendingResult::Value &value) { entry->complete(value); });
}

void SplitPaneController::setTab(const QString &tab)
{
    if (tab == _tab)
        return;
    // A tab chosen directly drops every pending switch back, so a later pop or close cannot
    // override that choice.
    _returnTo.clear();
    _tab = tab;
    notify();
    saveInBackground(_paneId, std::nullopt, tab, std::nullopt);
}

void SplitPaneController::setRatio(double ratio)
{
    // For example, 0.9 becomes 0.85. The clamped value is compared, so dragging past a limit
    // neither notifies nor saves again.
    const double clamped = std::clamp(ratio, kMinRatio, kMaxRatio);
    if (clamped == _ratio)
        return;
    _ratio = clamped;
    notify();
    saveInBackground(_paneId, clamped, std::nullopt, std::nullopt);
}

void SplitPaneController::setVisible(bool visible)
{
    if (!_hideable || visible == _visible)
        return;
    _visible = visible;
    notify();
    saveInBackground(_paneId, std::nullopt, std::nullopt, visible);
}

void SplitPaneController::toggleVisible()
{
    setVisible(!_visible);
}

double SplitPaneController::snap(double ratio)
{
    static constexpr std::array<double, 3> kSnaps{1.0 / 3.0, 0.5, 2.0 / 3.0};
    double best = kSnaps[0];
    for (const double candidate : kSnaps) {
        // Strict less-than keeps the earlier candidate on a tie. For example, 0.6 is 0.1 from 1/2
        // and about 0.067 from 2/3, so it snaps to 2/3.
        if (std::abs(candidate - ratio) < std::abs(best - ratio))
            best = candidate;
    }
    return best;
}

void SplitPaneController::attach(QObject *host, bool active, QSet<QString> tabIds, bool canSplit)
{
    _host = host;
    _canSplit = canSplit;
    if (_active && !active) {
        // Closing waits one turn of the event loop, so a pane that comes back at once keeps
        // its entries.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Both flags are read when the queued call runs, so a dispose() in between also
                // skips the close.
                if (!_disposed && !_active)
                    closeEverything();
            },
            Qt::QueuedConnection);
    }
    _active = active;
    _tabIds = std::move(tabIds);
    // Registration happens at most once, on the first attach that finds a registry, and never
    // after dispose().
    if (!_registered && !_disposed) {
        if (auto *registry = Services::tryFind<PaneHostRegistry>()) {
            _registered = true;
            registry->registerHost(this);
        }
    }
}

void SplitPaneController::closeEverything()
{
    bool hadEntries = false;
    // Stacks are moved out before any entry completes; changed() fires only when at least one
    // entry was closed.
    const auto stacks = std::exchange(_stacks, {});
    for (const QList<PaneEntryPtr> &stack : stacks) {
        hadEntries = hadEntries || !stack.isEmpty();
        completeAll(stack);
    }
    _returnTo.clear();
    if (hadEntries)
        notify();
}

bool SplitPaneController::isCurrentOn(const QStackedWidget *navigator) const
{
    // _host is a QPointer, so a destroyed view makes this false.
    return _host && isOnCurrentPage(navigator, _host);
}

PendingResultPtr SplitPaneController::tryOpen(const QString &route, const QVariant &arguments,
                                              const QStackedWidget *navigator)
{
    if (_disposed || !_active)
        return nullptr;
    const auto claim = _claims.constFind(route);
    // The claim's tab must be among the ids from the latest attach(). A builder may decline by
    // returning null, which leaves everything unchanged.
    if (claim == _claims.cend() || !_tabIds.contains(claim->tab) || !isCurrentOn(navigator))
        return nullptr;
    PaneEntryPtr entry = claim->builder(arguments);
    if (!entry)
        return nullptr;
    return open(claim->tab, std::move(entry), claim->replace, true);
}

void SplitPaneController::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    if (_registered) {
        if (auto *registry = Services::tryFind<PaneHostRegistry>())
            registry->unregisterHost(this);
    }
    // No changed() follows, because notify() is silent once _disposed is set.
    const auto stacks = std::exchange(_stacks, {});
    for (const QList<PaneEntryPtr> &stack : stacks)
        completeAll(stack);
    _returnTo.clear();
}

void SplitPaneController::notify()
{
    if (!_disposed)
        Q_EMIT changed();
}

} // namespace kestrine
