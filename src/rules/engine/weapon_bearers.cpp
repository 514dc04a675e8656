/*
 * Labels each weapon profile with the models that carry it. A recursive walk over the selection
 * tree tracks the nearest enclosing model, records which model names hold each weapon key and sums
 * their selection numbers. Those names are then joined into one label per key.
 */
#include "rules/engine/weapon_bearers.h"

#include "rules/engine/profile_key.h"

#include <QSet>
#include <QStringList>

namespace kestrine {

namespace {

struct Bearers
{
    // Per weapon key: the model names in order of first counting, with their counts.
    QStringList keys;
    QHash<QString, QStringList> names;
    QHash<QString, QHash<QString, qint64>> counts;
    QSet<QString> modelNames;
};

void walk(const Selection &selection, std::optional<QString> modelName, Bearers &bearers)
{
    // A nested model replaces the inherited name, and weapons met before any model are ignored.
    if (selection.type == QStringLiteral("model"))
        modelName = selection.name;
    if (modelName && selection.profiles) {
        for (const ProfilePtr &profile : *selection.profiles) {
            if (!profile->typeName.toLower().contains(QStringLiteral("weapon")))
                continue;
            const QString key = profileKey(*profile);
            if (!bearers.names.contains(key))
                bearers.keys.append(key);
            QStringList &names = bearers.names[key];
            if (!names.contains(*modelName))
                names.append(*modelName);
            // Counts add the selection's number, so a weapon under a model with number 4 adds 4.
            // The same key on two selections of one model adds both.
            bearers.counts[key][*modelName] += selection.number;
            bearers.modelNames.insert(*modelName);
        }
    }
    if (selection.selections) {
        for (const SelectionPtr &child : *selection.selections)
            walk(*child, modelName, bearers);
    }
}

} // namespace

QHash<QString, QString> weaponBearerLabels(const SelectionList &selections)
{
    Bearers bearers;
    for (const SelectionPtr &selection : selections)
        walk(*selection, std::nullopt, bearers);
    QHash<QString, QString> labels;
    // With fewer than two distinct model names no labels are produced.
    if (bearers.modelNames.size() < 2)
        return labels;
    // Going through keys rather than the hash keeps labels in the order weapons were first met.
    for (const QString &key : bearers.keys) {
        const QStringList &names = bearers.names.value(key);
        const auto &counts = bearers.counts[key];
        QStringList parts;
        for (const QString &name : names) {
            const qint64 count = counts.value(name);
            // Counts show only when a weapon has several bearers: a Sergeant with 1 and a Marine
            // with 4 give "Sergeant, Marine x4". A sole bearer gets just its name, whatever its
            // count.
            parts.append(names.size() > 1 && count > 1 ? name + QStringLiteral(" x") + QString::number(count) : name);
        }
        labels.insert(key, parts.join(QStringLiteral(", ")));
    }
    return labels;
}

} // namespace kestrine
