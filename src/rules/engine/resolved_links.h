#pragma once

#include "rules/engine/rules_host.h"

#include <QHash>

namespace kestrine {

// Entry-link resolutions remembered between validation runs: a resolution depends only on the
// link and the shared-entry index, so they are kept until the loaded data or the index changes.
// Links and resolved entries are kept alive, so an entry seen twice is the same object.
class ResolvedLinks final
{
public:
    explicit ResolvedLinks(RulesHost &host)
        : _host(host)
    {
    }

    [[nodiscard]] const RulesHost &host() const { return _host; }

    // Forgets everything when the loaded data or the index is not what the resolutions saw.
    void forgetIfStale()
    {
        const Shared<GameSystem> gameSystem = _host.gameSystem().value();
        const Shared<Catalogue> catalogue = _host.catalogue().value();
        const LibraryList libraries = _host.libraries().value();
        if (gameSystem == _gameSystem && catalogue == _catalogue && libraries == _libraries
            && _host.sharedSelectionEntries == _entries && _host.sharedSelectionEntryGroups == _groups)
            return;
        _resolved.clear();
        _gameSystem = gameSystem;
        _catalogue = catalogue;
        _libraries = libraries;
        _entries = _host.sharedSelectionEntries;
        _groups = _host.sharedSelectionEntryGroups;
    }

    [[nodiscard]] EntryOrGroup resolve(const Shared<EntryLink> &link, bool allowGroups = false, bool groupOnly = false)
    {
        const quintptr key = reinterpret_cast<quintptr>(link.get()) * 4 + (allowGroups ? 1 : 0) + (groupOnly ? 2 : 0);
        auto found = _resolved.find(key);
        if (found == _resolved.end())
            found = _resolved.insert(key, {link, _host.getSelectionEntryFromEntryLink(*link, allowGroups, groupOnly)});
        return found->resolved;
    }

private:
    struct Resolution
    {
        // Held so that its address is not reused while remembered.
        Shared<EntryLink> link;
        EntryOrGroup resolved;
    };

    RulesHost &_host;
    QHash<quintptr, Resolution> _resolved;
    // What the resolutions were made from, held so that no address is reused while remembered.
    Shared<GameSystem> _gameSystem;
    Shared<Catalogue> _catalogue;
    LibraryList _libraries;
    std::shared_ptr<SharedList<SelectionEntry>> _entries;
    std::shared_ptr<SharedList<SelectionEntryGroup>> _groups;
};

} // namespace kestrine
