/*
 * Places stratagems in phase buckets for the phase filters and lists which buckets occur. A
 * stratagem's buckets come from its phase rows, else from the phase names in its "when" text, and
 * collapse to the any-phase bucket when none or all five are found. filter and bucketsPresent both
 * derive their results from bucketsFor.
 */
#include "reference/stratagem_phase.h"

namespace kestrine {

const QList<std::pair<QString, QString>> &StratagemPhase::labels()
{
    // The keys match the phase values of the phase rows, and the labels are what the "when" text
    // is searched for.
    static const QList<std::pair<QString, QString>> table{
        {QStringLiteral("commandPhase"), QStringLiteral("Command")},
        {QStringLiteral("movementPhase"), QStringLiteral("Movement")},
        {QStringLiteral("shootingPhase"), QStringLiteral("Shooting")},
        {QStringLiteral("chargePhase"), QStringLiteral("Charge")},
        {QStringLiteral("fightPhase"), QStringLiteral("Fight")},
    };
    return table;
}

QSet<QString> StratagemPhase::bucketsFor(const Stratagem &stratagem)
{
    QSet<QString> buckets;
    // Checked per key, so phase values outside the five keys are ignored.
    for (const auto &[key, label] : labels()) {
        if (stratagem.phases.contains(key))
            buckets.insert(key);
    }
    // The text is consulted only when no phase row matched a key.
    if (buckets.isEmpty()) {
        const QString when = stratagem.whenRules.toLower();
        for (const auto &[key, label] : labels()) {
            // The search ignores case because both sides are lowered. Example: "Your Shooting
            // phase or the Fight phase" gives shootingPhase and fightPhase.
            if (when.contains(label.toLower() + QStringLiteral(" phase")))
                buckets.insert(key);
        }
    }
    // Both "no phase" and "every phase" mean the stratagem can be used at any time.
    if (buckets.isEmpty() || buckets.size() == labels().size())
        return {anyPhase()};
    return buckets;
}

QList<Stratagem> StratagemPhase::filter(const QList<Stratagem> &stratagems, const QSet<QString> &selected)
{
    if (selected.isEmpty())
        return stratagems;
    QList<Stratagem> kept;
    for (const Stratagem &stratagem : stratagems) {
        const QSet<QString> buckets = bucketsFor(stratagem);
        // Any-phase stratagems pass every non-empty selection.
        if (buckets.contains(anyPhase()) || buckets.intersects(selected))
            kept.append(stratagem);
    }
    return kept;
}

QStringList StratagemPhase::bucketsPresent(const QList<Stratagem> &stratagems)
{
    QSet<QString> present;
    for (const Stratagem &stratagem : stratagems)
        present.unite(bucketsFor(stratagem));
    QStringList ordered;
    // The output follows the order of labels(), and the any-phase bucket is never listed because
    // it is not a key there.
    for (const auto &[key, label] : labels()) {
        if (present.contains(key))
            ordered.append(key);
    }
    return ordered;
}

} // namespace kestrine
