/*
 * Gathers reference content (detachment rules, stratagems, army rules and dispositions) from a
 * ReferenceDataProvider and lays homebrew pack content over it. When a caller passes no provider,
 * one comes from a process-wide hook slot. The homebrew source is looked up in Services on each
 * call and may be absent. loadDetachmentReferenceData queries the provider per detachment, then
 * uses stored stamps to decide whether pack content extends or replaces the official content.
 * computeHomebrewReferenceStamps produces those stamps. The disposition functions prefer the
 * provider for non-homebrew detachments and fall back to the homebrew source.
 */
#include "rules/reference/detachment_reference.h"

#include "rules/engine/detachment_utils.h"

#include "foundation/services.h"

#include <QSet>

namespace kestrine {

// Concatenates in bundle order and keeps duplicates.
QList<Stratagem> DetachmentReferenceData::allStratagems() const
{
    QList<Stratagem> all;
    for (const auto &bundle : bundles)
        all.append(bundle.stratagems);
    return all;
}

QList<DetachmentRule> DetachmentReferenceData::allRules() const
{
    QList<DetachmentRule> all;
    for (const auto &bundle : bundles)
        all.append(bundle.rules);
    return all;
}

namespace DetachmentUtils {

namespace {

// Function-local static that stays empty until setReferenceProviderHook fills it.
DetachmentUtils::ReferenceProviderHook &hookSlot()
{
    static ReferenceProviderHook hook;
    return hook;
}

// Null when no hook is installed or the hook itself answers null.
std::shared_ptr<ReferenceDataProvider> providerFromHook()
{
    const auto &hook = hookSlot();
    return hook ? hook() : nullptr;
}

HomebrewReferenceSource *homebrew()
{
    return Services::tryFind<HomebrewReferenceSource>();
}

// chopped(5) removes exactly the " [HB]" tail, so "Foo [HB]" becomes "Foo".
QString withoutHomebrewTail(const QString &name)
{
    return name.endsWith(u" [HB]") ? name.chopped(5) : name;
}

// Trims and lowercases the name, so "  Foo " gives "detachment:foo". The same key is used for
// stored and computed stamps.
QString detachmentKey(const QString &name)
{
    return u"detachment:"_qs + name.trimmed().toLower();
}

// Tries the faction candidates in order and returns the first non-empty answer, or an empty list.
// The provider is dereferenced, so it must not be null.
QCoro::Task<QList<ArmyRule>> armyRulesByFaction(std::shared_ptr<ReferenceDataProvider> provider, QString catalogueName)
{
    for (const QString &faction : factionCandidatesForCatalogue(catalogueName)) {
        QList<ArmyRule> rules = co_await provider->getArmyRulesByFaction(faction);
        if (!rules.isEmpty())
            co_return rules;
    }
    QList<ArmyRule> none;
    co_return none;
}

// An immediately ready task answering nullopt, so the non-coroutine resolveListDisposition can
// still return a Task.
QCoro::Task<std::optional<QString>> noDisposition()
{
    std::optional<QString> none;
    co_return none;
}

} // namespace

void setReferenceProviderHook(ReferenceProviderHook hook)
{
    hookSlot() = std::move(hook);
}

// An empty name answers an empty list without querying anything.
QCoro::Task<QStringList> dispositionsForDetachment(QString detachmentName, std::shared_ptr<ReferenceDataProvider> provider)
{
    if (detachmentName.isEmpty()) {
        QStringList none;
        co_return none;
    }
    HomebrewReferenceSource *source = homebrew();
    const bool isHomebrew = source && source->isHomebrewDetachment(detachmentName);
    // Homebrew detachments never reach the provider. An empty official answer falls through to the
    // homebrew source, which is empty when absent.
    if (!isHomebrew && provider) {
        QStringList official = co_await provider->getDispositionsForDetachmentName(detachmentName);
        if (!official.isEmpty())
            co_return official;
    }
    QStringList fromPack = source ? source->dispositionsFor(detachmentName) : QStringList();
    co_return fromPack;
}

QCoro::Task<std::optional<QString>> dispositionForDetachment(QString detachmentName,
                                                             std::shared_ptr<ReferenceDataProvider> provider)
{
    const QStringList dispositions = co_await dispositionsForDetachment(detachmentName, provider);
    std::optional<QString> single;
    // Zero or several dispositions both give nullopt.
    if (dispositions.size() == 1)
        single = dispositions.front();
    co_return single;
}

// Not a coroutine: the list is read before returning, and the returned task carries only the name
// and the provider.
QCoro::Task<std::optional<QString>> resolveListDisposition(const ArmyList &list,
                                                           std::shared_ptr<ReferenceDataProvider> provider)
{
    const QStringList names = selectedDetachmentNames(list);
    if (names.size() != 1)
        return noDisposition();
    return dispositionForDetachment(names.front(), std::move(provider));
}

QCoro::Task<DetachmentReferenceData> loadDetachmentReferenceData(QStringList detachmentNames,
                                                                 std::optional<QString> catalogueName,
                                                                 std::shared_ptr<ReferenceDataProvider> provider)
{
    if (!provider)
        provider = providerFromHook();
    DetachmentReferenceData data;
    // The catalogue-derived provider yields empty data, as a missing provider does.
    if (!provider || provider->isCatalogueDerived())
        co_return data;

    // All non-empty names without their tail, passed to every army-rule query as context.
    QStringList stripped;
    for (const QString &name : detachmentNames) {
        if (!name.isEmpty())
            stripped.append(withoutHomebrewTail(name));
    }
    const QStringList factions = catalogueName ? factionCandidatesForCatalogue(*catalogueName) : QStringList();
    HomebrewReferenceSource *source = homebrew();
    std::optional<HomebrewPackView> pack;
    if (catalogueName && source)
        pack = source->packForCatalogueName(*catalogueName);
    // ahead is set only when a pack was found for the catalogue and that pack is marked ahead of
    // the reference.
    const bool ahead = pack && pack->aheadOfReference;

    QSet<QString> seenIds;
    QSet<QString> seenNames;
    for (const QString &given : detachmentNames) {
        if (given.isEmpty())
            continue;
        const QString name = withoutHomebrewTail(given);
        // Started together, awaited together.
        auto stratagemsTask = provider->getStratagemsByDetachment(name);
        auto rulesTask = provider->getDetachmentRules(name);
        auto armyTask = provider->getArmyRules(name, factions, stripped);
        QList<Stratagem> stratagems = co_await stratagemsTask;
        QList<DetachmentRule> rules = co_await rulesTask;
        const QList<ArmyRule> army = co_await armyTask;

        // If the pack is not ahead, its pack-only stratagems are appended to the official ones. If
        // it is ahead, pack rules and stratagems replace the official ones, either when there is
        // no official content or when the stored stamp equals the stamp of what the provider just
        // returned.
        if (pack && pack->detachmentNames.contains(name)) {
            if (!ahead) {
                stratagems.append(source->packOnlyStratagems(*pack, name, stratagems));
            } else {
                const bool noOfficial = rules.isEmpty() && stratagems.isEmpty();
                const QString stored = pack->referenceStamps.value(detachmentKey(name));
                if (noOfficial || stored == source->detachmentStamp(rules, stratagems)) {
                    rules = source->packDetachmentRules(*pack, name);
                    stratagems = source->packStratagems(*pack, name);
                }
            }
        }
        // The bundle keeps the given name, tail included.
        data.bundles.append(DetachmentBundle{given, rules, stratagems});
        // Deduplicates by id, then by name. A rule with a new id but an already seen name is
        // dropped, but its id is still recorded.
        for (const ArmyRule &rule : army) {
            if (seenIds.contains(rule.id))
                continue;
            seenIds.insert(rule.id);
            if (seenNames.contains(rule.name))
                continue;
            seenNames.insert(rule.name);
            data.armyRules.append(rule);
        }
    }

    // Falls back to a faction lookup when no detachment produced army rules.
    if (data.armyRules.isEmpty() && catalogueName)
        data.armyRules = co_await armyRulesByFaction(provider, *catalogueName);
    // For ahead packs, official army rules are fetched again, and isStale decides from their stamp
    // (and whether they are empty) whether pack army rules take over.
    if (ahead && catalogueName) {
        const QList<ArmyRule> official = co_await armyRulesByFaction(provider, *catalogueName);
        if (source->isStale(*pack, u"army"_qs, source->armyStamp(official), official.isEmpty()))
            data.armyRules = source->packArmyRules(*pack, data.armyRules);
    }
    co_return data;
}

// Gives none without a hook provider or homebrew source, or when no army rules exist for the
// catalogue name with " [Homebrew]" appended. Detachment queries run one after another.
QCoro::Task<std::optional<QHash<QString, QString>>> computeHomebrewReferenceStamps(HomebrewPackView pack)
{
    std::optional<QHash<QString, QString>> stamps;
    const auto provider = providerFromHook();
    HomebrewReferenceSource *source = homebrew();
    if (!provider || !source)
        co_return stamps;
    const QList<ArmyRule> army = co_await armyRulesByFaction(provider, pack.catalogueName + u" [Homebrew]"_qs);
    if (army.isEmpty())
        co_return stamps;
    QHash<QString, QString> map;
    map.insert(u"army"_qs, source->armyStamp(army));
    for (const QString &name : pack.detachmentNames) {
        // Blank pack detachment names get no stamp.
        if (name.trimmed().isEmpty())
            continue;
        const QList<DetachmentRule> rules = co_await provider->getDetachmentRules(name);
        const QList<Stratagem> stratagems = co_await provider->getStratagemsByDetachment(name);
        map.insert(detachmentKey(name), source->detachmentStamp(rules, stratagems));
    }
    stamps = map;
    co_return stamps;
}

} // namespace DetachmentUtils

} // namespace kestrine
