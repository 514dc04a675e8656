/*
 * Picks the edition reference source the reference tab shows. A game held by
 * ReferenceGameSelection wins when the installed list allows it. Otherwise the active edition is
 * used, unless no installed system's source shares its cache key and some installed source is
 * available; in that case one of those replaces it. Without an AppController every id counts as
 * installed and the active edition is kept.
 */
#include "reference/edition_reference_source.h"

#include "app/app_controller.h"
#include "app/app_services.h"
#include "foundation/services.h"

namespace kestrine::ReferenceSourceResolver {

namespace {

// True when the controller lists the id, or lists nothing, or is not registered.
bool isInstalled(const QString &systemId)
{
    auto *controller = Services::tryFind<AppController>();
    if (!controller)
        return true;
    const QStringList &installed = controller->gameSystemIds.value();
    return installed.isEmpty() || installed.contains(systemId);
}

// An installed source with a reference, 40k first, when the active source is not installed.
std::optional<EditionReferenceSource> installedInstead(const EditionReferenceSource &active)
{
    auto *controller = Services::tryFind<AppController>();
    if (!controller)
        return std::nullopt;
    const QStringList installed = controller->gameSystemIds.value();
    QList<EditionReferenceSource> available;
    const QString activeKey = active.cacheKey();
    for (const QString &id : installed) {
        EditionReferenceSource source = EditionReferenceSource::forSystemId(id);
        // The match is by cache key, not by id. One installed system whose source shares the
        // active key keeps the active source, even if other sources were already collected.
        if (source.cacheKey() == activeKey)
            return std::nullopt;
        if (source.isAvailable())
            available.append(std::move(source));
    }
    for (const EditionReferenceSource &source : available) {
        if (source.profile().isWh40k())
            return source;
    }
    // An empty installed list also ends here, so the active source is kept. This agrees with
    // isInstalled treating an empty list as allowing every id.
    if (available.isEmpty())
        return std::nullopt;
    return available.first();
}

} // namespace

EditionReferenceSource forReferenceTab()
{
    QString picked;
    if (auto *selection = Services::tryFind<ReferenceGameSelection>())
        picked = selection->picked().value();
    if (!picked.isEmpty() && isInstalled(picked))
        return EditionReferenceSource::forSystemId(picked);
    EditionReferenceSource active = forActiveEdition();
    if (std::optional<EditionReferenceSource> instead = installedInstead(active))
        return *std::move(instead);
    return active;
}

} // namespace kestrine::ReferenceSourceResolver
