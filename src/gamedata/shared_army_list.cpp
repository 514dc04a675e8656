/*
 * Assembles the record that a web share uploads from an army list and its roster XML, using
 * services looked up in the registry, and turns it into JSON. fromArmyList asks the export service
 * for the detachment reference payload, then asks the optional codec for a force code, copies the
 * list's fields and finally renders four text exports in turn. toJson writes each field, with
 * absent optionals as null.
 */
#include "gamedata/shared_army_list.h"

#include "gamedata/roster_log.h"

#include "foundation/errors.h"
#include "foundation/services.h"

#include <array>

namespace kestrine {

namespace {

// An absent value becomes JSON null rather than dropping the key, so toJson always emits every
// key.
Json orNull(const std::optional<QString> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

QCoro::Task<SharedArmyList> SharedArmyList::fromArmyList(ArmyListPtr list, QString rosterXml)
{
    const GameProfile profile = GameProfiles::forSystemId(list->gameSystemId);
    ShareExportService *exports = Services::tryFind<ShareExportService>();
    // Without the export service nothing can be gathered, so the task fails with StateError before
    // any await.
    if (!exports)
        throw StateError(QStringLiteral("ExportService is not registered"));

    // Named results: GCC 12 mishandles temporaries inside co_await expressions.
    const std::optional<ShareReferencePayload> payload =
        co_await exports->buildShareReferencePayload(list, profile);

    // When no codec is registered, forceCode stays empty and the JSON carries null.
    std::optional<QString> forceCode;
    if (QvForceListCodec *codec = Services::tryFind<QvForceListCodec>())
        forceCode = co_await codec->codeFor(list);

    SharedArmyList record;
    record.id = list->id;
    record.name = list->name;
    record.gameSystemName = list->gameSystemName;
    record.catalogue = list->catalogue;
    record.points = list->points;
    record.disposition = list->disposition;
    record.rosterData = rosterXml;
    // With no selected detachment the payload is absent and all five reference fields stay empty.
    // The four arrays are stored as text produced by dumpCompact, not as nested JSON.
    if (payload) {
        record.detachment = payload->detachment;
        record.stratagems = dumpCompact(payload->stratagems);
        record.detachmentRules = dumpCompact(payload->detachmentRules);
        record.armyRules = dumpCompact(payload->armyRules);
        record.detachments = dumpCompact(payload->detachments);
    }
    record.game = profile.gameKey;
    record.forceCode = forceCode;

    // A throw from any style drops all four texts, because they are assigned only after the loop
    // finishes; the record is still returned.
    try {
        std::array<QString, 4> texts;
        const std::array<QString, 4> styles{QStringLiteral("simple"), QStringLiteral("short"),
                                            QStringLiteral("detailed"), QStringLiteral("wtc")};
        // Styles are awaited one at a time, so texts[i] belongs to styles[i], and the assignments
        // below depend on this order.
        for (std::size_t i = 0; i < styles.size(); ++i) {
            const QString style = styles[i];
            texts[i] = co_await exports->generateTextExport(list, style, true);
        }
        record.simpleText = texts[0];
        record.shortText = texts[1];
        record.detailedText = texts[2];
        record.wtcText = texts[3];
    } catch (const std::exception &error) {
        logRosterDebug(QStringLiteral("Error generating text exports: ") + errorText(error));
    }
    co_return record;
}

Json SharedArmyList::toJson() const
{
    return Json{
        {"id", id},
        {"name", name},
        {"gameSystemName", gameSystemName},
        {"catalogue", orNull(catalogue)},
        {"points", points},
        {"rosterData", rosterData},
        {"createdAt", orNull(createdAt)},
        {"expiresAt", orNull(expiresAt)},
        {"detachment", orNull(detachment)},
        {"disposition", orNull(disposition)},
        {"armyRules", orNull(armyRules)},
        {"detachmentRules", orNull(detachmentRules)},
        {"stratagems", orNull(stratagems)},
        {"detachments", orNull(detachments)},
        {"simpleText", orNull(simpleText)},
        {"shortText", orNull(shortText)},
        {"detailedText", orNull(detailedText)},
        {"wtcText", orNull(wtcText)},
        {"ownerUserId", orNull(ownerUserId)},
        {"ownerUsername", orNull(ownerUsername)},
        {"game", orNull(game)},
        {"forceCode", orNull(forceCode)},
    };
}

} // namespace kestrine
