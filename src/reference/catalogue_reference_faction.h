#pragma once

#include "gamedata/catalogue.h"
#include "gamedata/game_profile.h"
#include "reference/catalogue_reference_system.h"
#include "rules/reference/reference_records.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace kestrine {

// The items of a list that may be absent.
template <typename T> [[nodiscard]] const SharedList<T> &catalogueItems(const OptionalList<T> &list)
{
    static const SharedList<T> none;
    return list ? *list : none;
}

// A root entry of a faction catalogue: the catalogue's link and the entry it targets.
struct CatalogueRoot final
{
    Shared<EntryLink> link;
    Shared<SelectionEntry> entry;

    // The link's category links when it has any, else the entry's.
    [[nodiscard]] QList<Shared<CategoryLink>> categories() const;
    // The name of the first primary category; empty without one.
    [[nodiscard]] QString category() const;
    // The names of the other categories, in order.
    [[nodiscard]] QStringList keywords() const;
};

// An entry offered under another, with the link it was reached through (null for a child entry).
struct CatalogueOption final
{
    Shared<SelectionEntry> entry;
    Shared<EntryLink> link;
};

// One faction catalogue of a catalogue-derived system, indexed and read once: its host of
// subfactions, its units, unit categories and upgrades.
class CatalogueFaction final
{
public:
    CatalogueFaction(QString name, const Catalogue &catalogue, const SharedList<Catalogue> &libraries,
                     std::shared_ptr<const CatalogueReferenceSystem> system, GameProfile profile);

    [[nodiscard]] const QString &name() const { return _name; }
    [[nodiscard]] const QString &catalogueId() const { return _catalogueId; }
    [[nodiscard]] const CatalogueReferenceSystem &system() const { return *_system; }
    // The entry holding the subfactions; null without one.
    [[nodiscard]] const Shared<SelectionEntry> &host() const { return _host; }
    [[nodiscard]] const QList<Shared<SelectionEntry>> &subfactions() const { return _subfactions; }
    [[nodiscard]] const QList<Unit> &units() const { return _units; }
    [[nodiscard]] const QStringList &unitCategories() const { return _unitCategories; }
    [[nodiscard]] const QList<Enhancement> &upgrades() const { return _upgrades; }

    // Every group under an entry, depth first, each once.
    [[nodiscard]] QList<Shared<SelectionEntryGroup>> groupsOf(const SelectionEntry &entry) const;
    // The group's child entries, then its links to indexed entries.
    [[nodiscard]] QList<CatalogueOption> groupOptions(const SelectionEntryGroup &group) const;
    [[nodiscard]] QList<CatalogueOption> optionsUnder(const SelectionEntry &entry) const;
    // The entries directly under an entry, outside groups.
    [[nodiscard]] QList<CatalogueOption> looseOptions(const SelectionEntry &entry) const;
    [[nodiscard]] int optionPoints(const CatalogueOption &option) const;
    // The unit page map of the unit root with that entry id; none when the faction has none.
    [[nodiscard]] std::optional<Json> unitDetails(const QString &unitId) const;

private:
    void index(const SharedList<SelectionEntry> &entries, const OptionalList<SelectionEntryGroup> &groups);
    [[nodiscard]] Unit unitOf(const CatalogueRoot &root) const;
    [[nodiscard]] QStringList readUnitCategories() const;
    [[nodiscard]] QList<Enhancement> readUpgrades() const;
    [[nodiscard]] bool isUpgradeGroup(const SelectionEntryGroup &group) const;
    [[nodiscard]] Shared<SelectionEntry> subfactionOf(const SelectionEntry &entry) const;
    [[nodiscard]] Json optionGroup(const QString &id, const QString &name, const QList<CatalogueOption> &options,
                                   const SelectionEntryGroup *group, const QHash<QString, QString> &restrictions) const;

    QString _name;
    QString _catalogueId;
    std::shared_ptr<const CatalogueReferenceSystem> _system;
    GameProfile _profile;
    QHash<QString, Shared<SelectionEntry>> _entries;
    QHash<QString, Shared<SelectionEntryGroup>> _groups;
    Shared<SelectionEntry> _host;
    QList<CatalogueRoot> _unitRoots;
    QList<Shared<SelectionEntry>> _subfactions;
    QList<Unit> _units;
    QStringList _unitCategories;
    QList<Enhancement> _upgrades;
};

} // namespace kestrine
