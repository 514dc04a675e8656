#pragma once

#include "foundation/json.h"
#include "foundation/xml_reader.h"

#include <QString>
#include <QStringList>

namespace kestrine {

// Turns the JSON form of a game-system or catalogue file into the equivalent XML element tree,
// which the XML readers then read. List items are named by a fixed table of wrapper names; a
// wrapper missing from it gets its naive singular and is reported once per thread.
class JsonToXmlConverter final
{
public:
    // The root is a "parentKey" naming it, or the single member "catalogue" or "gameSystem"
    // holding an object. Anything else throws FormatError; a "parentKey" that is not a text
    // throws FormatError too. Nesting deeper than the XML reader allows throws FormatError.
    static xml::Document toElement(const Json &root);

    // Logs a warning for each name not reported before on this thread.
    static void reportUnmapped(const QStringList &names);
    // The names reported on this thread, in the order first reported.
    static QStringList unmappedKeys();
};

} // namespace kestrine
