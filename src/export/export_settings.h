#pragma once

#include <QString>

#include <chrono>

namespace kestrine {

// The addresses the exports talk to, each a scheme and host without a trailing slash. Read from
// the ".env" configuration when it names them, else the public services.
struct ExportSettings
{
    // The product's web address, for deep links and join links (KESTRINE_WEB_BASE).
    QString webBase = QStringLiteral("https://kestrine.app");
    // The maker's API server, for the share service's health check (KESTRINE_API_BASE).
    QString apiBase = QStringLiteral("https://api.kestrine.app");
    QString gameDatacards = QStringLiteral("https://game-datacards.eu");
    QString adeptusMinimus = QStringLiteral("https://adeptus-minimus.app");
    QString daimon = QStringLiteral("https://unitcrunch.com");
    QString findMyList = QStringLiteral("https://findmylist.app");
    QString war40k = QStringLiteral("https://war40k.app");
    QString armyAssist = QStringLiteral("https://armyassist.app");
    QString auspexArray = QStringLiteral("https://auspexarray.app");
    QString yellowScribe = QStringLiteral("https://yellowscribe.app");
    // Limits of the Auspex Array and YellowScribe requests: making the connection, then the answer.
    std::chrono::milliseconds toolConnectLimit{15'000};
    std::chrono::milliseconds toolResponseLimit{30'000};

    // KESTRINE_WEB_BASE, KESTRINE_API_BASE, GAME_DATACARDS_BASE, ADEPTUS_MINIMUS_BASE, DAIMON_BASE,
    // FIND_MY_LIST_BASE, WAR40K_BASE, ARMY_ASSIST_BASE, AUSPEX_ARRAY_BASE, YELLOWSCRIBE_BASE.
    [[nodiscard]] static ExportSettings fromEnvironment();
    // The web address's host, lower-cased.
    [[nodiscard]] QString webDomain() const;
};

} // namespace kestrine
