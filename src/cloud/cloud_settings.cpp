/*
 * Reads the cloud addresses and identity keys from AppEnvironment into a CloudSettings that starts
 * with its built-in defaults. A key that is set replaces its default; an unset or blank key leaves
 * it.
 */
#include "cloud/cloud_settings.h"

#include "shell/app_environment.h"

namespace kestrine {

namespace {

// Trims spaces and every trailing slash, so " abc// " becomes "abc" and callers can append paths
// that begin with "/". A value that is only slashes ends up blank and keeps the default.
void readAddress(const char *key, QString &target)
{
    QString value = AppEnvironment::value(QString::fromLatin1(key)).trimmed();
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    if (!value.isEmpty())
        target = value;
}

std::optional<QString> readOptional(const char *key)
{
    const QString value = AppEnvironment::value(QString::fromLatin1(key)).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

CloudSettings CloudSettings::fromEnvironment()
{
    CloudSettings settings;
    readAddress("KESTRINE_IDENTITY_URL", settings.identityUrl);
    readAddress("KESTRINE_TOKEN_URL", settings.tokenUrl);
    readAddress("KESTRINE_DOCUMENT_URL", settings.documentUrl);
    readAddress("KESTRINE_API_BASE", settings.apiUrl);
    // The project id is trimmed but keeps trailing slashes, unlike the addresses.
    if (auto project = readOptional("KESTRINE_DEFAULT_PROJECT_ID"))
        settings.defaultProjectId = *project;
    settings.apiKey = readOptional("FIREBASE_API_KEY");
    settings.projectId = readOptional("FIREBASE_PROJECT_ID");
    return settings;
}

QString apiServerUrl()
{
    return CloudSettings::fromEnvironment().apiUrl;
}

} // namespace kestrine
