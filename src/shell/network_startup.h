#pragma once

#include "foundation/clock.h"
#include "foundation/rx.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

// One service of the network step: registered only when no instance of its type is.
struct NetworkRegistration
{
    QString name;
    std::function<bool()> isRegistered;
    std::function<void()> registerService;
};

// The network step of start-up: registers the services that talk to servers and warms the
// signed-in user's cache. Safe to run any number of times and concurrently: every registration
// checks first, and the warmed flag only ever becomes true. Never throws.
class NetworkStartup final
{
public:
    static constexpr std::chrono::seconds kUserTimeout{10};

    // afterRegistrations runs after every pass over the registrations.
    explicit NetworkStartup(QList<NetworkRegistration> registrations = {},
                            std::function<void()> afterRegistrations = {});

    QCoro::Task<> initializeNetworkServices();
    // Runs initializeNetworkServices, logging what escapes.
    QCoro::Task<> initializeInBackground();

    [[nodiscard]] bool isUserCacheWarmed() const { return _state->userCacheWarmed; }

private:
    struct State
    {
        QList<NetworkRegistration> registrations;
        std::function<void()> afterRegistrations;
        bool userCacheWarmed = false;
        QObject context;
    };
    static QCoro::Task<> run(std::shared_ptr<State> state);
    static QCoro::Task<> warmUserCache(std::shared_ptr<State> state);

    std::shared_ptr<State> _state;
};

// Follows the online state: every online value tells the live game; a change from not online to
// online arms a 3-second timer that re-runs the network step and tells the controller; an offline
// value cancels a pending timer. Starts once.
class ConnectivityReconnectListener final
{
public:
    static constexpr std::chrono::seconds kReconnectDelay{3};

    explicit ConnectivityReconnectListener(std::function<void()> rerunNetworkStep);

    QCoro::Task<> start();

    [[nodiscard]] bool isListening() const { return _state->listening; }
    [[nodiscard]] std::optional<bool> lastOnline() const { return _state->lastOnline; }
    [[nodiscard]] bool isTimerPending() const { return _state->timer.isActive(); }

private:
    struct State
    {
        std::function<void()> rerun;
        QObject context;
        bool listening = false;
        std::optional<bool> lastOnline;
        RxSubscription subscription;
        ClockTimer timer;
    };
    static QCoro::Task<> listen(std::shared_ptr<State> state);
    static void onOnline(const std::shared_ptr<State> &state, bool online);
    struct OnlineValue
    {
        std::weak_ptr<State> state;
        void operator()(bool online) const
        {
            if (auto alive = state.lock())
                onOnline(alive, online);
        }
    };

    std::shared_ptr<State> _state;
};

} // namespace kestrine
