/*
 * Turns the registered sync status source into an icon state and shows it on a tool button,
 * evaluating it again whenever a watched value or the theme changes. syncIconState() checks, in
 * order: an expired session, a sync service that is not ready, a just-finished sync, a running
 * sync, and otherwise idle. refresh() renews its subscriptions before reading the state, so values
 * that become available later start being watched.
 */
#include "uikit/sync_status_icon.h"

#include "foundation/logger.h"
#include "foundation/services.h"
#include "uikit/app_colors.h"
#include "uikit/app_icons.h"
#include "uikit/theme_notifier.h"

namespace kestrine {

namespace {

constexpr int kIconSize = 28;
const QColor kSynced = QColor::fromRgba(0xFF4CAF50);
const QColor kSyncing = QColor::fromRgba(0xFFFF9800);

} // namespace

SyncIconState syncIconState(const SyncStatusSource *source, bool justSynced)
{
    using Kind = SyncIconState::Kind;
    if (!source)
        return {};
    try {
        if (const auto expired = source->sessionExpired(); expired && expired->value()) {
            return {Kind::sessionExpired, AppColors::errorText(),
                    QObject::tr("Session expired. Tap to sign in again.")};
        }
        // A sync service that is not ready gives the placeholder even while justSynced is raised.
        if (!source->syncServiceReady().value())
            return {};
        // listSyncing() is read before justSynced is checked, so if it throws the result is the
        // placeholder even just after a sync.
        const bool syncing = source->listSyncing().value();
        // justSynced takes priority over a running sync, so the icon stays green even if another
        // sync starts during that second.
        if (justSynced)
            return {Kind::sync, kSynced, {}};
        if (syncing)
            return {Kind::sync, kSyncing, {}};
        return {Kind::sync, Qt::transparent, {}};
    } catch (const std::exception &error) {
        Logger(QStringLiteral("SyncStatusIcon"))
            .severe(QStringLiteral("Error rendering sync icon: ") + QString::fromUtf8(error.what()));
        return {};
    }
}

SyncStatusIcon::SyncStatusIcon(Rx<bool> justSynced, std::optional<QMargins> padding,
                               QWidget *parent)
    : QToolButton(parent)
    , _justSynced(std::move(justSynced))
{
    setObjectName(QStringLiteral("syncStatusIcon"));
    setAutoRaise(true);
    setIconSize(QSize(kIconSize, kIconSize));
    if (padding) {
        setStyleSheet(QStringLiteral("QToolButton#syncStatusIcon { padding: %1px %2px %3px %4px; }")
                          .arg(padding->top())
                          .arg(padding->right())
                          .arg(padding->bottom())
                          .arg(padding->left()));
    }
    connect(this, &QToolButton::clicked, this, [this] {
        // Clicks do nothing unless the session has expired, and nothing when no settings opener is
        // registered.
        if (_state.kind != SyncIconState::Kind::sessionExpired)
            return;
        if (auto *opener = Services::tryFind<SettingsOpener>())
            opener->openSettings();
    });
    connect(static_cast<ThemeNotifier *>(AppColors::notifier()), &ThemeNotifier::themeChanged,
            this, &SyncStatusIcon::refresh);
    refresh();
}

void SyncStatusIcon::refresh()
{
    auto *source = Services::tryFind<SyncStatusSource>();
    // Clearing before subscribing again keeps one subscription entry per watched value instead of
    // adding more on every refresh.
    _subscriptions.clear();
    const auto listener = [this](const bool &) { refresh(); };
    _subscriptions.push_back(_justSynced.subscribe(this, listener));
    if (source) {
        try {
            // A session state registered later is only picked up on the next refresh, which
            // another watched value or the theme triggers.
            if (auto expired = source->sessionExpired())
                _subscriptions.push_back(expired->subscribe(this, listener));
            _subscriptions.push_back(source->syncServiceReady().subscribe(this, listener));
            _subscriptions.push_back(source->listSyncing().subscribe(this, listener));
        } catch (const std::exception &) {
            // The state below logs the failure and shows the placeholder.
        }
    }
    _state = syncIconState(source, _justSynced.value());
    const bool expired = _state.kind == SyncIconState::Kind::sessionExpired;
    setIcon(appIcon(expired ? AppIcon::syncProblem : AppIcon::sync, _state.color, kIconSize));
    setToolTip(_state.tooltip);
    setCursor(expired ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

} // namespace kestrine
