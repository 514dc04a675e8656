/*
 * Holds the process-wide proxy overrides and builds HTTP clients that use them. SystemProxy::read
 * supplies the setting, installSystemProxyOverrides wraps it in SystemProxyOverrides and installs
 * it, and later code reads it back through installed().
 */
#include "foundation/system_proxy.h"

#include <QNetworkAccessManager>

namespace kestrine {

namespace {

std::shared_ptr<const SystemProxyOverrides> &installedOverrides()
{
    // One function-local static shared by every thread; install replaces it, and the pointer from
    // installed() stays valid only while this shared_ptr still holds that object.
    static std::shared_ptr<const SystemProxyOverrides> overrides;
    return overrides;
}

} // namespace

QCoro::Task<std::optional<SystemProxy>> SystemProxy::read()
{
    co_return std::nullopt;
}

QNetworkProxy SystemProxy::toNetworkProxy() const
{
    // Always an HTTP proxy, whatever scheme the setting came from.
    return QNetworkProxy(QNetworkProxy::HttpProxy, host, port);
}

SystemProxyOverrides::SystemProxyOverrides(SystemProxy proxy)
    : _proxy(std::move(proxy))
{}

std::unique_ptr<QNetworkAccessManager> SystemProxyOverrides::createHttpClient() const
{
    auto manager = std::make_unique<QNetworkAccessManager>();
    manager->setProxy(_proxy.toNetworkProxy());
    return manager;
}

void SystemProxyOverrides::install(std::shared_ptr<const SystemProxyOverrides> overrides)
{
    installedOverrides() = std::move(overrides);
}

const SystemProxyOverrides *SystemProxyOverrides::installed()
{
    return installedOverrides().get();
}

QCoro::Task<> installSystemProxyOverrides()
{
    // When read yields nothing, any overrides already installed stay in place.
    if (auto proxy = co_await SystemProxy::read())
        SystemProxyOverrides::install(std::make_shared<SystemProxyOverrides>(std::move(*proxy)));
}

} // namespace kestrine
