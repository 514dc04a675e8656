/*
 * Keeps the trusted-host set in a function-local static. Names are trimmed and lower-cased on both
 * insert and lookup, so " Host.Example " and "host.example" match.
 */
#include "foundation/ssl_overrides.h"

namespace kestrine {

namespace {

QSet<QString> &runtimeTrustedHosts()
{
    static QSet<QString> hosts;
    return hosts;
}

} // namespace

void WindowsSslOverrides::trustHost(const QString &host)
{
    const QString normalized = host.trimmed().toLower();
    if (!normalized.isEmpty())
        runtimeTrustedHosts().insert(normalized);
}

bool WindowsSslOverrides::isTrusted(const QString &host)
{
    return runtimeTrustedHosts().contains(host.trimmed().toLower());
}

QSet<QString> WindowsSslOverrides::trustedHosts()
{
    // Returns a copy, so later trustHost calls do not change a set already returned.
    return runtimeTrustedHosts();
}

void WindowsSslOverrides::clearForTesting()
{
    runtimeTrustedHosts().clear();
}

} // namespace kestrine
