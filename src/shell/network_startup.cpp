/*
 * Runs the network step of start-up and follows the online state. run walks the registrations,
 * skipping any already registered and logging any that throws. It then calls the
 * after-registration hook and warms the signed-in user's cache, unless the cache is already warm
 * or the device is offline. warmUserCache races the account service's current-user look-up against
 * a ten-second timer through a shared UserLookup: whichever finishes first decides, and the later
 * finish is ignored. The reconnect listener keeps the last online value and, on a change to
 * online, arms a delayed re-run through a weak reference, so a destroyed listener's timer does
 * nothing.
 */
#include "shell/network_startup.h"

#include "foundation/background_task.h"
#include "foundation/connectivity_utils.h"
#include "foundation/storage_core.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "shell/shell_links.h"


namespace kestrine {

namespace {

// The race of the user look-up against its time limit; the first to finish decides.
struct UserLookup
{
    // Stays Pending until the first of the look-up and the timer calls finish.
    enum class Outcome { Pending, Answered, Failed, TimedOut };
    Outcome outcome = Outcome::Pending;
    std::optional<Json> user;
    QString error;
    detail::CompletionSignal finished;

    void finish(Outcome result)
    {
        // Only the first finish counts, so finished completes once and the awaiting warmUserCache
        // resumes once.
        if (outcome != Outcome::Pending)
            return;
        outcome = result;
        finished.complete();
    }
};

QCoro::Task<> askUser(CurrentUserSource *source, std::shared_ptr<UserLookup> lookup)
{
    try {
        std::optional<Json> user = co_await source->getCurrentUser();
        // The user is stored only while still pending, so a reply arriving after the timeout
        // leaves no user behind; the finish that follows then has no effect.
        if (lookup->outcome == UserLookup::Outcome::Pending)
            lookup->user = std::move(user);
        lookup->finish(UserLookup::Outcome::Answered);
    } catch (const std::exception &error) {
        // As with the user, an error after the timeout is neither kept nor reported.
        if (lookup->outcome == UserLookup::Outcome::Pending)
            lookup->error = QString::fromUtf8(error.what());
        lookup->finish(UserLookup::Outcome::Failed);
    }
}

struct LookupTimeOut
{
    // Shares the lookup with askUser, so either side can finish it.
    std::shared_ptr<UserLookup> lookup;
    void operator()() const { lookup->finish(UserLookup::Outcome::TimedOut); }
};

} // namespace

NetworkStartup::NetworkStartup(QList<NetworkRegistration> registrations,
                               std::function<void()> afterRegistrations)
    : _state(std::make_shared<State>())
{
    _state->registrations = std::move(registrations);
    _state->afterRegistrations = std::move(afterRegistrations);
}

QCoro::Task<> NetworkStartup::initializeNetworkServices()
{
    // Hands the task the shared state rather than this, so the running task keeps the state alive
    // on its own.
    return run(_state);
}

QCoro::Task<> NetworkStartup::initializeInBackground()
{
    try {
        co_await run(_state);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error initializing network services in background: "),
                              error);
    }
}

QCoro::Task<> NetworkStartup::run(std::shared_ptr<State> state)
{
    try {
        for (const NetworkRegistration &registration : state->registrations) {
            // An already registered service is left alone, so a second run registers nothing
            // twice.
            if (registration.isRegistered())
                continue;
            try {
                // A throwing registration is logged, and the loop goes on to the rest.
                registration.registerService();
            } catch (const std::exception &error) {
                LoggingService::error(QStringLiteral("Registering ") + registration.name
                                          + QStringLiteral(" failed (non-fatal): "),
                                      error);
            }
        }
        if (state->afterRegistrations)
            state->afterRegistrations();
        // Once a look-up has answered, later runs stop after the registrations and the hook.
        if (state->userCacheWarmed)
            co_return;
        // Offline leaves the cache cold, so a later run asks again.
        const bool offline = co_await ConnectivityUtils::isOffline();
        if (offline) {
            LoggingService::info(
                QStringLiteral("Network services registered; user cache deferred (offline)"));
            co_return;
        }
        co_await warmUserCache(state);
        LoggingService::info(QStringLiteral("Network services initialized: Firebase, ProfileAPI, "
                                            "TournamentAPI, SyncAPI, AutoRepublish"));
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error initializing network services: "), error);
    }
}

QCoro::Task<> NetworkStartup::warmUserCache(std::shared_ptr<State> state)
{
    CurrentUserSource *source = Services::tryFind<CurrentUserSource>();
    if (!source) {
        // Nobody can be signed in without the account service.
        state->userCacheWarmed = true;
        co_return;
    }
    auto lookup = std::make_shared<UserLookup>();
    // The timer lives on the state's context object and is cancelled once either side has
    // finished, so a reply within ten seconds keeps it from firing.
    auto timer = clock().schedule(std::chrono::duration_cast<std::chrono::milliseconds>(kUserTimeout),
                                  &state->context, LookupTimeOut{lookup});
    // The look-up runs detached; if it outlives the timeout, it still holds the lookup and
    // finishes into an outcome that nobody reads.
    startInBackground(askUser(source, lookup), QStringLiteral("NetworkStartup"));
    // Resumes after the first of a reply, a failure or the timeout.
    co_await lookup->finished;
    timer->cancel();
    switch (lookup->outcome) {
    // A timed-out or failed look-up leaves userCacheWarmed false, so the next run tries again.
    case UserLookup::Outcome::TimedOut:
        LoggingService::warning(QStringLiteral("getCurrentUser timed out during initialization"));
        break;
    case UserLookup::Outcome::Failed:
        LoggingService::error(QStringLiteral("Error caching user for AppController: ") + lookup->error);
        break;
    case UserLookup::Outcome::Answered:
        try {
            // An answer of no user still counts as warm, since there is nothing to cache.
            if (lookup->user)
                source->cacheCurrentUser(*lookup->user);
            // Set only after caching succeeded; a throwing cacheCurrentUser leaves the flag false.
            state->userCacheWarmed = true;
        } catch (const std::exception &error) {
            LoggingService::error(QStringLiteral("Error caching user for AppController: "), error);
        }
        break;
    // Not reached, because finished completes only through finish, which sets an outcome first.
    case UserLookup::Outcome::Pending:
        break;
    }
}

ConnectivityReconnectListener::ConnectivityReconnectListener(std::function<void()> rerunNetworkStep)
    : _state(std::make_shared<State>())
{
    _state->rerun = std::move(rerunNetworkStep);
}

QCoro::Task<> ConnectivityReconnectListener::start()
{
    return listen(_state);
}

QCoro::Task<> ConnectivityReconnectListener::listen(std::shared_ptr<State> state)
{
    // The flag is set before subscribing, so every later start is a no-op, even when the first one
    // failed to subscribe.
    if (state->listening)
        co_return;
    state->listening = true;
    try {
        const bool online = co_await ConnectivityUtils::isOnline();
        // Seeding lastOnline means that an online value right after start is not treated as a
        // reconnect.
        state->lastOnline = online;
        state->subscription = ConnectivityUtils::onlineChanges(&state->context, OnlineValue{state});
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Connectivity listener failed (non-fatal): "), error);
    }
}

void ConnectivityReconnectListener::onOnline(const std::shared_ptr<State> &state, bool online)
{
    try {
        const std::optional<bool> previous = state->lastOnline;
        state->lastOnline = online;
        if (online) {
            // Every online value, repeated or not, reaches the live game.
            if (auto *liveGame = Services::tryFind<LiveGameLink>())
                liveGame->onNetworkChanged();
        } else {
            // Going offline cancels a re-run that has not fired yet.
            state->timer.stop();
        }
        // Only a change to online from offline or from no known value arms the timer. Offline then
        // online arms it; online then online does not.
        if (!online || previous == true)
            return;
        // Stopping first leaves at most one re-run pending.
        state->timer.stop();
        // The timer holds only a weak reference, so it never keeps the state alive, and a
        // destroyed listener's timer returns without running anything.
        std::weak_ptr<State> weak = state;
        state->timer.start(std::chrono::duration_cast<std::chrono::milliseconds>(kReconnectDelay),
                           &state->context, [weak] {
                               auto alive = weak.lock();
                               if (!alive)
                                   return;
                               LoggingService::info(QStringLiteral(
                                   "Connectivity restored \u2014 re-running network warm-up"));
                               // The network step re-runs before the controller hears that the
                               // connection is back.
                               alive->rerun();
                               if (auto *controller = Services::tryFind<AppControllerLink>())
                                   controller->onConnectivityRestored();
                           });
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Connectivity change handling failed (non-fatal): "),
                              error);
    }
}

} // namespace kestrine
