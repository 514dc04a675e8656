// Army rules of a list's detachment: the detachment's faction keywords narrowed to the list,
// orphan rules, rules granted by the detachment's own rule texts, sub-faction versions preferred.
#include "reference/stratagem_service.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/pattern.h"
#include "gamedata/catalogue.h"
#include "reference/army_rule_building.h"
#include "reference/reference_ids.h"
#include "reference/reference_log.h"
#include "reference/reference_text_normalizer.h"
#include "rules/engine/installed_host.h"
#include "rules/engine/rules_host.h"

#include <QSet>

namespace kestrine {

namespace {

using ReferenceTables::rows;
using ReferenceTables::textOf;
using ReferenceTables::valueOf;

const QString kOathOfMoment = QStringLiteral("Oath of Moment");
const QString kGladius = QStringLiteral("Gladius Task Force");

// Matches "has", "have", "gain" or "gains" the <Name> army rule, where the name starts with a
// capital letter. The lazy capture stops at the first " army rule", and the lookbehind skips
// phrasings such as "does not have the X army rule". For example, "units gain the Oath of Moment
// army rule" captures "Oath of Moment". thread_local gives each thread its own compiled copy.
const QRegularExpression &grantedArmyRulePattern()
{
    thread_local const QRegularExpression pattern =
        compilePattern(u"(?<!\\bnot )\\b(?:has|have|gains?) the ([A-Z][\\w\u2019' !-]*?) army rule\\b");
    return pattern;
}

// The eighth phrase: the rule the loaded catalogue's army does not use.
QString factionDependentPhrase()
{
    // With no rules host or no catalogue, "Abhor the Witch" is excluded. A catalogue named with
    // "Black Templars" excludes Oath of Moment instead.
    RulesHost *host = tryRulesHost();
    const Shared<Catalogue> catalogue = host ? host->catalogue().value() : nullptr;
    if (catalogue && catalogue->name.contains(u"Black Templars"))
        return kOathOfMoment;
    return QStringLiteral("Abhor the Witch");
}

// Army-rule ids (as text) of the publications of sub-factions whose parent is in scope as well.
QSet<QString> subFactionArmyRuleIds(const Json *tables, const QSet<QString> &scoped)
{
    // A publication qualifies only when its keyword is in scope, has a parent, and that parent is
    // in scope as well. For example, with scope {P, S} and parent(S) = P, S's publications count;
    // with scope {S} alone they do not.
    if (!tables)
        return {};
    const QHash<QString, QString> parents = StratagemService::factionKeywordParents(tables);
    QSet<QString> publications;
    for (const Json &publication : rows(tables, "publication")) {
        const std::optional<QString> faction = textOf(publication, "factionKeywordId");
        const std::optional<QString> id = textOf(publication, "id");
        if (id && faction && scoped.contains(*faction) && parents.contains(*faction)
            && scoped.contains(parents.value(*faction)))
            publications.insert(*id);
    }
    QSet<QString> ruleIds;
    if (publications.isEmpty())
        return ruleIds;
    for (const Json &rule : rows(tables, "army_rule")) {
        const std::optional<QString> publication = textOf(rule, "publicationId");
        if (publication && publications.contains(*publication))
            ruleIds.insert(textOf(rule, "id").value_or(u"null"_qs));
    }
    return ruleIds;
}

// The ids (as stored) of the army rules that the detachment's rule texts say a unit has or gains.
QList<Json> armyRuleIdsGrantedByDetachmentRules(const Json *tables, const std::optional<QString> &detachmentId)
{
    // With no tables or no detachment id there is nothing to grant.
    if (!tables || !detachmentId)
        return {};
    QSet<QString> ruleIds;
    for (const Json &rule : rows(tables, "detachment_rule")) {
        const std::optional<QString> id = textOf(rule, "id");
        if (id && ReferenceIds::sameAsText(valueOf(rule, "detachmentId"), *detachmentId))
            ruleIds.insert(*id);
    }
    // The detachment has no rules of its own, so no text can grant anything.
    if (ruleIds.isEmpty())
        return {};
    QSet<QString> granted;
    for (const Json &component : rows(tables, "rule_container_component")) {
        const std::optional<QString> owner = textOf(component, "detachmentRuleId");
        if (!owner || !ruleIds.contains(*owner))
            continue;
        QRegularExpressionMatchIterator matches =
            grantedArmyRulePattern().globalMatch(cleanReferenceText(textOf(component, "textContent")));
        while (matches.hasNext())
            granted.insert(matches.next().captured(1).trimmed().toLower());
    }
    QList<Json> ids;
    if (granted.isEmpty())
        return ids;
    // Results follow table order, and every army_rule row whose name matches is returned, so one
    // name can yield several ids.
    for (const Json &rule : rows(tables, "army_rule")) {
        if (granted.contains(cleanReferenceText(textOf(rule, "name")).trimmed().toLower()))
            ids.append(valueOf(rule, "id"));
    }
    return ids;
}

// The detachment's links (table order) whose faction keyword is in scope.
QList<const Json *> scopedLinks(const Json *tables, const Json &detachmentId, const QSet<QString> &scoped)
{
    QList<const Json *> links;
    for (const Json &link : rows(tables, "detachment_faction_keyword")) {
        if (!ReferenceIds::sameAsStored(valueOf(link, "detachmentId"), detachmentId))
            continue;
        const std::optional<QString> keyword = textOf(link, "factionKeywordId");
        if (keyword && scoped.contains(*keyword))
            links.append(&link);
    }
    return links;
}

// Of the built rules: sub-faction versions over the parent's rule of the same name, then the
// first rule of each name.
QList<ArmyRule> preferringSubFactions(const QList<ArmyRule> &built, const QSet<QString> &subFactionIds)
{
    // The first pass collects the names that some sub-faction rule carries. The second pass keeps
    // a rule only if it is a sub-faction rule or its name has no sub-faction version, and only the
    // first rule of each name. For example, [parent X #1, sub X #2, Y #3] with sub-faction ids {2}
    // gives [sub X, Y].
    QSet<QString> subFactionNames;
    for (const ArmyRule &rule : built) {
        if (subFactionIds.contains(rule.id))
            subFactionNames.insert(rule.name);
    }
    QList<ArmyRule> kept;
    QSet<QString> keptNames;
    for (const ArmyRule &rule : built) {
        if ((subFactionIds.contains(rule.id) || !subFactionNames.contains(rule.name)) && !keptNames.contains(rule.name)) {
            keptNames.insert(rule.name);
            kept.append(rule);
        }
    }
    return kept;
}

std::optional<ArmyRule> namedRule(const QList<ArmyRule> &rules, const QString &name)
{
    // The name must match exactly; the first match wins.
    for (const ArmyRule &rule : rules) {
        if (rule.name == name)
            return rule;
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<QList<ArmyRule>> StratagemService::getArmyRules(QString detachmentName, QStringList factionCandidates,
                                                            QStringList selectedDetachmentNames, bool firstRun)
{
    try {
        // When no tables come back, the method returns an empty list without searching further.
        const TableMap tables = co_await loadedTablesUnlessFileMissing(QStringLiteral("Army rules data file not found"));
        if (!tables)
            co_return QList<ArmyRule>{};
        const Json *detachment = findDetachmentByName(detachmentName);
        if (!detachment) {
            LoggingService::warning(QStringLiteral("detachment not found"));
            co_return QList<ArmyRule>{};
        }
        const Json &detachmentId = valueOf(*detachment, "id");
        QStringList keywordIds;
        // Keyword ids are gathered once each, in table order, before they are narrowed.
        for (const Json &link : rows(tables, "detachment_faction_keyword")) {
            const std::optional<QString> keyword = textOf(link, "factionKeywordId");
            if (keyword && ReferenceIds::sameAsStored(valueOf(link, "detachmentId"), detachmentId)
                && !keywordIds.contains(*keyword))
                keywordIds.append(*keyword);
        }
        const QStringList scopedIds = scopeFactionKeywordIds(keywordIds, factionCandidates, selectedDetachmentNames);
        // The narrowed set decides both which links are read here and which rules count as
        // sub-faction versions at the end.
        const QSet<QString> scoped(scopedIds.begin(), scopedIds.end());
        const QList<const Json *> links = scopedLinks(tables.get(), detachmentId, scoped);

        QList<Json> ids;
        QSet<QString> linkedKeywords;
        // Rule ids are appended per scoped link in link order, so repeats across keywords are
        // possible and are removed by withoutRepeats below.
        for (const Json *link : links) {
            const Json &keyword = valueOf(*link, "factionKeywordId");
            linkedKeywords.insert(textOf(keyword).value_or(QString()));
            for (const Json &ruleLink : rows(tables, "army_rule_faction_keyword")) {
                if (ReferenceIds::sameAsStored(valueOf(ruleLink, "factionKeywordId"), keyword))
                    ids.append(valueOf(ruleLink, "armyRuleId"));
            }
        }
        const ArmyRuleBuilding::ArmyRuleTextRows textRows(tables.get());
        ids = ArmyRuleBuilding::withOrphanArmyRuleIds(textRows, ArmyRuleBuilding::withoutRepeats(ids),
                                                      linkedKeywords);
        // Granted rules are appended after the display-order sort, so they follow the linked and
        // orphan rules, and ids already present are skipped.
        for (const Json &granted : armyRuleIdsGrantedByDetachmentRules(tables.get(), textOf(detachmentId))) {
            if (!ids.contains(granted))
                ids.append(granted);
        }

        QStringList phrases = ArmyRuleBuilding::exclusionPhrases();
        phrases.append(factionDependentPhrase());
        QList<ArmyRule> built;
        for (const Json &id : ids) {
            const Json *rule = ArmyRuleBuilding::findArmyRule(tables.get(), id);
            if (!rule) {
                LoggingService::warning(QStringLiteral("No army rule found for ID: ") + textOf(id).value_or(u"null"_qs));
                continue;
            }
            if (ArmyRuleBuilding::isCombatPatrolRule(tables.get(), *rule))
                continue;
            const QString description = ArmyRuleBuilding::armyRuleDescription(textRows, textOf(id).value_or(QString()));
            // A description that matches no exclusion phrase is kept as built.
            if (!ArmyRuleBuilding::matchesAnyPhrase(description, phrases)) {
                built.append(ArmyRuleBuilding::armyRuleFrom(*rule, description));
                continue;
            }
            // An excluded rule is only recovered when it is Oath of Moment, its text says
            // "described in full", and this is the first run. The nested call passes false, so the
            // recursion goes at most one level deep.
            if (valueOf(*rule, "name") != Json(kOathOfMoment.toStdString()) || !description.contains(u"described in full")
                || !firstRun)
                continue;
            referenceDebug(QStringLiteral("Oath of Moment rule found with described in full, fetching from Gladius Task Force"));
            auto nested = getArmyRules(kGladius, factionCandidates, selectedDetachmentNames, false);
            const QList<ArmyRule> gladius = co_await nested;
            const std::optional<ArmyRule> oath = namedRule(gladius, kOathOfMoment);
            if (!oath) {
                referenceDebug(QStringLiteral("Could not find Oath of Moment rule in Gladius Task Force"));
                continue;
            }
            referenceDebug(QStringLiteral("Found Oath of Moment rule from Gladius Task Force"));
            // The borrowed Oath of Moment takes the excluded rule's place in the list.
            built.append(*oath);
        }
        // Name deduplication happens last, after granted and borrowed rules are in, so those take
        // part in the sub-faction preference too.
        QList<ArmyRule> kept = preferringSubFactions(built, subFactionArmyRuleIds(tables.get(), scoped));
        co_return kept;
    } catch (const std::exception &error) {
        // Never throws to the caller: any std::exception is logged and ends in an empty list.
        LoggingService::error(QStringLiteral("Error loading army rules: ") + errorText(error));
    }
    co_return QList<ArmyRule>{};
}

} // namespace kestrine
