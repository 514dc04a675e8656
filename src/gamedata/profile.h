#pragma once

#include "gamedata/handles.h"
#include "gamedata/modifier.h"

#include "foundation/json.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

namespace pugi {
class xml_node;
}

namespace kestrine {

// One value of a profile. The value is stored glyph-normalised; the token set and the append
// counts are the bookkeeping of profile modifiers and start empty.
struct Characteristic final
{
    Characteristic() = default;
    Characteristic(QString name, QString typeId, const QString &value, bool isModified = false,
                   QSet<QString> modifiedTokens = {},
                   QHash<QString, int> suppressedDuplicateAppends = {});

    QString name;
    QString typeId;
    QString value;
    bool isModified = false;
    QSet<QString> modifiedTokens;
    QHash<QString, int> suppressedDuplicateAppends;

    // Reads name, typeId, isModified and the element's text with flattened bullets restored.
    static Characteristic fromXml(const pugi::xml_node &element);

    // Adds the trimmed token unless it is empty.
    void markTokenModified(const QString &token);
    // The trimmed token, less one trailing "*", is among the modified tokens.
    [[nodiscard]] bool isTokenModified(const QString &token) const;
    // {"name", "typeId", "value", "isModified"}.
    [[nodiscard]] Json toJson() const;
};

// A named list of characteristics of a unit or weapon. Game data holds profiles read-only
// (Shared<Profile>); a roster holds its own deep copies, which the rules engine changes.
struct Profile final
{
    QString name;
    QString typeId;
    QString typeName;
    bool hidden = false;
    QString id;
    std::vector<Characteristic> characteristics;
    SharedList<Modifier> modifiers;
    SharedList<ModifierGroup> modifierGroups;
    bool isModified = false;

    // Reads one `profile` element (entry profiles: "isModified" is read, bullets restored).
    static std::shared_ptr<Profile> fromXml(const pugi::xml_node &element);

    // New characteristics with the same values and bookkeeping; the same modifier handles.
    [[nodiscard]] std::shared_ptr<Profile> deepCopy() const;

    // A copy with the edit applied and every other field kept.
    template <typename Edit> [[nodiscard]] std::shared_ptr<Profile> copyWith(Edit &&edit) const
    {
        auto copy = std::make_shared<Profile>(*this);
        edit(*copy);
        return copy;
    }
};

} // namespace kestrine
