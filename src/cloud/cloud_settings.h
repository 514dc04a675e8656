#pragma once

#include "foundation/maker_api_settings.h"

#include <QString>

#include <optional>

namespace kestrine {

// Where the account and the maker's API server live, and the identity project's keys. Each address
// is read from the ".env" configuration and falls back to the public service.
struct CloudSettings
{
    static constexpr auto kDefaultIdentityUrl = "https://identitytoolkit.googleapis.com";
    static constexpr auto kDefaultTokenUrl = "https://securetoken.googleapis.com";
    static constexpr auto kDefaultDocumentUrl = "https://firestore.googleapis.com";
    static constexpr auto kDefaultProjectId = "kestrine-app";

    QString identityUrl = QString::fromLatin1(kDefaultIdentityUrl);
    QString tokenUrl = QString::fromLatin1(kDefaultTokenUrl);
    QString documentUrl = QString::fromLatin1(kDefaultDocumentUrl);
    // The maker's API server, one address for all its clients (KESTRINE_API_BASE).
    QString apiUrl = MakerApiSettings{}.apiBase.toString();
    QString defaultProjectId = QString::fromLatin1(kDefaultProjectId);
    // FIREBASE_API_KEY and FIREBASE_PROJECT_ID; none when the configuration lacks them.
    std::optional<QString> apiKey;
    std::optional<QString> projectId;

    // The values of the loaded ".env" configuration: FIREBASE_API_KEY, FIREBASE_PROJECT_ID,
    // KESTRINE_IDENTITY_URL, KESTRINE_TOKEN_URL, KESTRINE_DOCUMENT_URL, KESTRINE_API_BASE and
    // KESTRINE_DEFAULT_PROJECT_ID.
    [[nodiscard]] static CloudSettings fromEnvironment();
};

// The maker's API server address of the loaded configuration.
[[nodiscard]] QString apiServerUrl();

} // namespace kestrine
