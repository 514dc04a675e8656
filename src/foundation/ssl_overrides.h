#pragma once

#include <QSet>
#include <QString>

namespace kestrine {

// The process-wide set of host names trusted at run time, filled by the game-data downloader for
// the direct hosts it uses. It is a record only: certificate verification stays on for every host.
class WindowsSslOverrides final
{
public:
    // Adds the host trimmed and in lower case; a blank host adds nothing.
    static void trustHost(const QString &host);
    [[nodiscard]] static bool isTrusted(const QString &host);
    [[nodiscard]] static QSet<QString> trustedHosts();
    static void clearForTesting();
};

} // namespace kestrine
