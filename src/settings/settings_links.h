#pragma once

#include <QString>
#include <QUrl>

namespace kestrine {

// The outside pages and addresses the settings and about screens use, read from the ".env"
// configuration: KESTRINE_ADMIN_EMAIL, KESTRINE_WEB_BASE, KESTRINE_PATCH_NOTES_URL,
// KESTRINE_RELEASES_URL, KESTRINE_DISCORD_URL, KESTRINE_QUORVANE_URL, KESTRINE_FEEDBACK_URL and
// KESTRINE_FEEDBACK_TOKEN. The token is never logged or shown.
struct SettingsLinks
{
    // Empty: nobody is the administrator.
    QString adminEmail;
    QString webBase = QStringLiteral("https://kestrine.app");
    QString patchNotes = QStringLiteral("https://itch.io/projects/kestrine?tab=devlogs");
    QString releases = QStringLiteral("https://github.com/kestrine-app/kestrine/releases/latest");
    QString discordInvite = QStringLiteral("https://discord.gg/kestrine");
    QString quorvaneSite = QStringLiteral("https://quorvane.com");
    // The feedback service's base address; the endpoint is "/v1/feedback" below it.
    QString feedbackBase = QStringLiteral("https://feedback.kestrine.app");
    QString feedbackToken;

    [[nodiscard]] static SettingsLinks fromEnvironment();
    [[nodiscard]] QUrl accountPage() const { return QUrl(webBase + QStringLiteral("/profile.html")); }
    [[nodiscard]] QUrl feedbackEndpoint() const
    {
        return QUrl(feedbackBase + QStringLiteral("/v1/feedback"));
    }
};

} // namespace kestrine
