#pragma once

#include "gamedata/game_system.h"
#include "gamedata/handles.h"

#include <QByteArrayView>
#include <QString>

#include <memory>

namespace pugi {
class xml_node;
}

namespace kestrine {

// Reads game-system documents. Text whose root is not <gameSystem> throws FormatError
// "Invalid XML format: Expected <gameSystem> as root element."; malformed XML throws FormatError
// with the parser's message (logged first). Content never fails.
class GameSystemParser final
{
public:
    static std::shared_ptr<GameSystem> parseGameSystem(QByteArrayView utf8);
    static std::shared_ptr<GameSystem> parseGameSystem(const QString &text);
    // Reads a root element (also the one built from the JSON form).
    static std::shared_ptr<GameSystem> parseGameSystemElement(const pugi::xml_node &element);

    static SharedList<ForceEntry> parseForceEntries(const pugi::xml_node &element,
                                                    const QString &namespaceUri);
    static SharedList<CostType> parseCostTypes(const pugi::xml_node &element,
                                               const QString &namespaceUri);
    static SharedList<ProfileType> parseProfileTypes(const pugi::xml_node &element,
                                                     const QString &namespaceUri);
    static SharedList<Publication> parsePublications(const pugi::xml_node &element,
                                                     const QString &namespaceUri);
};

} // namespace kestrine
