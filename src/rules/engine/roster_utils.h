#pragma once

#include "gamedata/selection.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kestrine {

// One option line under a unit.
struct SubBullet final
{
    SelectionPtr selection;
    qint64 count = 0;
    // Under a model or unit line (or a pick assigned to one) rather than directly under the unit.
    bool nested = false;
    bool enhancement = false;
};

// How every view and export reads a unit: its option lines, enhancements, characters and models.
class RosterUtils final
{
public:
    RosterUtils() = delete;

    using SelectionTest = std::function<bool(const Selection &)>;

    // A rule or ability name that only marks an attachment ("Leader", "Support (2)", ...).
    [[nodiscard]] static bool isAttachmentMarkerName(const std::optional<QString> &name);
    [[nodiscard]] static bool isCharacterUnit(const Selection &selection);
    // `heuristic`: a positive "pts" cost may mark an enhancement too (for character units).
    [[nodiscard]] static bool isEnhancementSelection(const Selection &selection, bool heuristic);
    [[nodiscard]] static qint64 getTotalModelCount(const Selection &selection);
    [[nodiscard]] static bool unitProfilesCarryUnconditionalInvuln(const ProfileList &profiles);
    // Models and units first, then other picks, then enhancements; each by name, then id.
    static SelectionList &sortForBullets(SelectionList &selections, bool heuristic);
    // The option lines of a unit; leaves the child lists it walks in bullet order.
    [[nodiscard]] static std::vector<SubBullet> buildSubBullets(Selection &unit, const SelectionTest &show,
                                                                const SelectionTest &isUsed = {});

private:
    static QString _entryIdLeaf(const Selection &selection);
    static bool _dataHasEnhancementsCost();
    static const QSet<QString> &_enhancementGroupEntryIds();
    static bool _isModelType(const Selection &selection);
};

} // namespace kestrine
