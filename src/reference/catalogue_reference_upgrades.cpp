/*
 * Builds the faction's list of upgrades from the upgrade groups on its unit roots. readUpgrades
 * scans _unitRoots and keeps the groups that isUpgradeGroup accepts. It records each option once
 * by id, in first-seen order, together with the names of every unit that offers it. For each id it
 * then finds a subfaction through subfactionOf and a unit restriction through whoMayTake, and
 * packs these with profiles and points into an Enhancement. The helpers in the anonymous namespace
 * turn lists of names into short sentences.
 */
#include "reference/catalogue_reference_faction.h"

#include "reference/catalogue_profiles.h"
#include "rules/validation/force_unique_use.h"

#include <QSet>

namespace kestrine {

namespace {

// Names for a sentence: "A", "A and B", "A, B and C".
QString listed(const QStringList &texts)
{
    // With fewer than two names, the single name is returned as it is; an empty list gives an
    // empty string through value(0).
    if (texts.size() < 2)
        return texts.value(0);
    return texts.mid(0, texts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + texts.last();
}

// Each category is kept once, in the order its first root appears.
QStringList uniqueCategories(const QList<const CatalogueRoot *> &roots)
{
    QStringList names;
    for (const CatalogueRoot *root : roots) {
        const QString category = root->category();
        if (!names.contains(category))
            names.append(category);
    }
    return names;
}

QStringList entryNames(const QList<const CatalogueRoot *> &roots)
{
    QStringList names;
    for (const CatalogueRoot *root : roots)
        names.append(root->entry->name);
    return names;
}

// Which of the roots with upgrades may take the upgrade, told the short way.
QString whoMayTake(const QStringList &takers, const QList<const CatalogueRoot *> &rootsWithUpgrades)
{
    QList<const CatalogueRoot *> may;
    QList<const CatalogueRoot *> mayNot;
    for (const CatalogueRoot *root : rootsWithUpgrades)
        (takers.contains(root->entry->name) ? may : mayNot).append(root);
    // When every root with upgrades may take the option, or none may, no unit wording is produced.
    if (may.isEmpty() || mayNot.isEmpty())
        return {};
    if (may.size() == 1)
        return may.first()->entry->name + QStringLiteral(" only");
    if (mayNot.size() == 1)
        return QStringLiteral("Not for ") + mayNot.first()->entry->name;
    const QStringList mayCategories = uniqueCategories(may);
    const QStringList mayNotCategories = uniqueCategories(mayNot);
    // Category wording is used only when no root has an empty category and no category appears on
    // both sides. Example: may = two Elite roots, mayNot = one Troops and one HQ root. The sides
    // are apart, the may side has fewer categories, so the result is "Elite only".
    bool apart = !mayCategories.contains(QString()) && !mayNotCategories.contains(QString());
    for (const QString &category : mayCategories)
        apart = apart && !mayNotCategories.contains(category);
    if (apart) {
        if (mayNotCategories.size() < mayCategories.size())
            return QStringLiteral("Not for ") + listed(mayNotCategories);
        return listed(mayCategories) + QStringLiteral(" only");
    }
    // Otherwise units are named, listing whichever side is shorter; on a tie the "only" form is
    // used. Example: three may, two mayNot gives "Not for X and Y".
    if (mayNot.size() < may.size())
        return QStringLiteral("Not for ") + listed(entryNames(mayNot));
    return listed(entryNames(may)) + QStringLiteral(" only");
}

// A single profile named like the entry is shown bare. Otherwise each profile gets its name as a
// heading line, with a blank line between profiles.
QString upgradeDescription(const SelectionEntry &entry)
{
    const SharedList<Profile> &profiles = catalogueItems(entry.profiles);
    if (profiles.size() == 1 && profiles.front()->name == entry.name)
        return catalogueProfileText(*profiles.front());
    QStringList pieces;
    for (const Shared<Profile> &profile : profiles)
        pieces.append(profile->name + u'\n' + catalogueProfileText(*profile));
    return pieces.join(QStringLiteral("\n\n"));
}

} // namespace

bool CatalogueFaction::isUpgradeGroup(const SelectionEntryGroup &group) const
{
    // An empty enhancementTerm matches no group, so unnamed groups are never treated as upgrades.
    return !_profile.enhancementTerm.isEmpty() && group.name == _profile.enhancementTerm;
}

// Looks for a modifier of type "set" on the "hidden" field that has a condition whose childId is
// one of _subfactions' ids. Modifiers are checked in order and the first hit wins; with no hit the
// result is nullptr.
Shared<SelectionEntry> CatalogueFaction::subfactionOf(const SelectionEntry &entry) const
{
    for (const Shared<Modifier> &modifier : catalogueItems(entry.modifiers)) {
        if (modifier->type != u"set" || modifier->field != u"hidden")
            continue;
        for (const Shared<Condition> &condition : catalogueItems(modifier->conditions)) {
            for (const Shared<SelectionEntry> &subfaction : _subfactions) {
                if (subfaction->id == condition->childId)
                    return subfaction;
            }
        }
    }
    return nullptr;
}

QList<Enhancement> CatalogueFaction::readUpgrades() const
{
    // takers maps an option id to unit names, order keeps ids in first-seen order, and firstSeen
    // keeps the option as first met, which later supplies the entry and the points.
    QHash<QString, QStringList> takers;
    QList<QString> order;
    QHash<QString, CatalogueOption> firstSeen;
    QList<const CatalogueRoot *> rootsWithUpgrades;
    for (const CatalogueRoot &root : _unitRoots) {
        QList<Shared<SelectionEntryGroup>> upgradeGroups;
        for (const Shared<SelectionEntryGroup> &group : groupsOf(*root.entry)) {
            if (isUpgradeGroup(*group))
                upgradeGroups.append(group);
        }
        if (upgradeGroups.isEmpty())
            continue;
        // Only roots that offer an upgrade group take part in whoMayTake, so units without any
        // upgrades never appear in "Not for" wording.
        rootsWithUpgrades.append(&root);
        for (const Shared<SelectionEntryGroup> &group : std::as_const(upgradeGroups)) {
            for (const CatalogueOption &option : groupOptions(*group)) {
                const QString &id = option.entry->id;
                if (!firstSeen.contains(id)) {
                    firstSeen.insert(id, option);
                    order.append(id);
                }
                // operator[] creates the list on first use. A name is added once, even when the
                // same root offers the option in several groups.
                QStringList &names = takers[id];
                if (!names.contains(root.entry->name))
                    names.append(root.entry->name);
            }
        }
    }
    QList<Enhancement> upgrades;
    for (const QString &id : std::as_const(order)) {
        const CatalogueOption option = firstSeen.value(id);
        const SelectionEntry &entry = *option.entry;
        const Shared<SelectionEntry> subfaction = subfactionOf(entry);
        const QString unitRestriction = whoMayTake(takers.value(id), rootsWithUpgrades);
        QStringList restriction;
        if (subfaction)
            restriction.append(subfaction->name + QStringLiteral(" only"));
        if (!unitRestriction.isEmpty())
            restriction.append(unitRestriction);
        Json units = Json::array();
        for (const QString &name : takers.value(id))
            units.push_back(name);
        Json profiles = Json::array();
        for (const Shared<Profile> &profile : catalogueItems(entry.profiles))
            profiles.push_back(catalogueProfileJson(*profile));
        Json data = Json::object();
        // Example: subfaction S plus a unit restriction gives "S only. Captain only".
        data["restriction"] = restriction.join(QStringLiteral(". "));
        data["unitRestriction"] = unitRestriction;
        data["subfaction"] = subfaction ? Json(subfaction->name) : Json(nullptr);
        data["units"] = std::move(units);
        data["oncePerForce"] = ForceUniqueUse::isOncePerForce(entry);
        data["factionName"] = _name;
        data["profiles"] = std::move(profiles);
        Enhancement upgrade;
        upgrade.id = entry.id;
        upgrade.name = entry.name;
        upgrade.detachmentId = subfaction ? subfaction->id : QString();
        upgrade.description = upgradeDescription(entry);
        // Points come from the option as first met, even when later roots offer the same id.
        upgrade.basePointsCost = optionPoints(option);
        upgrade.data = std::move(data);
        upgrades.append(std::move(upgrade));
    }
    return upgrades;
}

} // namespace kestrine
