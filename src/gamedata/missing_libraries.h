#pragma once

#include "gamedata/catalogue.h"

#include <QStringList>

namespace kestrine {

// The names of the libraries that a faction and its loaded libraries link to but that did not
// load (neither their id nor their name is among the loaded libraries), in link order, once each.
[[nodiscard]] QStringList missingLibraryNames(const Catalogue &faction, const SharedList<Catalogue> &libraries);

} // namespace kestrine
