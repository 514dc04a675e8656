/*
 * Builds a SettingsLinks from its defaults and lets AppEnvironment::readInto replace each field
 * from one environment variable. Only the two base addresses, webBase and feedbackBase, which
 * accountPage and feedbackEndpoint extend, are read with the flag set to true.
 */
#include "settings/settings_links.h"

#include "shell/app_environment.h"

namespace kestrine {

SettingsLinks SettingsLinks::fromEnvironment()
{
    // Starting from a default-constructed value means any field that readInto does not write keeps
    // its built-in address.
    SettingsLinks links;
    AppEnvironment::readInto(links.adminEmail, "KESTRINE_ADMIN_EMAIL", false);
    AppEnvironment::readInto(links.webBase, "KESTRINE_WEB_BASE", true);
    AppEnvironment::readInto(links.patchNotes, "KESTRINE_PATCH_NOTES_URL", false);
    AppEnvironment::readInto(links.releases, "KESTRINE_RELEASES_URL", false);
    AppEnvironment::readInto(links.discordInvite, "KESTRINE_DISCORD_URL", false);
    AppEnvironment::readInto(links.quorvaneSite, "KESTRINE_QUORVANE_URL", false);
    AppEnvironment::readInto(links.feedbackBase, "KESTRINE_FEEDBACK_URL", true);
    AppEnvironment::readInto(links.feedbackToken, "KESTRINE_FEEDBACK_TOKEN", false);
    return links;
}

} // namespace kestrine
