#pragma once

#include "foundation/json.h"

#include <QString>

#include <optional>

namespace kestrine {

// A write sent to the server and not yet confirmed.
struct OccPending
{
    QString writeId;
    qint64 baseVersion = 0;
    Json payload = Json::object();
    qint64 gen = 0;

    [[nodiscard]] Json toJson() const;
    // None unless writeId is a text, baseVersion and gen are numbers and payload is an object.
    [[nodiscard]] static std::optional<OccPending> fromJson(const Json &value);
};

// Declared in the order that callers compare by position.
enum class OccDecision { ignoreStale, upToDate, reclaimOwnWrite, adopt, merge };

[[nodiscard]] QString occDecisionName(OccDecision decision);

// The optimistic-concurrency state of one server-versioned document. Local edits are unsent
// exactly when localGen differs from syncedGen.
struct OccDocState
{
    qint64 version = 0;
    std::optional<Json> base;
    qint64 localGen = 0;
    qint64 syncedGen = 0;
    std::optional<OccPending> pending;
    std::optional<QString> etag;

    [[nodiscard]] OccDecision decide(const std::optional<QString> &lastWriteId,
                                     qint64 serverVersion) const;
    void adopt(Json serverBase, qint64 serverVersion, std::optional<QString> serverEtag);
    void confirm(const OccPending &write, qint64 serverVersion, std::optional<QString> serverEtag);
    void merged(Json serverBase, qint64 serverVersion, std::optional<QString> serverEtag,
                bool changed);
    void markEdited() { ++localGen; }

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static OccDocState fromJson(const Json &value);
};

} // namespace kestrine
