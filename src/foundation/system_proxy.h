#pragma once

#include <QNetworkProxy>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kestrine {

// The system's HTTP proxy setting.
struct SystemProxy
{
    QString host;
    quint16 port = 0;

    // The platform's proxy setting; the Linux desktop reports none, so this is always absent.
    static QCoro::Task<std::optional<SystemProxy>> read();

    [[nodiscard]] QNetworkProxy toNetworkProxy() const;
};

// Process-wide HTTP client overrides that route every client made afterwards through a proxy.
class SystemProxyOverrides final
{
public:
    explicit SystemProxyOverrides(SystemProxy proxy);

    [[nodiscard]] const SystemProxy &proxy() const { return _proxy; }
    // A client made as by default whose proxy comes from the held setting.
    [[nodiscard]] std::unique_ptr<QNetworkAccessManager> createHttpClient() const;

    // Installs (or with null removes) the overrides that HTTP clients consult when made.
    static void install(std::shared_ptr<const SystemProxyOverrides> overrides);
    [[nodiscard]] static const SystemProxyOverrides *installed();

private:
    SystemProxy _proxy;
};

// Start-up step: reads the system proxy and installs overrides for it when one is set.
QCoro::Task<> installSystemProxyOverrides();

} // namespace kestrine
