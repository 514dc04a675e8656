/*
 * Turns the reference data of a list's selected detachments into a share payload of JSON values.
 * buildShareReferencePayload reads the selected detachment names and awaits the provider's data
 * for them. payloadOf then copies the army rules, all detachment rules and all stratagems into
 * flat arrays, and adds one object per bundle holding that bundle's own rules and stratagems.
 */
#include "export/share_reference_payload.h"

#include "rules/reference/detachment_reference.h"
#include "rules/engine/detachment_utils.h"

namespace kestrine {

namespace {

// Accepts any record type with name and description fields and keeps the input order. An empty
// list gives an empty JSON array.
template <typename RuleRecord> Json ruleMaps(const QList<RuleRecord> &rules)
{
    Json out = Json::array();
    for (const RuleRecord &rule : rules)
        out.push_back(Json{{"name", rule.name}, {"description", rule.description}});
    return out;
}

Json stratagemMaps(const QList<Stratagem> &stratagems)
{
    Json out = Json::array();
    for (const Stratagem &s : stratagems) {
        out.push_back(Json{{"name", s.name},
                           {"cpCost", s.cpCost},
                           {"whenRules", s.whenRules},
                           {"targetRules", s.targetRules},
                           {"effectRules", s.effectRules},
                           {"restrictionRules", s.restrictionRules},
                           {"key", s.key},
                           {"secondaryEffect", s.secondaryEffect},
                           {"secondaryEffectAdditionalCpCost", s.secondaryEffectAdditionalCpCost}});
    }
    return out;
}

// The detachment field holds only the first selected name, while detachments gets one entry for
// every bundle in the loaded data.
ShareReferencePayload payloadOf(const QString &detachment, const DetachmentReferenceData &data)
{
    ShareReferencePayload payload;
    payload.detachment = detachment;
    payload.armyRules = ruleMaps(data.armyRules);
    payload.detachmentRules = ruleMaps(data.allRules());
    payload.stratagems = stratagemMaps(data.allStratagems());
    for (const DetachmentBundle &bundle : data.bundles) {
        payload.detachments.push_back(Json{{"name", bundle.name},
                                           {"rules", ruleMaps(bundle.rules)},
                                           {"stratagems", stratagemMaps(bundle.stratagems)}});
    }
    return payload;
}

} // namespace

QCoro::Task<std::optional<ShareReferencePayload>>
buildShareReferencePayload(ArmyListPtr list, std::shared_ptr<ReferenceDataProvider> provider)
{
    // With no selected detachment the task ends here, before the provider is asked for anything.
    const QStringList names = DetachmentUtils::selectedDetachmentNames(*list);
    if (names.isEmpty())
        co_return std::nullopt;
    const DetachmentReferenceData data =
        co_await DetachmentUtils::loadDetachmentReferenceData(names, list->catalogue, provider);
    std::optional<ShareReferencePayload> payload = payloadOf(names.first(), data);
    co_return payload;
}

} // namespace kestrine
