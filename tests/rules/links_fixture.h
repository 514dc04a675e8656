/*
 * Sets up a rules host loaded only with the links.cat catalogue fixture, with no game system. It
 * also offers free helpers that build entry links, costs and category links with just the fields
 * tests need. A test constructs LinksFixture, which sets the catalogue and then fills the host's
 * shared selection entries. The test then finds entries by id with indexed. The make helpers stand
 * alone and touch no host state.
 */
#pragma once

#include "test_host.h"

namespace kestrine::test {

// A host over the links fixture catalogue (no game system).
struct LinksFixture
{
    TestRulesHost host;

    LinksFixture()
    {
        host.catalogue().setValue(loadCatalogueFixture("links.cat"));
        // This runs after the catalogue value is set, so the shared entries it fills come from
        // links.cat.
        host.populateSharedSelectionEntries(true);
    }

    // A linear scan that returns the first entry whose id matches exactly, or nullptr when none
    // does.
    [[nodiscard]] Shared<SelectionEntry> indexed(const QString &id) const
    {
        for (const auto &entry : *host.sharedSelectionEntries) {
            if (entry->id == id)
                return entry;
        }
        return nullptr;
    }
};

// The link's name is set to its id, and the type defaults to "selectionEntry" unless the caller
// passes another.
inline std::shared_ptr<EntryLink> makeLink(const QString &id, const QString &targetId,
                                           const QString &type = QStringLiteral("selectionEntry"))
{
    auto link = std::make_shared<EntryLink>();
    link->id = id;
    link->name = id;
    link->targetId = targetId;
    link->type = type;
    return link;
}

inline Shared<Cost> makeCost(const QString &name, const QString &typeId, const QString &value)
{
    auto cost = std::make_shared<Cost>();
    cost->name = name;
    cost->typeId = typeId;
    cost->value = value;
    return cost;
}

inline Shared<CategoryLink> makeCategoryLink(const QString &id, const QString &targetId, bool primary)
{
    auto category = std::make_shared<CategoryLink>();
    category->id = id;
    category->targetId = targetId;
    category->name = id;
    category->primary = primary;
    return category;
}

} // namespace kestrine::test
