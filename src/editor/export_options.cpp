/*
 * Decides which export actions the export menu offers for a list. exportFlagsFor reduces the
 * list's game system, crusade status and the user's per-tool switches to plain booleans, and
 * exportCategories turns those booleans alone into ordered categories of labelled entries, so the
 * menu can be built from flags without a list. Every category that gets appended holds at least
 * one entry: Text and Files always do, and each of the others is appended only under a condition
 * that guarantees one of its entries.
 */
#include "editor/export_options.h"

#include "app/app_services.h"
#include "gamedata/edition.h"
#include "gamedata/game_profile.h"
#include "rules/validation/cost_service.h"

namespace kestrine {

namespace {

// A tool shows only when the game supports integrations and its visibility switch is on; an
// 11th-edition list also needs the tool's 11th-edition switch. Example: with visible true and
// eleventh false, the result is false for an 11th-edition list and true for any other list.
bool toolShown(bool outsideTools, bool eleventhList, const Rx<bool> &visible, const Rx<bool> &eleventh)
{
    return outsideTools && visible.value() && (!eleventhList || eleventh.value());
}

void addIf(QList<ExportEntry> &entries, bool condition, const QString &label, ExportAction action,
           const QString &subtitle = {})
{
    if (condition)
        entries.append({label, subtitle, action});
}

} // namespace

ExportFlags exportFlagsFor(const ArmyList &list, const ExportToolSwitches &switches)
{
    const Edition edition = EditionUtils::editionFor(list.gameSystemId);
    // An unknown edition never counts as 11th edition even when its id matches, so its tools
    // follow only the visibility switches.
    const bool is11e = edition.id == QLatin1String("wh40k-11e") && !edition.isUnknown;
    const GameProfile profile = GameProfiles::forSystemId(list.gameSystemId);
    ExportFlags flags;
    flags.isWh40k = profile.isWh40k();
    flags.isQuorvane = profile.isQuorvane();
    flags.isCrusade = CostService::instance().isCrusadeForce(list);
    flags.hobby = profile.supportsHobby;
    flags.outsideTools = profile.supportsIntegrations;
    flags.webShare = profile.supportsShareLinks;
    const bool tools = flags.outsideTools;
    flags.armyAssist = toolShown(tools, is11e, switches.armyAssistVisible, switches.armyAssistEleventh);
    flags.war40k = toolShown(tools, is11e, switches.war40kVisible, switches.war40kEleventh);
    flags.auspexArray = toolShown(tools, is11e, switches.auspexArrayVisible, switches.auspexArrayEleventh);
    flags.adeptusMinimus =
        toolShown(tools, is11e, switches.adeptusMinimusVisible, switches.adeptusMinimusEleventh);
    flags.daimonUnitCrunch =
        toolShown(tools, is11e, switches.daimonUnitCrunchVisible, switches.daimonUnitCrunchEleventh);
    flags.gameDatacards =
        toolShown(tools, is11e, switches.gameDatacardsVisible, switches.gameDatacardsEleventh);
    flags.findMyList = toolShown(tools, is11e, switches.findMyListVisible, switches.findMyListEleventh);
    return flags;
}

QList<ExportCategory> exportCategories(const ExportFlags &f)
{
    QList<ExportCategory> categories;

    ExportCategory text{QStringLiteral("Text"), {}};
    // Non-40k systems get only the single plain Text entry, and 40k systems get the named formats
    // instead, so this category is never empty.
    addIf(text.entries, !f.isWh40k, QStringLiteral("Text"), ExportAction::text);
    addIf(text.entries, f.isWh40k, QStringLiteral("Simple Text"), ExportAction::simpleText);
    addIf(text.entries, f.isWh40k, QStringLiteral("Short Text"), ExportAction::shortText);
    addIf(text.entries, f.isWh40k, QStringLiteral("Detailed Text"), ExportAction::detailedText);
    // Full Army Text needs both a 40k system and a crusade force, while the other 40k text formats
    // need only the system.
    addIf(text.entries, f.isWh40k && f.isCrusade, QStringLiteral("Full Army Text"), ExportAction::fullArmyText);
    addIf(text.entries, f.isWh40k, QStringLiteral("WTC Text"), ExportAction::wtcText);
    categories.append(text);

    // This condition is the union of the entry conditions below, so Bespoke is appended only when
    // at least one of its entries will be added.
    if (f.webShare || f.isWh40k || f.hobby || f.isQuorvane) {
        ExportCategory bespoke{QStringLiteral("Bespoke"), {}};
        addIf(bespoke.entries, f.isQuorvane, QStringLiteral("Copy Force Code"), ExportAction::copyForceCode,
              QStringLiteral("Paste into Import in Quorvane"));
        addIf(bespoke.entries, f.isQuorvane, QStringLiteral("Share Force Link"), ExportAction::shareForceLink,
              QStringLiteral("Opens this force on the Quorvane site"));
        addIf(bespoke.entries, f.webShare, QStringLiteral("Web Link & QR Code"), ExportAction::webLink,
              f.isQuorvane ? QStringLiteral("Opens this list on the Kestrine site") : QString());
        addIf(bespoke.entries, f.isWh40k, QStringLiteral("Profiles Summary"), ExportAction::profilesSummary);
        addIf(bespoke.entries, f.hobby, QStringLiteral("Hobby Status"), ExportAction::hobbyStatus);
        categories.append(bespoke);
    }

    ExportCategory files{QStringLiteral("Files"), {}};
    addIf(files.entries, f.isWh40k, QStringLiteral("ROSZ"), ExportAction::rosz);
    // JSON is offered for every game system, so Files always has at least one entry.
    addIf(files.entries, true, QStringLiteral("JSON"), ExportAction::json);
    addIf(files.entries, f.isWh40k, QStringLiteral("Detailed PDF"), ExportAction::detailedPdf);
    addIf(files.entries, f.isWh40k, QStringLiteral("Summary PDF"), ExportAction::summaryPdf);
    categories.append(files);

    // YellowScribe needs nothing beyond outsideTools. The other three tools also check their own
    // flags, which toolShown already set to false whenever outsideTools is false.
    if (f.outsideTools) {
        ExportCategory tools{QStringLiteral("Integrations"), {}};
        addIf(tools.entries, true, QStringLiteral("YellowScribe (TTS)"), ExportAction::yellowScribe);
        addIf(tools.entries, f.auspexArray, QStringLiteral("Auspex Array"), ExportAction::auspexArray);
        addIf(tools.entries, f.daimonUnitCrunch, QStringLiteral("Daimon (UnitCrunch)"),
              ExportAction::daimonUnitCrunch);
        addIf(tools.entries, f.findMyList, QStringLiteral("Find My List"), ExportAction::findMyList);
        categories.append(tools);
    }

    // Reference Integrations appears only when at least one of its four tools is enabled, so it is
    // never empty. Like the other tools, each of these is false unless the game supports
    // integrations.
    if (f.armyAssist || f.adeptusMinimus || f.gameDatacards || f.war40k) {
        ExportCategory reference{QStringLiteral("Reference Integrations"), {}};
        addIf(reference.entries, f.armyAssist, QStringLiteral("Army Assist"), ExportAction::armyAssist);
        addIf(reference.entries, f.adeptusMinimus, QStringLiteral("Adeptus Minimus"), ExportAction::adeptusMinimus);
        addIf(reference.entries, f.gameDatacards, QStringLiteral("Game Datacards"), ExportAction::gameDatacards);
        addIf(reference.entries, f.war40k, QStringLiteral("WAR 40K"), ExportAction::war40k);
        categories.append(reference);
    }
    return categories;
}

} // namespace kestrine
