#pragma once

#include "editor/ui/selection_subfaction_host.h"
#include "editor/ui/subfaction_host_tiles.h"
#include "foundation/rx.h"
#include "gamedata/army_list.h"
#include "gamedata/game_profile.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

class QWidget;

namespace kestrine {

// A subfaction host's presentation: the editor's two tiles, the part the user opened, the
// matching reference page and the faction's details and rules.
class SubfactionHostPresenter final : public SubfactionHostTiles, public SubfactionHostViews
{
public:
    QWidget *build(const ArmyListPtr &list, const SelectionPtr &selection, const GameProfile &profile,
                   std::function<void()> open, QWidget *parent) override;
    std::optional<SubfactionHostPart> partFor(const Selection &selection, const GameProfile &profile) override;
    QWidget *factionDetails(const ArmyListPtr &list, const SelectionPtr &selection) override;

    // The part of the host the user last opened, shared by every roster; empty at start.
    [[nodiscard]] static Rx<std::optional<SubfactionHostPart>> &openedPart();
    // The reference page of the opened part: the first chosen subfaction's detachment page, or
    // the faction page; none when the selection is not the host.
    [[nodiscard]] static std::optional<std::pair<QString, QVariant>>
    referencePage(const ArmyList &list, const Selection &selection, const GameProfile &profile);
    // The first force's catalogue name that is not empty, else the list's catalogue.
    [[nodiscard]] static QString listFaction(const ArmyList &list);
    // The host selection of a list: the first top-level selection named as the profile's
    // force-options entry; none for 40k or without that label.
    [[nodiscard]] static SelectionPtr hostOf(const ArmyList &list);
    // The faction's rules and each chosen subfaction's rules as cards; null when the host and its
    // children have no profiles.
    [[nodiscard]] static QWidget *rulesSection(const ArmyList &list, QWidget *parent = nullptr);
};

// Registers the tiles and the views in the service registry.
void registerSubfactionHostViews();

} // namespace kestrine
