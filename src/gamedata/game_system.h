#pragma once

#include "gamedata/common_elements.h"
#include "gamedata/handles.h"
#include "gamedata/profile.h"
#include "gamedata/selection_entry.h"

#include "foundation/json.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace pugi {
class xml_node;
}

namespace kestrine {

// A kind of cost, such as points. The default limit is present only when it is a number above 0.
struct CostType final
{
    QString id;
    QString name;
    std::optional<double> defaultCostLimit;

    static Shared<CostType> fromXml(const pugi::xml_node &element);
};

struct ProfileType final
{
    QString id;
    QString name;

    static Shared<ProfileType> fromXml(const pugi::xml_node &element);
};

struct Publication final
{
    QString id;
    QString name;
    QString shortName;
    QString publisher;
    QString publicationDate;

    static Shared<Publication> fromXml(const pugi::xml_node &element);
    // The five texts under "id", "name", "shortName", "publisher", "publicationDate".
    [[nodiscard]] Json toJson() const;
};

// A kind of force that a list can contain. Equal when id and name are equal.
struct ForceEntry final
{
    QString id;
    QString name;
    bool hidden = false;
    SharedList<CategoryLink> categoryLinks;
    SharedList<Constraint> constraints;
    SharedList<Modifier> modifiers;

    static Shared<ForceEntry> fromXml(const pugi::xml_node &element, const QString &namespaceUri);

    friend bool operator==(const ForceEntry &a, const ForceEntry &b)
    {
        return a.id == b.id && a.name == b.name;
    }
};

inline size_t qHash(const ForceEntry &entry, size_t seed = 0)
{
    return qHash(entry.id, seed) ^ qHash(entry.name, seed);
}

// A game-system document.
struct GameSystem final
{
    QString id;
    QString name;
    QString type;
    SharedList<CostType> costTypes;
    SharedList<CategoryEntry> categoryEntries;
    SharedList<SelectionEntry> sharedSelectionEntries;
    OptionalList<SelectionEntryGroup> sharedSelectionEntryGroups;
    SharedList<ForceEntry> forceEntries;
    SharedList<Rule> sharedRules;
    SharedList<Profile> sharedProfiles;

    // The root element of a game-system document.
    static std::shared_ptr<GameSystem> fromXml(const pugi::xml_node &element,
                                               const QString &namespaceUri);
};

} // namespace kestrine

template <> struct std::hash<kestrine::ForceEntry>
{
    size_t operator()(const kestrine::ForceEntry &entry) const noexcept
    {
        return kestrine::qHash(entry);
    }
};
