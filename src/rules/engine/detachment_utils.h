#pragma once

#include "gamedata/army_list.h"

#include <QStringList>

namespace kestrine {

// What other parts need of a list's detachment picks (top-level selections whose name carries
// the game profile's force-options label, with the chosen detachments as children).
namespace DetachmentUtils {

// The non-empty child names of every such pick, each once, in order; empty for game systems
// without a force-options label.
[[nodiscard]] QStringList selectedDetachmentNames(const ArmyList &list);

// The faction names of a catalogue name, most specific first ("Grand - Faction" gives Faction,
// Grand); a compiled homebrew catalogue's own pack name is left out.
[[nodiscard]] QStringList factionCandidatesForCatalogue(const QString &catalogueName);

} // namespace DetachmentUtils

} // namespace kestrine
