#pragma once

#include "viewer/profile_grouping.h"

#include "gamedata/army_list.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kestrine {

class InGameUsageStore;

// A unit and the units attached to it, bodyguard first.
struct AttachmentGroup final
{
    QString bodyguardId;
    SelectionList members;
};

// Shows a unit and the units attached to it as one, and answers the usage questions of the unit
// tiles. Caches per selection object its grouped profiles, group members and weapon-bearer
// labels; the keys are held through shared ownership, so an address never stands for another
// object. Call clear() whenever the shown list is loaded or its rules change it.
class RosterGrouping final
{
public:
    // Groups in the order their first attached unit appears; an attached unit whose bodyguard
    // is not in the force is grouped under an "Unknown Unit" placeholder of number 0.
    [[nodiscard]] std::vector<AttachmentGroup> attachmentGroups(const Force &force) const;

    // A new selection standing for the group (names joined by " + ", the attached units'
    // profiles, counters and notes tagged with their names); records the members.
    SelectionPtr buildCombinedSelection(const SelectionList &members);
    // The recorded members of a combined selection, else the selection alone.
    [[nodiscard]] SelectionList membersOf(const SelectionPtr &selection) const;

    const GroupedProfiles &groupedProfilesFor(const SelectionPtr &selection);
    // Weapon profile key to the models carrying it, over the selection's members.
    const QHash<QString, QString> &weaponBearersFor(const SelectionPtr &selection);

    void clear();

    // Uses a one-shot weapon of the selection allows: its number (at least 1), else 1.
    [[nodiscard]] static qint64 maxWeaponCountForSelection(const Selection &selection);
    // Spent uses of the selection's own one-shot weapons.
    [[nodiscard]] static qint64 usedWeaponCountForSelection(const InGameUsageStore &store, const Selection &selection,
                                                            const Selection &topLevelSelection);
    // Any of the selection's own weapons has a spent use.
    [[nodiscard]] static bool hasUsedWeapons(const InGameUsageStore &store, const Selection &selection,
                                             const Selection &topLevelSelection);
    // An ability of the selection or a descendant has a spent use; the selection is its own
    // top-level unit when none is given.
    [[nodiscard]] static bool hasUsedAbilities(const InGameUsageStore &store, const Selection &selection,
                                               const Selection *topLevelSelection = nullptr);

private:
    struct Entry
    {
        std::optional<GroupedProfiles> groupedProfiles;
        std::optional<SelectionList> members;
        std::optional<QHash<QString, QString>> weaponBearers;
    };

    Entry &entryFor(const SelectionPtr &selection);
    // Drops the entries whose selection nobody but the cache holds any more.
    void shedDiscarded();

    std::unordered_map<SelectionPtr, Entry> _cache;
    std::size_t _shedThreshold = 256;
};

} // namespace kestrine
