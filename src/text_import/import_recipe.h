#pragma once

#include <QtGlobal>

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// The format-independent record of a parsed list text, and the warnings of an import. Plain data:
// the parsers fill it, the replay reads it.
namespace kestrine {

class ArmyList;

enum class ImportStage { parse, header, unit, attach, finalize };
enum class AttachRole { leader, bodyguard, support };

[[nodiscard]] QString importStageText(ImportStage stage);
[[nodiscard]] QString attachRoleText(AttachRole role);
// "leader", "bodyguard" or "support".
[[nodiscard]] QString attachRoleName(AttachRole role);

struct ItemRecipe
{
    QString name;
    qint64 count = 1;

    ItemRecipe(QString name, qint64 count)
        : name(std::move(name))
        , count(count)
    {}
    // "2x Bolt pistol".
    [[nodiscard]] QString text() const;
    friend bool operator==(const ItemRecipe &, const ItemRecipe &) = default;
};

struct ItemGroupRecipe
{
    std::vector<ItemRecipe> items;
    std::optional<qint64> models;

    explicit ItemGroupRecipe(std::vector<ItemRecipe> items = {},
                             std::optional<qint64> models = std::nullopt)
        : items(std::move(items))
        , models(models)
    {}
    // The items' text forms joined with ", ".
    [[nodiscard]] QString text() const;
    friend bool operator==(const ItemGroupRecipe &, const ItemGroupRecipe &) = default;
};

struct UnitRecipe
{
    QString name;
    qint64 points = 0;
    std::optional<qint64> attachGroup;
    std::optional<AttachRole> role;
    bool warlord = false;
    std::optional<QString> enhancement;
    QStringList keywords;
    std::vector<ItemGroupRecipe> itemGroups;

    UnitRecipe(QString name, qint64 points, std::optional<qint64> attachGroup = std::nullopt,
               std::optional<AttachRole> role = std::nullopt, bool warlord = false,
               std::optional<QString> enhancement = std::nullopt, QStringList keywords = {},
               std::vector<ItemGroupRecipe> itemGroups = {})
        : name(std::move(name))
        , points(points)
        , attachGroup(attachGroup)
        , role(role)
        , warlord(warlord)
        , enhancement(std::move(enhancement))
        , keywords(std::move(keywords))
        , itemGroups(std::move(itemGroups))
    {}
    // "<name> (<points> pts)", or "<name> (<points> pts, group <n> <role>)" inside a group.
    [[nodiscard]] QString text() const;
    friend bool operator==(const UnitRecipe &, const UnitRecipe &) = default;
};

struct ImportWarning
{
    ImportStage stage = ImportStage::parse;
    QString message;
    std::optional<QString> unit;

    ImportWarning(ImportStage stage, QString message, std::optional<QString> unit = std::nullopt)
        : stage(stage)
        , message(std::move(message))
        , unit(std::move(unit))
    {}
    // "<unit>: <message>", or the message alone for a list-wide warning.
    [[nodiscard]] QString text() const;
    friend bool operator==(const ImportWarning &, const ImportWarning &) = default;
};

struct ImportRecipe
{
    QString listName;
    std::optional<qint64> points;
    QStringList factions;
    std::optional<QString> detachment;
    std::optional<qint64> detachmentPoints;
    std::optional<QString> disposition;
    std::optional<QString> battleSize;
    // Units keep their place once parsing ends, so later stages may key by their address.
    std::vector<UnitRecipe> units;
    std::vector<ImportWarning> warnings;
};

struct ImportResult
{
    std::shared_ptr<ArmyList> list;
    std::vector<ImportWarning> warnings;

    ImportResult(std::shared_ptr<ArmyList> list, std::vector<ImportWarning> warnings)
        : list(std::move(list))
        , warnings(std::move(warnings))
    {}
};

} // namespace kestrine
