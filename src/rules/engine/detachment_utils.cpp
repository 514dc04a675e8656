/*
 * Reads a list's chosen detachments and splits catalogue names into candidate faction names.
 */
#include "rules/engine/detachment_utils.h"

#include "rules/engine/roster_access.h"

#include "foundation/homebrew_names.h"
#include "gamedata/game_profile.h"

#include <QSet>

namespace kestrine::DetachmentUtils {

// Only top-level selections whose name contains the profile's label are scanned, and only their
// direct children count. A name seen in any force is kept once, in first-seen order.
QStringList selectedDetachmentNames(const ArmyList &list)
{
    const QString label = GameProfiles::forSystemId(list.gameSystemId).subfactionHostName;
    if (label.isEmpty())
        return {};
    QStringList names;
    QSet<QString> seen;
    for (const auto &force : list.forces()) {
        for (const auto &selection : force->selections) {
            if (!selection->name.contains(label))
                continue;
            for (const auto &child : roster::children(*selection)) {
                if (child->name.isEmpty() || seen.contains(child->name))
                    continue;
                seen.insert(child->name);
                names.append(child->name);
            }
        }
    }
    return names;
}

// "Grand - Faction" gives "Faction" then "Grand"; blank parts are dropped.
QStringList factionCandidatesForCatalogue(const QString &catalogueName)
{
    QString rest = catalogueName;
    rest.remove(u" [Homebrew]"_qs);
    QStringList parts;
    for (const QString &part : rest.split(u" - "_qs)) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    // For homebrew names with more than one part the last part is dropped before reversing.
    if (isHomebrewCatalogueName(catalogueName) && parts.size() > 1)
        parts.removeLast();
    std::reverse(parts.begin(), parts.end());
    return parts;
}

} // namespace kestrine::DetachmentUtils
