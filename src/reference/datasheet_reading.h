#pragma once

#include "foundation/json.h"
#include "rules/reference/reference_records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// What the sections of a unit's datasheet page show, read from the datasheet map of the
// table-based references. Missing or wrongly typed keys read as empty; nothing here throws on
// odd data.
namespace kestrine::DatasheetReading {

// The text form of a value; the empty text for absent, null, lists and maps.
[[nodiscard]] QString textOf(const Json &value);
// The text form of a map's entry; the empty text when absent.
[[nodiscard]] QString textOf(const Json &map, const char *key);
// The entry when the map holds a list there, else an empty list.
[[nodiscard]] const Json &listOf(const Json &map, const char *key);
// The whole part of a number, or of a text holding a whole number when texts is set; 0 otherwise.
[[nodiscard]] std::int64_t wholeNumber(const Json &value, bool texts = false);

// Tags between angle brackets removed, trimmed.
[[nodiscard]] QString cleanText(const QString &text);
// Written "\n" made line breaks, a leading "change to" dropped, long runs of line breaks cut to
// two, then cleanText.
[[nodiscard]] QString cleanAbilityDescription(const QString &text);

// Statistics ------------------------------------------------------------------------------------

// The column headings "M" … "OC" and the keys tried for each, in order.
[[nodiscard]] const QList<std::pair<QString, QStringList>> &statKeys();
// The first listed key with a value, then any key equal to a listed one ignoring case; "-".
[[nodiscard]] QString statValue(const Json &map, const QStringList &keys);
[[nodiscard]] QStringList statValues(const Json &map);

struct StatRow
{
    // Shown only for one of several model rows.
    QString name;
    QStringList values;
};
// The models with statistics, else the datasheet row; none without a "datasheet" map.
[[nodiscard]] QList<StatRow> statRows(const Json &detail);

struct InvulnerableSave
{
    QString value;
    std::optional<QString> rules;
};
[[nodiscard]] std::optional<InvulnerableSave> invulnerableSave(const Json &detail);

struct WeaponAbilityChip
{
    QString name;
    QString description;
};
struct WeaponRow
{
    QString name;
    // Range, A, BS or WS, S, AP, D.
    QStringList values;
    QList<WeaponAbilityChip> abilities;
};
[[nodiscard]] QList<WeaponRow> weaponRows(const Json &detail, bool melee);

// Composition and points ------------------------------------------------------------------------

[[nodiscard]] QStringList baseSizeLines(const Json &detail, const Json &unitRow);

struct CompositionLine
{
    QString text;
    bool indented = false;
    bool gapAbove = false;
};
[[nodiscard]] QList<CompositionLine> compositionLines(const QString &compositionText);

struct MergedCompositionRow
{
    Json miniatures = Json::array();
    Json points;
    QStringList factionKeywords;
    QStringList detachments;
    QString groupingKeyword;
    bool unconditional = true;
};
// Rows sorted by points, rows of equal points and models merged into one.
[[nodiscard]] QList<MergedCompositionRow> mergedCompositionRows(const Json &rows);
[[nodiscard]] bool isFactionGated(const QList<MergedCompositionRow> &rows);
[[nodiscard]] QString compositionCondition(const MergedCompositionRow &row, bool factionGated);
[[nodiscard]] std::int64_t parsePoints(const Json &value);

struct CompositionCells
{
    QString names;
    QString note;
    QString counts;
    QString points;
    bool pointsCentred = false;
};
[[nodiscard]] CompositionCells compositionCells(const MergedCompositionRow &row, bool factionGated);

[[nodiscard]] QString ordinal(std::int64_t n);
[[nodiscard]] QStringList pointsStepNotes(const Json &detail);

// Abilities -------------------------------------------------------------------------------------

[[nodiscard]] QString ownDescription(const Json &ability);
[[nodiscard]] QString factionAbilityDescription(const Json &ability, const QList<ArmyRule> &armyRules);
[[nodiscard]] QString datasheetAbilityChipDescription(const Json &ability, const QList<ArmyRule> &armyRules,
                                                      const Json &detail);
[[nodiscard]] std::optional<QString> ruleContainerDescription(const QString &name, const Json &detail);

struct AbilityBlock
{
    QString name;
    QString description;
};
struct SubAbilityGroup
{
    QString parentName;
    QList<AbilityBlock> members;
};
[[nodiscard]] QList<SubAbilityGroup> subAbilityGroups(const Json &detail);
[[nodiscard]] bool hasDamagedKeyword(const Json &detail);
[[nodiscard]] QList<AbilityBlock> damagedEntries(const Json &detail);

// Wargear ---------------------------------------------------------------------------------------

[[nodiscard]] QList<AbilityBlock> wargearAbilities(const Json &detail);
[[nodiscard]] std::optional<QString> weaponAbilityDescription(const QString &name, const QString &id,
                                                              const Json &detail);

struct WargearOption
{
    QString head;
    QStringList choices;
};
[[nodiscard]] std::optional<WargearOption> wargearOption(const QString &text);
// "name", " +N pts" pairs.
[[nodiscard]] QList<std::pair<QString, QString>> wargearCosts(const Json &detail);

// Keywords and linked units ---------------------------------------------------------------------

struct KeywordGroups
{
    QStringList ungrouped;
    QList<std::pair<QString, QStringList>> groups;
};
[[nodiscard]] KeywordGroups keywordGroups(const Json &detail);

struct LinkedUnit
{
    QString id;
    QString name;
};
struct LinkedUnits
{
    QString title;
    QList<LinkedUnit> units;
};
// "Leader" or "Led By" (support: "Support" or "Supported By"); none when both lists are empty.
[[nodiscard]] std::optional<LinkedUnits> leaderUnits(const Json &detail);
[[nodiscard]] std::optional<LinkedUnits> supportUnits(const Json &detail);

// Catalogue unit details ------------------------------------------------------------------------

// "Choose one", "Up to 3" and the like; empty for no limit.
[[nodiscard]] QString howManyText(const Json &min, const Json &max);
// The section title of an option group; none for the group of the upgrade label.
[[nodiscard]] std::optional<QString> optionGroupTitle(const Json &group, const QString &upgradeLabel);

} // namespace kestrine::DatasheetReading
