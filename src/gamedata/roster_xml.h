#pragma once

#include "gamedata/army_list.h"

#include <QString>

#include <vector>

namespace pugi {
class xml_node;
}

namespace kestrine {

struct ArmyListMetadata;

// The roster file: one XML document in the BattleScribe roster layout with the application's
// own attributes. Pure functions of their input.
class ArmyListParser final
{
public:
    // The document with its fixed layout and escaping.
    [[nodiscard]] static QString generateXml(const ArmyList &list);

    // The whole list. Throws FormatError for text that is not well-formed XML and for a
    // selection whose number is not an integer.
    [[nodiscard]] static ArmyList parseArmyList(const QString &text);

    // Only the fields of the list's index row. Throws FormatError when the text is not XML or
    // has no `roster` element (after a debug log line).
    [[nodiscard]] static ArmyListMetadata parseMetadataOnly(const QString &text);

    // Readers of the direct child containers of an element and their items, in document order.
    [[nodiscard]] static ForceList parseForces(const pugi::xml_node &element);
    [[nodiscard]] static SelectionList parseSelections(const pugi::xml_node &element);
    [[nodiscard]] static std::vector<Category> parseCategories(const pugi::xml_node &element);
    [[nodiscard]] static ProfileList parseProfiles(const pugi::xml_node &element);
    [[nodiscard]] static SharedList<Rule> parseRules(const pugi::xml_node &element);
    [[nodiscard]] static SharedList<Cost> parseCosts(const pugi::xml_node &element);
    [[nodiscard]] static std::vector<CostLimit> parseCostLimits(const pugi::xml_node &element);
};

} // namespace kestrine
