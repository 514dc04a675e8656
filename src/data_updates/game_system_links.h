#pragma once

#include "data_updates/direct_source.h"
#include "data_updates/direct_source_updater.h"
#include "foundation/json.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine {

// A predefined system of the links file, as the add-game-system dialog offers it.
struct PredefinedGameSystem
{
    QString name;
    QString url;

    bool operator==(const PredefinedGameSystem &) const = default;
};

// The remote list "game_system_links.json" of predefined systems and direct hosts, cached for
// five minutes per thread and shared by everyone on it.
class GameSystemLinks final
{
public:
    static constexpr std::chrono::milliseconds fetchTimeout{15'000};
    static constexpr std::chrono::minutes cacheLifetime{5};

    GameSystemLinks() = delete;

    // The address of the document (a setting).
    [[nodiscard]] static QUrl address();
    static void setAddress(QUrl address);
    // Forgets the cached document.
    static void clearCache();

    // The document, or none on any failure (logged).
    static QCoro::Task<std::optional<Json>> fetch();
    [[nodiscard]] static QList<DirectSourceEntry> directEntries(const Json &document);
    // None when the fetch failed.
    static QCoro::Task<std::optional<QList<DirectSourceEntry>>> fetchDirectEntries();
    static QCoro::Task<std::optional<DirectSourceEntry>> directEntryFor(QString systemDirectory);
    // "game_systems", "game_systems_v2" and "game_systems_direct", in that order, duplicates kept.
    [[nodiscard]] static QList<PredefinedGameSystem> parsePredefinedSystems(const Json &document);
};

// The links file as the direct-host planner's source of entries.
class GameSystemLinkEntries final : public DirectEntrySource
{
public:
    QCoro::Task<std::optional<QList<DirectSourceEntry>>> fetchDirectEntries() override;
};

} // namespace kestrine
