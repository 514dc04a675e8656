/*
 * Builds test army lists for the export tests. Pick describes one selection tree by value, and
 * make() turns it into shared Selection objects, deriving the id, the entry id and the category
 * ids from names. listOf wraps picks in a single force inside an ArmyList. necronsList and
 * legionList are the fixed lists the golden texts are written for, and golden reads those texts
 * from the test data directory. Every call builds new objects, so a test may change a returned
 * list without affecting another.
 */
#pragma once

#include "gamedata/army_list.h"

#include "support/test_files.h"

#include <QStringList>

#include <memory>

namespace kestrine::test {

// A selection with the fields the exports read; categories: the first is primary.
struct Pick
{
    // Also the source of the default id "<name>-id" and of the entry id "e-<name>".
    QString name;
    // With these defaults a bare Pick{name} is a single upgrade.
    QString type = QStringLiteral("upgrade");
    qint64 number = 1;
    // Kept as a string so fractional values such as "2.6" pass through; when empty the selection
    // gets no costs at all rather than a zero cost.
    QString pts;
    QStringList categories;
    std::vector<Pick> children;
    // When empty the id falls back to name + "-id", so two picks with the same name share an id
    // unless one sets it, as warriors2 does.
    QString id;
    // Holds another pick's id; for example, the Overlord's "im1" names the Immortals.
    QString attached;
    // Copied as given, so nullopt leaves the selection's deployed state unset.
    std::optional<bool> deployed;
    QString entryGroupId;

    [[nodiscard]] SelectionPtr make() const
    {
        // For example, Pick{"Gun"} gives id "Gun-id", name "Gun", entry id "e-Gun" and number 1.
        auto selection = std::make_shared<Selection>(id.isEmpty() ? name + QStringLiteral("-id") : id, name,
                                                     QStringLiteral("e-") + name, number);
        selection->type = type;
        // The cost is always named "pts" with type "pts-type"; a test that needs another cost name
        // replaces costs on the built list.
        if (!pts.isEmpty())
            selection->costs = SharedList<Cost>{std::make_shared<Cost>(Cost{QStringLiteral("pts"), QStringLiteral("pts-type"), pts})};
        if (!categories.isEmpty()) {
            std::vector<Category> list;
            for (int i = 0; i < categories.size(); ++i) {
                Category category;
                category.name = categories[i];
                category.id = QStringLiteral("c-") + categories[i];
                category.entryId = category.id;
                // Only the first name is primary, so {"Character", "Warlord"} makes Character
                // primary.
                category.primary = i == 0;
                list.push_back(category);
            }
            // Categories, children, attached and entryGroupId are only assigned when given, so an
            // unset one keeps the Selection's own default.
            selection->categories = list;
        }
        if (!children.empty()) {
            SelectionList list;
            for (const Pick &child : children)
                list.push_back(child.make());
            selection->selections = list;
        }
        if (!attached.isEmpty())
            selection->attached = attached;
        selection->deployed = deployed;
        if (!entryGroupId.isEmpty())
            selection->entryGroupId = entryGroupId;
        return selection;
    }
};

// Fields is taken by value and its forces are replaced by a single force named "Army Roster" whose
// catalogue name is copied from fields.catalogue.
inline ArmyListPtr listOf(ArmyList::Fields fields, const QString &forceId, const std::vector<Pick> &picks)
{
    auto force = std::make_shared<Force>();
    force->id = forceId;
    force->name = QStringLiteral("Army Roster");
    force->catalogueName = fields.catalogue;
    for (const Pick &pick : picks)
        force->selections.push_back(pick.make());
    fields.forces = {force};
    return std::make_shared<ArmyList>(std::move(fields));
}

// An 11th-edition Necrons list: an Overlord attached to Immortals, two equal Warriors squads, a
// Doomsday Ark, notes and a counter.
inline ArmyListPtr necronsList()
{
    ArmyList::Fields fields;
    fields.id = QStringLiteral("necrons-1");
    fields.name = QStringLiteral("Dynasty");
    fields.gameSystemId = QStringLiteral("wh40k-11e_main");
    fields.gameSystemName = QStringLiteral("Warhammer 40,000 11th Edition");
    fields.catalogue = QStringLiteral("Xenos - Necrons");
    fields.points = 565;
    fields.disposition = QStringLiteral("Awakened");
    fields.notes = NamedNotes{{QStringLiteral("Plan"), QStringLiteral("Hold the middle")}};
    fields.counters = NamedCounters{{QStringLiteral("CP"), 3}};
    // A unit of ten models, each with a Gauss flayer; warriors2 copies it and changes only the id,
    // which would otherwise collide at "Warriors-id".
    const Pick warriors{QStringLiteral("Warriors"), QStringLiteral("unit"), 1, QStringLiteral("90"),
                        {QStringLiteral("Battleline")},
                        {Pick{QStringLiteral("Necron Warrior"), QStringLiteral("model"), 10, {}, {},
                              {Pick{QStringLiteral("Gauss flayer"), QStringLiteral("upgrade"), 10}}}}};
    Pick warriors2 = warriors;
    warriors2.id = QStringLiteral("warriors-2");
    return listOf(
        std::move(fields), QStringLiteral("army"),
        {
            Pick{QStringLiteral("Detachment"), QStringLiteral("upgrade"), 1, {}, {QStringLiteral("Configuration")},
                 {Pick{QStringLiteral("Awakened Dynasty")}}},
            Pick{QStringLiteral("Overlord"), QStringLiteral("unit"), 1, QStringLiteral("85"),
                 {QStringLiteral("Character"), QStringLiteral("Faction: Necrons"), QStringLiteral("Warlord")},
                 {Pick{QStringLiteral("Voidscythe")},
                  Pick{QStringLiteral("Veil of Darkness"), QStringLiteral("upgrade"), 1, QStringLiteral("20")}},
                 QStringLiteral("ov"), QStringLiteral("im1")},
            Pick{QStringLiteral("Immortals"), QStringLiteral("unit"), 1, QStringLiteral("70"),
                 {QStringLiteral("Battleline"), QStringLiteral("Faction: Necrons")},
                 {Pick{QStringLiteral("Immortal"), QStringLiteral("model"), 5, {}, {},
                       {Pick{QStringLiteral("Gauss blaster"), QStringLiteral("upgrade"), 5}}}},
                 QStringLiteral("im1")},
            warriors,
            warriors2,
            Pick{QStringLiteral("Doomsday Ark"), QStringLiteral("model"), 1, QStringLiteral("200"),
                 {QStringLiteral("Vehicle"), QStringLiteral("Faction: Necrons")},
                 {Pick{QStringLiteral("Doomsday cannon")},
                  Pick{QStringLiteral("Gauss flayer array"), QStringLiteral("upgrade"), 2, QStringLiteral("5")}}},
        });
}

// The category order handed to the text exporter for the Necrons list; it includes Configuration,
// which the Detachment carries.
inline const QStringList kNecronCategories{QStringLiteral("Configuration"), QStringLiteral("Character"),
                                           QStringLiteral("Battleline"), QStringLiteral("Vehicle")};

// A list of a game without a profile of its own.
inline ArmyListPtr legionList()
{
    // No points, disposition, notes or counters are set here, unlike the Necrons list.
    ArmyList::Fields fields;
    fields.id = QStringLiteral("legion-1");
    fields.name = QStringLiteral("Legion");
    fields.gameSystemId = QStringLiteral("horus-heresy_main");
    fields.gameSystemName = QStringLiteral("Horus Heresy");
    fields.catalogue = QStringLiteral("Legiones Astartes");
    // The picks cover a fractional cost ("2.6"), a unit with no categories (Tactical Squad) and a
    // unit with no cost (Rhino).
    return listOf(std::move(fields), QStringLiteral("army"),
                  {
                      Pick{QStringLiteral("Centurion"), QStringLiteral("unit"), 1, QStringLiteral("100"),
                           {QStringLiteral("HQ")},
                           {Pick{QStringLiteral("Power sword"), QStringLiteral("upgrade"), 1, QStringLiteral("5")},
                            Pick{QStringLiteral("Bolter"), QStringLiteral("upgrade"), 2, QStringLiteral("2.6")}}},
                      Pick{QStringLiteral("Tactical Squad"), QStringLiteral("unit"), 1, QStringLiteral("90"), {},
                           {Pick{QStringLiteral("Legionary"), QStringLiteral("model"), 10}}},
                      Pick{QStringLiteral("Rhino"), QStringLiteral("unit"), 1, {}, {QStringLiteral("Transport")}},
                  });
}

// Includes Troops, which no pick in legionList carries.
inline const QStringList kLegionCategories{QStringLiteral("HQ"), QStringLiteral("Troops"), QStringLiteral("Transport")};

inline QString golden(const QString &name)
{
    // The directory macro is concatenated with "/export/" at compile time, and the file is read as
    // UTF-8.
    return QString::fromUtf8(readFileBytes(QStringLiteral(KESTRINE_TEST_DATA_DIR "/export/") + name));
}

} // namespace kestrine::test
