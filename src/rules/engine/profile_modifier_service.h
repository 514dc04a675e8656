#pragma once

#include "gamedata/army_list.h"
#include "gamedata/modifier.h"
#include "gamedata/selection.h"
#include "gamedata/selection_entry.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

namespace kestrine {

// Applies the modifiers that change the profiles of a roster's selections. Its bookkeeping is
// per thread, so a worker's rules host keeps its own.
class ProfileModifierService final
{
public:
    ProfileModifierService() = delete;

    // Given a selection, the selections of the first force and the top-level selection: the
    // parent, or a placeholder with the empty id.
    using ParentLookup = std::function<const Selection *(const Selection &,
                                                         const std::vector<const Selection *> &,
                                                         const Selection &)>;
    using ModifierTest = std::function<bool(const Modifier &, const Selection &, const Selection &)>;
    using RepeatCount = std::function<int(const Modifier &, const Selection &, const Selection &)>;

    static void handleProfileModifier(Selection &sourceSelection, const Modifier &modifier,
                                      const ForceList &forces, const ParentLookup &parentLookup,
                                      Selection &topLevelSelection);
    static void applyProfileLocalModifiersToSelection(const ModifierTest &evaluateModifier,
                                                      const RepeatCount &evaluateRepeat,
                                                      const Profile &profile, Selection &selection,
                                                      const Selection &topLevelSelection);
    // Applies the profile's own modifiers to the profile itself (a copy made by the caller), for
    // an entry shown before it is added; decided through the current rules host.
    static void applyProfileLocalModifiersForDisplay(const SelectionEntry &entry, const Selection &parentSelection,
                                                     Profile &profile, const Selection &topLevelSelection);
    [[nodiscard]] static bool doesModifierAffectProfile(const Modifier &modifier, const Profile &profile);
    [[nodiscard]] static bool isRosterScoped(const Modifier &modifier);
    [[nodiscard]] static bool treeHasMatchingProfiles(Selection &root, const Modifier &modifier);
    static int applyRosterScopedModifierToTree(Selection &root, const Modifier &modifier,
                                               const Selection &sourceSelection);
    static void clearAppliedModifiers();

    // The profile type an affects text names; empty when it names none.
    [[nodiscard]] static QString profileTypeOf(const QString &affects);
    // Changes one characteristic of the profile (or annotates its name) as the modifier says.
    static void applyToProfile(Profile &profile, const Modifier &modifier);
};

} // namespace kestrine
