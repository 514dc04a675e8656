/*
 * Holds one reference source's searchable records, each stored next to its normalised name so that
 * a search compares only precomputed text. buildCache fills every list once, and the cache is then
 * shared read-only. List order matters, because search keeps the first matches per category in
 * this order.
 */
#pragma once

#include "rules/reference_records.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrine {

// Everything searchable of one reference source, each name with its matching form.
struct ReferenceSearchCache final
{
    struct Named
    {
        QString name;
        QString normalized;
    };
    struct Detachment
    {
        Named name;
        // Faction text shown as the detachment's secondary line.
        QString faction;
    };
    struct UnitEntry
    {
        Unit unit;
        QString normalized;
        // Every faction the unit belongs to; search produces one result per entry.
        QStringList factions;
        QStringList normalizedKeywords;
    };
    struct RuleEntry
    {
        CoreRuleSearchEntry entry;
        QString normalized;
    };
    struct StratagemEntry
    {
        Stratagem stratagem;
        QString detachment;
        QString normalized;
    };
    struct EnhancementEntry
    {
        Enhancement enhancement;
        QString detachment;
        QString normalized;
    };
    struct Ability
    {
        Named name;
        QString description;
    };
    struct PrimaryMission
    {
        QString id;
        Named name;
    };
    struct SecondaryEntry
    {
        SecondaryMission mission;
        QString normalized;
    };

    // Names the source the lists came from; it decides whether a reload is needed.
    QString cacheKey;
    QList<Named> factions;
    QList<Detachment> detachments;
    QList<UnitEntry> units;
    QList<RuleEntry> coreRules;
    QList<StratagemEntry> stratagems;
    QList<EnhancementEntry> enhancements;
    QList<Ability> weaponAbilities;
    QList<PrimaryMission> primaryMissions;
    QList<SecondaryEntry> secondaryMissions;
    QList<RuleEntry> chapterApproved;
};

} // namespace kestrine
