#pragma once

#include "dice/target_group.h"

#include "foundation/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kestrine {

// The editable form of one model group: the counted fields as typed text, the rest as values.
struct MathhammerGroupDraft final
{
    int key = 0;
    QString name;
    QString models;
    QString toughness;
    QString wounds;
    QString points;
    int save = 6;
    int invul = 0;
    int invulRanged = 0;
    int invulMelee = 0;
    int feelNoPain = 0;
    int fnpMortal = 0;
    int fnpPsychic = 0;
    bool character = false;

    [[nodiscard]] static MathhammerGroupDraft from(const TargetGroup &group, int key);
    // None unless models, toughness and wounds are whole numbers from 1 to 99.
    [[nodiscard]] std::optional<TargetGroup> read(const QString &fallbackName) const;
    // The group's label, or the fallback name while the draft is invalid.
    [[nodiscard]] QString label(const QString &fallbackName) const;
};

// The custom target editor's state over a copy of one target map; never changes the map.
struct MathhammerTargetDraft final
{
    QString name;
    std::vector<MathhammerGroupDraft> groups;
    int damageModifier = 0;
    QString hitOption;
    QString woundOption;
    QString apOption;
    QStringList keywords;

    [[nodiscard]] static MathhammerTargetDraft from(const Json &target);
    // A one-model leader with the last group's toughness (4 when that group is invalid).
    void addGroup();
    // Takes the group out at from and inserts it at to.
    void moveGroup(int from, int to);
    void removeGroup(int index);
    void setKeyword(const QString &keyword, bool selected);
    // The saved map: every other key of the target kept, groups written through withGroups with the
    // non-character groups first. None when the name is empty or a group is invalid.
    [[nodiscard]] std::optional<Json> save(const Json &target) const;

    static constexpr int kNameLength = 20;

private:
    int _nextKey = 0;
};

} // namespace kestrine
