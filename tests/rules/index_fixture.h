#pragma once

#include "test_host.h"

namespace kestrine::test {

// A host holding the index fixture: game system, faction catalogue, a library the faction
// imports and one it does not.
struct IndexFixture
{
    TestRulesHost host;

    IndexFixture()
    {
        host.gameSystem().setValue(loadGameSystemFixture("index.gst"));
        host.catalogue().setValue(loadCatalogueFixture("index.cat"));
        host.libraries().setValue(std::make_shared<const SharedList<Catalogue>>(SharedList<Catalogue>{
            loadCatalogueFixture("index_lib.cat"), loadCatalogueFixture("index_other.cat")}));
        host.populateSharedSelectionEntries(true);
    }

    [[nodiscard]] QStringList entryKeys(const SharedList<SelectionEntry> &entries) const
    {
        QStringList keys;
        for (const auto &entry : entries)
            keys << (entry->entryLinkid.isEmpty() ? entry->id : entry->id + u'@' + entry->entryLinkid);
        return keys;
    }
};

} // namespace kestrine::test
