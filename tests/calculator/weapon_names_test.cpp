/*
 * Tests the `weapon_names` helpers. `groupByBaseName` splits profile names at " - " into a base
 * name and a mode label and groups profiles of one weapon. A group keeps collecting profiles of
 * the same base name until a label would repeat, which opens the next entry. The tests also cover
 * `displayName` with counts, `stripped` for the arrow marker and spaces, and keyword
 * normalisation.
 */
#include "calculator/mathhammer_weapon_names.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

// A profile carrying only a name, which is all the name helpers read.
ProfilePtr named(const QString &name)
{
    auto profile = std::make_shared<Profile>();
    profile->name = name;
    return profile;
}

// Renders each group as "key = label, label" through `profileLabel`, so a grouping compares as a
// plain string list.
QStringList shape(const std::vector<std::pair<QString, ProfileList>> &groups)
{
    QStringList out;
    for (const auto &[key, profiles] : groups) {
        QStringList names;
        for (const ProfilePtr &profile : profiles)
            names.append(weapon_names::profileLabel(profile->name, false));
        out.append(key + u" = "_s + names.join(u", "_s));
    }
    return out;
}

TEST(WeaponNames, MultiProfileWeaponsGroupByBaseNameUntilALabelRepeats)
{
    struct Case
    {
        const char *name;
        QStringList profiles;
        QStringList groups;
    };
    // Entry keys are numbered by position across all entries, not per base name, so a
    // differently-cased "frag" still becomes "::2". A name with no dash is its own label, so two
    // equal names already repeat and open two entries.
    const Case cases[] = {
        {"two modes of one weapon",
         {u"\u27A4 Plasma gun - standard"_s, u"\u27A4 Plasma gun - supercharge"_s},
         {u"Plasma gun::1 = standard, supercharge"_s}},
        {"a second copy opens a second entry",
         {u"\u27A4 Plasma gun - standard"_s, u"\u27A4 Plasma gun - supercharge"_s, u"\u27A4 Plasma gun - standard"_s},
         {u"Plasma gun::1 = standard, supercharge"_s, u"Plasma gun::2 = standard"_s}},
        {"equal names without a dash stay apart",
         {u"\u27A4 Storm bolter"_s, u"\u27A4 Storm bolter"_s},
         {u"Storm bolter::1 = Storm bolter"_s, u"Storm bolter::2 = Storm bolter"_s}},
        {"base names compare case-sensitively",
         {u"\u27A4 Frag - a"_s, u"\u27A4 frag - b"_s},
         {u"Frag::1 = a"_s, u"frag::2 = b"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProfileList profiles;
        for (const QString &name : c.profiles)
            profiles.push_back(named(name));
        EXPECT_EQ(shape(weapon_names::groupByBaseName(profiles)), c.groups);
    }
}

TEST(WeaponNames, DisplayNamesAndKeywordComparison)
{
    const ProfilePtr plasma = named(u"\u27A4 Plasma gun - supercharge"_s);
    // With a count of 1 and the flag set, only the base name is shown. With a count of 3 and the
    // flag clear, the full name keeps its arrow and mode and gains "(x3)".
    EXPECT_EQ(weapon_names::displayName(*plasma, 1, true), u"Plasma gun");
    EXPECT_EQ(weapon_names::displayName(*plasma, 3, false), u"\u27A4 Plasma gun - supercharge (x3)");
    EXPECT_EQ(weapon_names::stripped(u"  \u27A4 Krak "_s), u"Krak");
    // Lower-cases and drops spaces and dashes, so "Sustained -  Hits 1" becomes "sustainedhits1".
    EXPECT_EQ(weapon_names::normalizeKeyword(u"Sustained -  Hits 1"_s), u"sustainedhits1");
}

} // namespace
} // namespace kestrine
