#pragma once

#include "gamedata/selection.h"

#include "foundation/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrine {

// What the picker asks the list-defaults worker to build; sent across threads as a message map.
struct ListDefaultsRequest final
{
    QString gameSystem;
    QString name;
    QStringList factions;
    bool legends = false;
    // 0: the size the data builds by default.
    int models = 0;
    // Saved unit defaults keyed "<game system>::<catalogue>::<entry id>"; an object.
    Json unitDefaults = Json::object();

    // The six fields in the order of the request message.
    [[nodiscard]] Json toMessage() const;
    // Throws FormatError for a missing key or a value of the wrong type.
    [[nodiscard]] static ListDefaultsRequest fromMessage(const Json &message);
};

// The worker's answer for one request: the one-unit roster as roster XML.
struct ListDefaultsResult final
{
    QString xml;
    QString unitId;
    bool savedDefault = false;
};

// A built unit parsed back from the roster XML.
struct ListDefaultsUnit final
{
    SelectionPtr selection;
    bool savedDefault = false;
    QString catalogue;
};

} // namespace kestrine
