#pragma once

#include "gamedata/army_list.h"
#include "gamedata/game_profile.h"

#include "foundation/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace kestrine {

// The reference texts of a list's selected detachments, as the export service gathers them.
struct ShareReferencePayload final
{
    QString detachment;
    // Arrays of {"name", "description"} objects.
    Json armyRules = Json::array();
    Json detachmentRules = Json::array();
    // Array of stratagem objects.
    Json stratagems = Json::array();
    // Array of {"name", "rules", "stratagems"} objects, one per detachment.
    Json detachments = Json::array();
};

// What a share needs of the export and reference services. Registered by the export area.
class ShareExportService
{
public:
    virtual ~ShareExportService() = default;

    // Nothing when the list has no selected detachment; uses the reference provider of the
    // profile's edition for the list's game system.
    virtual QCoro::Task<std::optional<ShareReferencePayload>>
    buildShareReferencePayload(ArmyListPtr list, GameProfile profile) = 0;
    // The text export in the style "simple", "short", "detailed" or "wtc"; may throw.
    virtual QCoro::Task<QString> generateTextExport(ArmyListPtr list, QString style,
                                                    bool skipWebLink) = 0;
};

// The Quorvane force code of a list. Registered by the Quorvane area; never throws.
class QvForceListCodec
{
public:
    virtual ~QvForceListCodec() = default;
    // Nothing unless the list is a Quorvane list whose code can be made.
    virtual QCoro::Task<std::optional<QString>> codeFor(ArmyListPtr list) = 0;
};

// The record uploaded when a list is shared as a web link: what a reader without the game data
// needs to see the list. The four reference fields hold JSON text.
struct SharedArmyList final
{
    QString id;
    QString name;
    QString gameSystemName;
    std::optional<QString> catalogue;
    qint64 points = 0;
    QString rosterData;
    std::optional<QString> createdAt;
    std::optional<QString> expiresAt;
    std::optional<QString> detachment;
    std::optional<QString> disposition;
    std::optional<QString> armyRules;
    std::optional<QString> detachmentRules;
    std::optional<QString> stratagems;
    std::optional<QString> detachments;
    std::optional<QString> simpleText;
    std::optional<QString> shortText;
    std::optional<QString> detailedText;
    std::optional<QString> wtcText;
    std::optional<QString> ownerUserId;
    std::optional<QString> ownerUsername;
    std::optional<QString> game;
    std::optional<QString> forceCode;

    // Gathers the record for a list and its roster XML. A failing text export leaves out the
    // four texts; a missing export service or a failing reference payload throws.
    static QCoro::Task<SharedArmyList> fromArmyList(ArmyListPtr list, QString rosterXml);

    // Every field under its own name, in field order, absent values as null.
    [[nodiscard]] Json toJson() const;
};

} // namespace kestrine
