/*
 * Answers whether the machine is online through a replaceable ConnectivityChecker, by default one
 * built on QNetworkInformation. The platform checker loads a reachability backend on first use,
 * maps its reachability and transport medium to a list of ConnectionKind values, and re-emits each
 * backend change as changed or changeFailed. The static helpers turn a check into a yes or no,
 * with any failure counted as online. onlineChanges runs one initial check, then forwards the
 * checker's changed signal until the subscription is cancelled or the context object dies. A
 * scoped override swaps the checker and restores the previous one.
 */
#include "foundation/connectivity_utils.h"

#include "foundation/errors.h"

#include <QNetworkInformation>
#include <QPointer>

#include <qcoro/qcorotask.h>

namespace kestrine {

namespace {

ConnectivityChecker *&overrideChecker()
{
    static ConnectivityChecker *checker = nullptr;
    return checker;
}

// Unknown and any medium not listed fall back to Other.
ConnectionKind kindOf(QNetworkInformation::TransportMedium medium)
{
    switch (medium) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return ConnectionKind::Ethernet;
    case QNetworkInformation::TransportMedium::WiFi:
        return ConnectionKind::Wifi;
    case QNetworkInformation::TransportMedium::Cellular:
        return ConnectionKind::Mobile;
    case QNetworkInformation::TransportMedium::Bluetooth:
        return ConnectionKind::Bluetooth;
    case QNetworkInformation::TransportMedium::Unknown:
        break;
    }
    return ConnectionKind::Other;
}

// No backend or Unknown reachability gives nullopt, which callers turn into a failure.
// Disconnected gives the one-entry list {None}. Local and Site count as connected just like
// Online, so a LAN without internet reports its medium, for example {Wifi}.
std::optional<ConnectivityResult> currentResult()
{
    const auto *info = QNetworkInformation::instance();
    if (!info)
        return std::nullopt;
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Unknown:
        return std::nullopt;
    case QNetworkInformation::Reachability::Disconnected:
        return ConnectivityResult{ConnectionKind::None};
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        break;
    }
    return ConnectivityResult{kindOf(info->transportMedium())};
}

} // namespace

PlatformConnectivityChecker::PlatformConnectivityChecker() = default;

bool PlatformConnectivityChecker::ensureBackend()
{
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return false;
    auto *info = QNetworkInformation::instance();
    if (!info)
        return false;
    // Connecting only once keeps repeated checks from stacking duplicate reports for each change.
    if (!_attached) {
        _attached = true;
        const auto report = [this] {
            if (auto result = currentResult())
                Q_EMIT changed(*result);
            else
                Q_EMIT changeFailed(QStringLiteral("Connectivity is unknown"));
        };
        connect(info, &QNetworkInformation::reachabilityChanged, this, report);
        connect(info, &QNetworkInformation::transportMediumChanged, this, report);
    }
    return true;
}

QCoro::Task<ConnectivityResult> PlatformConnectivityChecker::check()
{
    // Both throws end up in the returned task and surface when it is awaited.
    if (!ensureBackend())
        throw IoError(QStringLiteral("No connectivity backend is available"));
    auto result = currentResult();
    if (!result)
        throw IoError(QStringLiteral("Connectivity is unknown"));
    co_return *result;
}

bool ConnectivityUtils::isOfflineResult(const ConnectivityResult &results)
{
    // all_of is true on an empty list, so {} and {None} are offline while {None, Wifi} is online.
    return std::all_of(results.begin(), results.end(),
                       [](ConnectionKind kind) { return kind == ConnectionKind::None; });
}

QCoro::Task<bool> ConnectivityUtils::isConfirmedOffline(ConnectivityResult results)
{
    co_return isOfflineResult(results);
}

QCoro::Task<bool> ConnectivityUtils::isOffline()
{
    // Any failure of the check, including a thrown IoError, yields false, that is online.
    try {
        auto results = co_await checker().check();
        co_return co_await isConfirmedOffline(std::move(results));
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> ConnectivityUtils::isOnline()
{
    co_return !co_await isOffline();
}

RxSubscription ConnectivityUtils::onlineChanges(QObject *context,
                                                std::function<void(bool)> listener,
                                                std::function<void()> onEnd)
{
    struct State
    {
        bool active = true;
        QMetaObject::Connection connection;
    };
    // The state is shared by the coroutine, the signal handler and the cancel function, so
    // cancelling before the first check ends stops everything.
    auto state = std::make_shared<State>();
    QPointer<QObject> guard(context);
    QPointer<ConnectivityChecker> source(&checker());

    // The lambda captures nothing and takes everything by value, so all it uses lives in the
    // coroutine frame after the caller returns.
    auto first = [](std::shared_ptr<State> state, QPointer<QObject> guard,
                    QPointer<ConnectivityChecker> source, std::function<void(bool)> listener,
                    std::function<void()> onEnd) -> QCoro::Task<> {
        bool checked = false;
        try {
            co_await source->check();
            checked = true;
        } catch (...) {
        }
        // A cancelled subscription, a destroyed context or a destroyed checker ends quietly,
        // without onEnd.
        if (!state->active || !guard || !source)
            co_return;
        if (!checked) {
            state->active = false;
            if (onEnd)
                onEnd();
            co_return;
        }
        // Using the context as the receiver makes Qt break the connection when the context is
        // destroyed.
        state->connection =
            QObject::connect(source.data(), &ConnectivityChecker::changed, guard.data(),
                             [state, listener](const ConnectivityResult &result) {
                                 if (state->active)
                                     listener(!isOfflineResult(result));
                             });
    };
    // The returned task is not kept; the check and the connection happen as it proceeds.
    first(state, guard, source, std::move(listener), std::move(onEnd));

    return RxSubscription([state] {
        state->active = false;
        QObject::disconnect(state->connection);
    });
}

ConnectivityChecker &ConnectivityUtils::checker()
{
    // An installed override wins; the platform checker is still built on the first call without
    // one.
    if (auto *replacement = overrideChecker())
        return *replacement;
    static PlatformConnectivityChecker platform;
    return platform;
}

ScopedConnectivityChecker::ScopedConnectivityChecker(ConnectivityChecker &replacement)
    : _previous(overrideChecker())
{
    overrideChecker() = &replacement;
}

ScopedConnectivityChecker::~ScopedConnectivityChecker()
{
    overrideChecker() = _previous;
}

} // namespace kestrine
