#pragma once

#include "foundation/rx.h"

#include <QColor>
#include <QMargins>
#include <QString>
#include <QToolButton>

#include <optional>

namespace kestrine {

// The values the sync icon watches; the application registers one in Services.
class SyncStatusSource
{
public:
    virtual ~SyncStatusSource() = default;
    // Whether the signed-in session has expired; none while no session state is registered.
    [[nodiscard]] virtual std::optional<Rx<bool>> sessionExpired() const = 0;
    // The application controller's list-sync-ready flag.
    [[nodiscard]] virtual Rx<bool> syncServiceReady() const = 0;
    // Whether the list sync runs; throws when the list sync service cannot be found or read.
    [[nodiscard]] virtual Rx<bool> listSyncing() const = 0;
};

// Opens the settings screen (the navigation service registers one in Services).
class SettingsOpener
{
public:
    virtual ~SettingsOpener() = default;
    virtual void openSettings() = 0;
};

// What the sync icon shows for the current values.
struct SyncIconState
{
    enum class Kind { sessionExpired, placeholder, sync };
    Kind kind = Kind::placeholder;
    // Transparent for the invisible placeholder.
    QColor color = Qt::transparent;
    QString tooltip;
};

// Never fails: an error while reading the sync service is logged and gives the placeholder.
[[nodiscard]] SyncIconState syncIconState(const SyncStatusSource *source, bool justSynced);

// The app-bar sync indicator: a red button to sign in again when the session expired, else a
// sync icon that is green just after a sync, orange while one runs and invisible otherwise.
class SyncStatusIcon final : public QToolButton
{
public:
    // justSynced: raised by the screen for a second after each completed list sync.
    explicit SyncStatusIcon(Rx<bool> justSynced, std::optional<QMargins> padding = std::nullopt,
                            QWidget *parent = nullptr);

    [[nodiscard]] const SyncIconState &state() const { return _state; }
    // Evaluates the watched values again and watches the ones now available.
    void refresh();

private:
    Rx<bool> _justSynced;
    SyncIconState _state;
    std::vector<RxSubscription> _subscriptions;
};

} // namespace kestrine
