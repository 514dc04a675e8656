#pragma once

#include "gamedata/army_list.h"

#include <QList>
#include <QString>

namespace kestrine {

struct ExportToolSwitches;

// What one entry of the export dialog runs.
enum class ExportAction {
    text,
    simpleText,
    shortText,
    detailedText,
    fullArmyText,
    wtcText,
    copyForceCode,
    shareForceLink,
    webLink,
    profilesSummary,
    hobbyStatus,
    rosz,
    json,
    detailedPdf,
    summaryPdf,
    yellowScribe,
    auspexArray,
    daimonUnitCrunch,
    findMyList,
    armyAssist,
    adeptusMinimus,
    gameDatacards,
    war40k,
};

struct ExportEntry
{
    QString label;
    // Empty when the entry has none.
    QString subtitle;
    ExportAction action;
};

struct ExportCategory
{
    QString title;
    QList<ExportEntry> entries;
};

// Worked out once when the dialog opens.
struct ExportFlags
{
    bool isWh40k = false;
    bool isQuorvane = false;
    bool isCrusade = false;
    bool hobby = false;
    bool outsideTools = false;
    bool webShare = false;
    // One per outside tool: the profile takes outside tools, the tool's switch is on and, for an
    // 11th-edition list, so is its 11th switch.
    bool armyAssist = false;
    bool war40k = false;
    bool auspexArray = false;
    bool adeptusMinimus = false;
    bool daimonUnitCrunch = false;
    bool gameDatacards = false;
    bool findMyList = false;
};

[[nodiscard]] ExportFlags exportFlagsFor(const ArmyList &list, const ExportToolSwitches &switches);

// The categories shown, in order, each with the entries its flags allow.
[[nodiscard]] QList<ExportCategory> exportCategories(const ExportFlags &flags);

} // namespace kestrine
