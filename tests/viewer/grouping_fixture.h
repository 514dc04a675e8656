/*
 * Builds small Profile and Selection trees for the viewer tests, and turns results into name lists
 * that assertions can compare. profile() is the base factory. statline, weapon and ability fill in
 * a type name and characteristics on top of it. selection() nests profiles and child selections,
 * so a test can assemble a unit from the top down. namesOf and uniqueByKey flatten or deduplicate
 * a list after the code under test has run.
 */
#pragma once

#include "gamedata/selection.h"
#include "rules/engine/profile_key.h"

#include <initializer_list>
#include <utility>

// Lets googletest print QString values as quoted text in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kestrine::test {

using Values = std::vector<std::pair<QString, QString>>;

inline ProfilePtr profile(const QString &name, const QString &typeName, const Values &values = {},
                          QString id = QString())
{
    auto p = std::make_shared<Profile>();
    p->name = name;
    p->typeName = typeName;
    // The default id is "id-" plus the name, so two profiles built with the same name and no
    // explicit id share an id; for example, every ability named "Oath" gets "id-Oath".
    p->id = id.isEmpty() ? u"id-"_qs + name : std::move(id);
    // Each pair becomes one characteristic whose middle field is left empty.
    for (const auto &[key, value] : values)
        p->characteristics.emplace_back(key, QString(), value);
    return p;
}

inline ProfilePtr statline(const QString &name, const QString &invuln = QString())
{
    Values values{{u"M"_qs, u"6\""_qs}, {u"T"_qs, u"4"_qs}};
    // The extra characteristic is added only when a value is given, so statline(n) and statline(n,
    // "4+") get different profile keys.
    if (!invuln.isEmpty())
        values.emplace_back(u"InSv"_qs, invuln);
    return profile(name, u"Unit"_qs, values);
}

inline ProfilePtr weapon(const QString &name, const QString &range, const QString &attacks = u"2"_qs,
                         const QString &keywords = u"-"_qs)
{
    // Only the exact text "Melee" gives the melee type name; any other range, including an empty
    // one, is treated as ranged.
    const QString type = range == u"Melee" ? u"Melee Weapons"_qs : u"Ranged Weapons"_qs;
    return profile(name, type, {{u"Range"_qs, range}, {u"A"_qs, attacks}, {u"Keywords"_qs, keywords}});
}

inline ProfilePtr ability(const QString &name, const QString &description = u"Text"_qs,
                          const QString &typeName = u"Abilities"_qs)
{
    return profile(name, typeName, {{u"Description"_qs, description}});
}

inline SelectionPtr selection(const QString &id, const QString &name, const QString &type, qint64 number,
                              ProfileList profiles = {}, SelectionList children = {})
{
    // The entry id is "e-" plus the selection id.
    auto s = std::make_shared<Selection>(id, name, u"e-"_qs + id, number);
    s->type = type;
    // Empty arguments leave the Selection's own defaults in place instead of assigning empty
    // lists.
    if (!profiles.empty())
        s->profiles = std::move(profiles);
    if (!children.empty())
        s->selections = std::move(children);
    return s;
}

inline ProfileList uniqueByKey(const ProfileList &profiles)
{
    ProfileList unique;
    QStringList keys;
    for (const ProfilePtr &p : profiles) {
        // Keeps the first profile seen for each profileKey, in input order; later profiles with
        // the same key are dropped.
        if (!keys.contains(profileKey(*p))) {
            keys.append(profileKey(*p));
            unique.push_back(p);
        }
    }
    return unique;
}

inline QStringList namesOf(const ProfileList &profiles)
{
    QStringList names;
    for (const ProfilePtr &p : profiles)
        names.append(p->name);
    return names;
}

inline QStringList namesOf(const SelectionList &selections)
{
    QStringList names;
    for (const SelectionPtr &s : selections)
        names.append(s->name);
    return names;
}

} // namespace kestrine::test
