#pragma once

#include <QUrl>

namespace kestrine {

// The maker's API server, shared by every client of it. Start-up takes the address from the
// configuration key "KESTRINE_API_BASE" when it names one.
struct MakerApiSettings
{
    QUrl apiBase{QStringLiteral("https://api.kestrine.app")};
};

} // namespace kestrine
