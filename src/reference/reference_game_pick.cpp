/*
 * Keeps the reference tab's chosen game system id in a reactive value, and pick writes any change
 * to the preference store through a background task. restore only sets the value.
 * ReferenceGameChoices works out which installed systems to offer, one per cache key, and how to
 * label each one.
 */
#include "reference/reference_game_pick.h"

#include "foundation/background_task.h"
#include "foundation/preference_store.h"
#include "foundation/prefs.h"
#include "reference/edition_reference_source.h"

#include <QHash>
#include <QSet>

namespace kestrine {

void ReferenceGamePick::restore(const Json &value)
{
    // Values that are not text, null included, leave the current choice as it is.
    if (value.is_string())
        _picked.setValue(QString::fromStdString(value.get<std::string>()));
}

void ReferenceGamePick::pick(const QString &systemId)
{
    // Picking the current id neither writes nor starts a task.
    if (systemId == _picked.value())
        return;
    _picked.setValue(systemId);
    // The reactive value is set first, and only then is the store write started in the background.
    startInBackground(PreferenceStore::to().set(Prefs::referenceGamePick, systemId),
                      QStringLiteral("ReferenceGameSelection"));
}

namespace ReferenceGameChoices {

QString branchOf(const QString &systemId)
{
    // "sys_beta" gives "beta" and "sys" gives "main", while "sys_" gives the empty text, which is
    // not released.
    const qsizetype at = systemId.lastIndexOf(u'_');
    return at < 0 ? QStringLiteral("main") : systemId.mid(at + 1);
}

bool isReleased(const QString &systemId)
{
    return branchOf(systemId) == u"main";
}

QList<ReferenceGameChoice> choices(const QStringList &installedSystemIds)
{
    QList<ReferenceGameChoice> ordered;
    QHash<QString, qsizetype> placeOfKey;
    QSet<QString> gameKeys;
    QList<bool> isWh40k;
    for (const QString &id : installedSystemIds) {
        const EditionReferenceSource source = EditionReferenceSource::forSystemId(id);
        if (!source.isAvailable())
            continue;
        const GameProfile profile = source.profile();
        gameKeys.insert(profile.gameKey);
        // 40k profiles and released ids show the plain profile name, and all others get the
        // branch, as in "Name (beta)".
        const QString label = profile.isWh40k() || isReleased(id)
                                  ? profile.name
                                  : profile.name + QStringLiteral(" (") + branchOf(id) + u')';
        ReferenceGameChoice choice{id, label, source.cacheKey()};
        const auto known = placeOfKey.constFind(choice.cacheKey);
        // The first id seen for a cache key takes a slot, a later released id replaces it in that
        // slot, and other duplicates are dropped.
        if (known == placeOfKey.cend()) {
            placeOfKey.insert(choice.cacheKey, ordered.size());
            ordered.append(std::move(choice));
            isWh40k.append(profile.isWh40k());
        } else if (isReleased(id)) {
            ordered[*known] = std::move(choice);
            isWh40k[*known] = profile.isWh40k();
        }
    }
    // With fewer than two distinct game keys, no choice is offered at all.
    if (gameKeys.size() < 2)
        return {};
    QList<ReferenceGameChoice> result;
    // There are two passes, 40k entries first, and each group keeps the order in which it was
    // found.
    for (const bool wh40k : {true, false}) {
        for (qsizetype i = 0; i < ordered.size(); ++i) {
            if (isWh40k[i] == wh40k)
                result.append(ordered[i]);
        }
    }
    return result;
}

} // namespace ReferenceGameChoices

} // namespace kestrine
