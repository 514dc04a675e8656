#pragma once

#include "gamedata/selection.h"
#include "gamedata/selection_entry.h"

#include <QString>

#include <functional>

class QWidget;

namespace kestrine {

// The informational sections of a selection in the editor: profiles, rules and keywords. Each
// gives null when it has nothing to show.
class SelectionInfoSections final
{
public:
    SelectionInfoSections() = delete;

    // The visible profiles, display modifiers applied to copies, sorted and grouped; the profile
    // named like the entry first and untitled. Games other than 40k get the generic profile list.
    [[nodiscard]] static QWidget *buildProfile(const OptionalList<Profile> &profiles, const SelectionEntry &entry,
                                               const Selection &selection, const Selection &unit,
                                               bool wh40k = true,
                                               const std::function<void(const QString &keyword)> &onKeyword = {});
    // Rule chips, or every rule's name and text in full.
    [[nodiscard]] static QWidget *buildRules(const OptionalList<Rule> &rules, bool fullText);
    // The "Keywords" section of the category links shown as keywords for the entry type; a chip
    // tap runs onKeyword when given, else shows the keyword's description.
    [[nodiscard]] static QWidget *buildCategoryLinks(const OptionalList<CategoryLink> &links, const QString &entryType,
                                                     const SharedList<Rule> &sharedRules,
                                                     std::function<void(const QString &keyword)> onKeyword = {});
    // The profiles in display order (without hidden ones and duplicate ids).
    [[nodiscard]] static std::vector<std::shared_ptr<Profile>> orderedProfiles(const OptionalList<Profile> &profiles,
                                                                               const QString &entryName);
};

} // namespace kestrine
