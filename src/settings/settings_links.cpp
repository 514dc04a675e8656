#include "settings/settings_links.h"

#include "shell/app_environment.h"

namespace kestrine {

namespace {

void readValue(QString &target, const char *key, bool isAddress)
{
    const QString name = QString::fromLatin1(key);
    if (!AppEnvironment::contains(name))
        return;
    QString value = AppEnvironment::value(name).trimmed();
    while (isAddress && value.endsWith(u'/'))
        value.chop(1);
    if (!value.isEmpty())
        target = value;
}

} // namespace

SettingsLinks SettingsLinks::fromEnvironment()
{
    SettingsLinks links;
    readValue(links.adminEmail, "KESTRINE_ADMIN_EMAIL", false);
    readValue(links.webBase, "KESTRINE_WEB_BASE", true);
    readValue(links.patchNotes, "KESTRINE_PATCH_NOTES_URL", false);
    readValue(links.releases, "KESTRINE_RELEASES_URL", false);
    readValue(links.discordInvite, "KESTRINE_DISCORD_URL", false);
    readValue(links.quorvaneSite, "KESTRINE_QUORVANE_URL", false);
    readValue(links.feedbackBase, "KESTRINE_FEEDBACK_URL", true);
    readValue(links.feedbackToken, "KESTRINE_FEEDBACK_TOKEN", false);
    return links;
}

} // namespace kestrine
