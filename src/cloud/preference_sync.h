#pragma once

#include "app/app_services.h"
#include "cloud/delta_sync_state.h"

#include <QObject>

#include <functional>
#include <memory>

namespace kestrine {

class PreferenceApiClient;
class PreferenceStore;
enum class AppLifecycleState;

// Keeps the account-scoped preferences in step with the server: pushes dirty entries in batches
// of 100, then pulls what changed since the cursor. One cycle runs at a time; requests made
// meanwhile give exactly one more cycle.
class CloudPreferenceSync final : public PreferenceSyncService
{
public:
    static constexpr std::chrono::seconds kStartDelay{3};
    static constexpr std::chrono::seconds kPeriod{300};
    static constexpr std::chrono::seconds kPushDebounce{2};
    static constexpr std::chrono::seconds kFlushLimit{5};
    static constexpr std::chrono::seconds kOnlineCheckLimit{5};

    using OnlineCheck = std::function<QCoro::Task<bool>()>;

    // The store and client are the registered ones unless given.
    explicit CloudPreferenceSync(PreferenceStore *store = nullptr, PreferenceApiClient *api = nullptr,
                                 OnlineCheck isOnline = {});
    ~CloudPreferenceSync() override;

    QCoro::Task<> sync() override;
    QCoro::Task<> flushBeforeSignOut() override;
    QCoro::Task<> onSignedOut() override;
    void didChangeAppLifecycleState(AppLifecycleState state);
    void onInit();
    void onClose();

    [[nodiscard]] bool isRunning() const { return static_cast<bool>(_inFlight); }
    [[nodiscard]] DeltaSyncState &deltaState() { return _deltaState; }

private:
    struct Cycle;
    void schedulePush();
    QCoro::Task<> runCycles();
    QCoro::Task<> cycle();
    QCoro::Task<> push();
    QCoro::Task<> pull();
    [[nodiscard]] PreferenceStore &store() const;
    [[nodiscard]] PreferenceApiClient *api() const;

    PreferenceStore *_store;
    PreferenceApiClient *_api;
    OnlineCheck _isOnline;
    DeltaSyncState _deltaState;
    std::shared_ptr<Cycle> _inFlight;
    bool _rerunRequested = false;
    std::uint64_t _hookId = 0;
    QObject _context;
    std::unique_ptr<class ClockTimer> _periodicTimer;
    std::unique_ptr<class ClockTimer> _pushDebounce;
    std::unique_ptr<class ClockTimer> _startTimer;
    QMetaObject::Connection _lifecycleConnection;
};

} // namespace kestrine
