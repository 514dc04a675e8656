#pragma once

#include "cloud/authenticated_api_service.h"
#include "cloud/cloud_settings.h"
#include "foundation/json.h"
#include "foundation/timestamp.h"
#include "shell/start_up_services.h"

#include <QList>

namespace kestrine {

struct RemotePreference
{
    QString key;
    Json value;
    bool deleted = false;
    Timestamp updatedAt;
};

struct RemotePreferences
{
    QList<RemotePreference> entries;
    std::optional<QString> serverTime;
    bool delta = false;
};

struct PreferencePushResult
{
    QString key;
    bool applied = false;
    std::optional<RemotePreference> current;
};

// One row sent by a push.
struct PreferencePushRow
{
    QString key;
    Json value;
    bool deleted = false;
    Timestamp updatedAt;
};

// The account preferences on the maker's API server: GET /api/preferences and
// POST /api/preferences/batch.
class PreferenceApiClient final : public PreferenceApiService, public AuthenticatedApiService
{
public:
    static constexpr int kBatchSize = 100;

    explicit PreferenceApiClient(QString baseUrl = apiServerUrl());

    [[nodiscard]] QString logTag() const override { return QStringLiteral("[PreferenceApi]"); }
    // None when no request was made or it failed (logged).
    QCoro::Task<std::optional<RemotePreferences>> fetch(std::optional<QString> since);
    QCoro::Task<std::optional<QList<PreferencePushResult>>> push(QList<PreferencePushRow> rows);

    // A row as the server sends it; none when it has no key or no readable time.
    [[nodiscard]] static std::optional<RemotePreference> readRow(const Json &row);
};

} // namespace kestrine
