/*
 * Starts from the built-in addresses and lets each configured variable replace one of them; the
 * two tool time limits keep their defaults. webDomain reduces the web address to its host.
 */
#include "export/export_settings.h"

#include "shell/app_environment.h"

#include <QUrl>

namespace kestrine {

ExportSettings ExportSettings::fromEnvironment()
{
    ExportSettings settings;
    AppEnvironment::readInto(settings.webBase, "KESTRINE_WEB_BASE", true);
    AppEnvironment::readInto(settings.apiBase, "KESTRINE_API_BASE", true);
    AppEnvironment::readInto(settings.gameDatacards, "GAME_DATACARDS_BASE", true);
    AppEnvironment::readInto(settings.adeptusMinimus, "ADEPTUS_MINIMUS_BASE", true);
    AppEnvironment::readInto(settings.daimon, "DAIMON_BASE", true);
    AppEnvironment::readInto(settings.findMyList, "FIND_MY_LIST_BASE", true);
    AppEnvironment::readInto(settings.war40k, "WAR40K_BASE", true);
    AppEnvironment::readInto(settings.armyAssist, "ARMY_ASSIST_BASE", true);
    AppEnvironment::readInto(settings.auspexArray, "AUSPEX_ARRAY_BASE", true);
    AppEnvironment::readInto(settings.yellowScribe, "YELLOWSCRIBE_BASE", true);
    return settings;
}

QString ExportSettings::webDomain() const
{
    return QUrl(webBase).host().toLower();
}

} // namespace kestrine
