#pragma once

#include "rules/engine/constraints_service.h"

#include "gamedata/army_list.h"
#include "gamedata/game_profile.h"
#include "gamedata/selection_entry.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

class ResolvedLinks;
class UnitConstraintModifiers;

// A required option that is entirely absent from a unit's tree.
struct MissingRequiredChild final
{
    // The selection under which the option is missing.
    const Selection *parent = nullptr;
    Shared<SelectionEntry> entry;
    // The effective "min" constraint scaled by the parent's number, id "missing-required-" + id.
    Constraint constraint;
    // The selection names from the unit down to the parent, then the entry's name.
    QStringList path;
};

// Checks a roster against the constraints of its game data and a few rules of its own; never
// changes the list. Holds the game profile of the run in progress, so one instance serves one
// validation at a time.
class RosterConstraintsService : public ConstraintsService
{
public:
    RosterConstraintsService();
    ~RosterConstraintsService() override;

    // Force by force (force entry, Warlord, units; repeated force-wide violations removed), then
    // attached groups, then the disposition.
    [[nodiscard]] std::vector<ConstraintViolation> validateArmyList(const ArmyList &list) override;
    // The checks of one unit alone: its entry tree, missing options, extra categories, attachment.
    [[nodiscard]] std::vector<ConstraintViolation> validateUnit(const Selection &unit, const Force &force,
                                                                const ArmyList &list);
    // Needs no validation run.
    [[nodiscard]] std::vector<MissingRequiredChild> missingRequiredChildren(const Selection &unit);
    // Removes the picks that are hidden now.
    bool assessHidden(Selection &unit, const SharedList<SelectionEntryGroup> &sharedGroups) override;

    // Groups of a unit and the units attached to it that carry more than one enhancement. The
    // test leaves a group alone when it holds for any member.
    [[nodiscard]] static std::vector<ConstraintViolation>
    attachedGroupEnhancementViolations(const ArmyList &list, const std::function<bool(const Selection &)> &leaveAlone,
                                       bool hasEnhancementsCost);

    // The wording of a broken constraint without a message of its own, in the form of the held
    // profile (or, outside a run, of the host's current list).
    [[nodiscard]] QString generateViolationMessage(const Constraint &constraint, const QStringList &path,
                                                   qint64 count, const QString &countedNoun = {},
                                                   const SelectionEntryGroup *currentGroup = nullptr) const;
    // What an association constraint counts: its child name, or the name of the shared category
    // its child id names; empty otherwise.
    [[nodiscard]] static QString associationNoun(const Constraint &constraint);

    // The profile held by the run in progress.
    [[nodiscard]] const std::optional<GameProfile> &heldProfile() const { return _profile; }
    // The memo of the units' constraint modifiers while a run is in progress, else nullptr.
    [[nodiscard]] UnitConstraintModifiers *unitModifiers() const { return _unitModifiers.get(); }

private:
    class Run;
    ResolvedLinks &currentLinks();
    std::vector<MissingRequiredChild> missingRequiredChildren(const Selection &unit, ResolvedLinks &links);
    std::vector<ConstraintViolation> validateArmyListHeld(const ArmyList &list);
    std::vector<ConstraintViolation> validateForce(const Force &force, const ArmyList &list);
    std::vector<ConstraintViolation> validateForceEntryConstraints(const Force &force);
    std::vector<ConstraintViolation> validateWarlord(const Force &force);
    std::vector<ConstraintViolation> validateSelection(const Selection &unit, const Force &force,
                                                       const ArmyList &list);

    std::optional<GameProfile> _profile;
    // The units' constraint modifiers of the run in progress.
    std::unique_ptr<UnitConstraintModifiers> _unitModifiers;
    // Link resolutions, kept while the loaded data and the index stay the same. A service belongs
    // to one host and is used on that host's thread.
    std::unique_ptr<ResolvedLinks> _links;
};

} // namespace kestrine
