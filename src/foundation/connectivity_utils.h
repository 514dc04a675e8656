#pragma once

#include "foundation/rx.h"

#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace kestrine {

enum class ConnectionKind {
    None,
    Wifi,
    Ethernet,
    Mobile,
    Vpn,
    Bluetooth,
    Other,
};

using ConnectivityResult = QList<ConnectionKind>;

// The platform's connectivity facility: the current connections, and a signal for each change.
class ConnectivityChecker : public QObject
{
    Q_OBJECT
public:
    // Throws when the platform cannot tell.
    virtual QCoro::Task<ConnectivityResult> check() = 0;

Q_SIGNALS:
    void changed(const kestrine::ConnectivityResult &result);
    void changeFailed(const QString &error);
};

// The desktop's connectivity through QNetworkInformation; fails when no backend is available or
// the backend cannot tell.
class PlatformConnectivityChecker final : public ConnectivityChecker
{
    Q_OBJECT
public:
    PlatformConnectivityChecker();
    QCoro::Task<ConnectivityResult> check() override;

private:
    bool ensureBackend();

    bool _attached = false;
};

// Whether the machine has a network connection, and a stream of online and offline changes.
// Never throws: a failing platform check counts as online.
class ConnectivityUtils final
{
public:
    // True when the list is empty or every entry is None.
    [[nodiscard]] static bool isOfflineResult(const ConnectivityResult &results);
    static QCoro::Task<bool> isConfirmedOffline(ConnectivityResult results);
    static QCoro::Task<bool> isOffline();
    static QCoro::Task<bool> isOnline();

    // On subscription asks the platform once (not passed on); when that check fails the stream
    // ends at once through onEnd without a value. Then every platform change is passed on as
    // true for online, false for offline; equal values can follow each other. Errors on the
    // change stream are dropped. The listener runs while context lives.
    static RxSubscription onlineChanges(QObject *context, std::function<void(bool)> listener,
                                        std::function<void()> onEnd = {});

    // The process's checker, made on first use.
    static ConnectivityChecker &checker();
};

// Installs a checker for the lifetime of this object (tests), then restores the previous one.
class ScopedConnectivityChecker final
{
public:
    explicit ScopedConnectivityChecker(ConnectivityChecker &replacement);
    ~ScopedConnectivityChecker();
    ScopedConnectivityChecker(const ScopedConnectivityChecker &) = delete;
    ScopedConnectivityChecker &operator=(const ScopedConnectivityChecker &) = delete;

private:
    ConnectivityChecker *_previous;
};

} // namespace kestrine
