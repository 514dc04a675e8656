#pragma once

#include "gamedata/common_elements.h"
#include "gamedata/handles.h"
#include "gamedata/ordered_map.h"
#include "gamedata/profile.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace pugi {
class xml_node;
}

namespace kestrine {

using ProfilePtr = std::shared_ptr<Profile>;
using ProfileList = std::vector<ProfilePtr>;

// One category of a roster selection (a copy of a category link of its entry, or one that a
// modifier added).
struct Category final
{
    bool primary = false;
    QString entryId;
    QString id;
    QString name;
    SharedList<Rule> rules;
    ProfileList profiles;

    // Reads a roster `category` element with its `rules` and `profiles` children.
    static Category fromXml(const pugi::xml_node &element);
    static Category fromCategoryLink(const CategoryLink &link);
};

class Selection;
using SelectionPtr = std::shared_ptr<Selection>;
using SelectionList = std::vector<SelectionPtr>;

// One node of a roster's selection tree: a unit, a model stack or an upgrade. Mutable and changed
// on the UI thread only; other nodes refer to it by id (`attached`, `associatedTo`). Lists that
// are absent (not just empty) are std::nullopt.
class Selection final
{
public:
    Selection(QString id, QString name, QString entryId, qint64 number);

    QString id;
    QString name;
    // The "::" path of entry (and entry link) ids from the unit down; the last segment names the
    // entry this node was made from.
    QString entryId;
    qint64 number = 0;
    std::optional<QString> type;
    std::optional<std::vector<Category>> categories;
    std::optional<ProfileList> profiles;
    std::optional<SelectionList> selections;
    OptionalList<Cost> costs;
    std::optional<QString> publicationId;
    std::optional<QString> page;
    OptionalList<InfoLink> infoLinks;
    OptionalList<Constraint> constraints;
    OptionalList<Rule> rules;
    // The "::" path of the option groups the pick was made in.
    std::optional<QString> entryGroupId;
    // Set by the rules engine; never stored and never copied.
    std::optional<bool> hidden;
    std::optional<QString> notes;
    std::optional<QString> attached;
    std::optional<NamedCounters> counters;
    std::optional<bool> deployed;
    std::optional<QString> associatedTo;
    std::optional<QString> loadout;

    // A deep copy of the subtree. Copied descendants always get new ids, the top node keeps its
    // id only with preserveId; `associatedTo` ids inside the subtree are rewritten to the copies.
    [[nodiscard]] SelectionPtr clone(bool preserveId = false) const;

    // The ids of `associatedTo` without empty parts; storing an empty list clears it.
    [[nodiscard]] QStringList associatedToIds() const;
    void setAssociatedToIds(const QStringList &ids);

    // Counter names are sanitised (50 characters, trimmed); an empty name does nothing.
    void setCounter(const QString &name, qint64 value);
    void incrementCounter(const QString &name);
    void decrementCounter(const QString &name);
    // Exact names, not sanitised; removing the last counter leaves `counters` absent.
    void removeCounter(const QString &name);
    void duplicateCounter(const QString &name);

    // Sanitised to 1000 characters with line feeds kept.
    void setNotes(const QString &text);
    // Sanitised to 50 characters.
    void rename(const QString &text);
    void toggleDeployed();

    [[nodiscard]] bool isDeployed() const { return deployed.value_or(false); }
    // The child list, created empty when absent.
    SelectionList &children();
};

} // namespace kestrine
