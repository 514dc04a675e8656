#include "export/export_settings.h"

#include "shell/app_environment.h"

#include <QUrl>

namespace kestrine {

namespace {

void readAddress(QString &target, const char *key)
{
    const QString name = QString::fromLatin1(key);
    if (!AppEnvironment::contains(name))
        return;
    QString value = AppEnvironment::value(name).trimmed();
    while (value.endsWith(u'/'))
        value.chop(1);
    if (!value.isEmpty())
        target = value;
}

} // namespace

ExportSettings ExportSettings::fromEnvironment()
{
    ExportSettings settings;
    readAddress(settings.webBase, "KESTRINE_WEB_BASE");
    readAddress(settings.apiBase, "KESTRINE_API_BASE");
    readAddress(settings.gameDatacards, "GAME_DATACARDS_BASE");
    readAddress(settings.adeptusMinimus, "ADEPTUS_MINIMUS_BASE");
    readAddress(settings.daimon, "DAIMON_BASE");
    readAddress(settings.findMyList, "FIND_MY_LIST_BASE");
    readAddress(settings.war40k, "WAR40K_BASE");
    readAddress(settings.armyAssist, "ARMY_ASSIST_BASE");
    readAddress(settings.auspexArray, "AUSPEX_ARRAY_BASE");
    readAddress(settings.yellowScribe, "YELLOWSCRIBE_BASE");
    return settings;
}

QString ExportSettings::webDomain() const
{
    return QUrl(webBase).host().toLower();
}

} // namespace kestrine
