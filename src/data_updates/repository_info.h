#pragma once

#include "foundation/json.h"
#include "foundation/timestamp.h"

#include <QString>

#include <optional>

namespace kestrine {

// Where one installed repository branch came from and which commit is installed.
struct RepositoryInfo
{
    QString url;
    Timestamp lastDownloaded;
    QString lastCommitSha;
    QString branch = QStringLiteral("main");
    std::optional<QString> commitEtag;

    [[nodiscard]] Json toJson() const;
    // Throws FormatError on a missing required key or a value of the wrong type.
    static RepositoryInfo fromJson(const Json &json);

    // The owner and the repository name: the fourth and fifth "/"-separated parts of url.
    [[nodiscard]] std::optional<QString> owner() const;
    [[nodiscard]] std::optional<QString> repositoryName() const;

    bool operator==(const RepositoryInfo &) const = default;
};

} // namespace kestrine
