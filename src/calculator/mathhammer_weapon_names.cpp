/*
 * Splits weapon profile names of the form "marker weapon - mode" into a base name and a mode
 * label, and groups profiles by them. stripped() is the first step of both baseName() and
 * profileLabel(), so the marker never reaches a comparison. groupByBaseName() relies on the
 * grouping label, which is empty for a name without a dash. The other helpers format names and
 * keywords for display and matching.
 */
#include "calculator/mathhammer_weapon_names.h"

#include <QRegularExpression>

#include <algorithm>

namespace kestrine::weapon_names {

QString stripped(const QString &name)
{
    QString copy = name;
    const qsizetype marker = copy.indexOf(QChar(kMultiProfileMarker));
    if (marker >= 0)
        copy.remove(marker, 1);
    return copy.trimmed();
}

QString baseName(const QString &name)
{
    const QString text = stripped(name);
    // The last dash splits, so "Multi-melta" with no mode gives base "Multi" and label "melta".
    const qsizetype dash = text.lastIndexOf(QLatin1Char('-'));
    return dash < 0 ? text : text.left(dash).trimmed();
}

QString profileLabel(const QString &name, bool forGrouping)
{
    const QString text = stripped(name);
    const qsizetype dash = text.lastIndexOf(QLatin1Char('-'));
    if (dash < 0)
        return forGrouping ? QString() : text;
    return text.mid(dash + 1).trimmed();
}

std::vector<std::pair<QString, ProfileList>> groupByBaseName(const ProfileList &profiles)
{
    std::vector<std::pair<QString, ProfileList>> groups;
    // A single counter runs across all groups, so the numbers are unique over the whole result:
    // "Plasma::1", "Bolter::2", "Plasma::3".
    int counter = 0;
    for (const ProfilePtr &profile : profiles) {
        const QString base = baseName(profile->name);
        const QString label = profileLabel(profile->name, true);
        const QString prefix = base + QStringLiteral("::");
        // A linear search: join the first group with this base whose members all carry a different
        // label. For "Plasma - Std", "Plasma - Over", "Plasma - Std", the third finds "Std"
        // already in "Plasma::1" and opens "Plasma::2".
        auto found = std::find_if(groups.begin(), groups.end(), [&](const auto &group) {
            if (!group.first.startsWith(prefix))
                return false;
            return std::none_of(group.second.begin(), group.second.end(), [&label](const ProfilePtr &other) {
                return profileLabel(other->name, true) == label;
            });
        });
        if (found != groups.end()) {
            found->second.push_back(profile);
            continue;
        }
        ++counter;
        groups.emplace_back(prefix + QString::number(counter), ProfileList{profile});
    }
    return groups;
}

QString normalizeKeyword(const QString &text)
{
    // Static, so the pattern is compiled once and shared by every call.
    static const QRegularExpression pattern(QStringLiteral("[-\\s]+"));
    return text.toLower().remove(pattern);
}

QString displayName(const Profile &profile, int count, bool showBaseOnly)
{
    const QString name = showBaseOnly ? baseName(profile.name) : profile.name;
    // Counts of 0 or 1 both give the bare name.
    return count < 2 ? name : name + QStringLiteral(" (x") + QString::number(count) + QStringLiteral(")");
}

} // namespace kestrine::weapon_names
