/*
 * Names the linked libraries that did not load. It gathers the ids and names of the loaded
 * catalogues, then scans the faction's links and each library's links.
 */
#include "gamedata/missing_libraries.h"

#include <QSet>

namespace kestrine {

QStringList missingLibraryNames(const Catalogue &faction, const SharedList<Catalogue> &libraries)
{
    QSet<QString> loaded{faction.id, faction.name};
    for (const auto &library : libraries) {
        if (library && !library->id.isEmpty())
            loaded << library->id << library->name;
    }
    QStringList missing;
    const auto collect = [&](const Catalogue &catalogue) {
        for (const auto &link : catalogue.catalogueLinks) {
            // A link counts as loaded if either its target id or its name is in the set; the check
            // on missing keeps each name once.
            if (link && !loaded.contains(link->targetId) && !loaded.contains(link->name) && !missing.contains(link->name))
                missing << link->name;
        }
    };
    collect(faction);
    for (const auto &library : libraries) {
        if (library)
            collect(*library);
    }
    return missing;
}

} // namespace kestrine
