#pragma once

#include "gamedata/common_elements.h"
#include "gamedata/handles.h"
#include "gamedata/profile.h"
#include "gamedata/selection_entry.h"

#include <QString>

#include <optional>

namespace kestrine {

// A catalogue's link to a library catalogue.
struct CatalogueLink final
{
    QString id;
    QString name;
    QString targetId;
    QString type;
    bool importRootEntries = false;
};

// A faction or library catalogue. Its units are reached through `entryLinks` and the shared lists.
struct Catalogue final
{
    QString id;
    QString name;
    QString revision;
    bool library = false;
    QString type;
    SharedList<EntryLink> entryLinks;
    SharedList<CatalogueLink> catalogueLinks;
    SharedList<SelectionEntry> sharedSelectionEntries;
    OptionalList<SelectionEntryGroup> sharedSelectionEntryGroups;
    OptionalList<InfoGroup> sharedInfoGroups;
    SharedList<CategoryEntry> categoryEntries;
    SharedList<Rule> sharedRules;
    SharedList<Rule> rules;
    SharedList<Profile> sharedProfiles;
    OptionalList<Association> sharedAssociations;
    // Set by the loader for a homebrew pack's catalogue: the official catalogue it extends.
    std::optional<QString> homebrewBaseCatalogueId;
};

} // namespace kestrine
