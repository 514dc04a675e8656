/*
 * Implements the army list model and its forces: creating an empty force from a force entry,
 * deep-copying a force's selections, copying a list with chosen fields replaced, and editing the
 * optional counter and note maps. Incoming names and note texts go through the text sanitiser,
 * with limits of 50 and 1000 characters. The maps are created on their first write, and removal
 * drops a map once it becomes empty. Remove and duplicate look names up unsanitised, so they need
 * the key exactly as stored.
 */
#include "gamedata/army_list.h"

#include "gamedata/game_system.h"
#include "gamedata/roster_log.h"

#include "foundation/homebrew_names.h"
#include "foundation/text_sanitization_utils.h"

namespace kestrine {

namespace {

constexpr int kNameLimit = 50;
constexpr int kNoteTextLimit = 1000;

QString cleanName(const QString &name)
{
    return TextSanitizationUtils::sanitizeText(name, kNameLimit);
}

QString cleanText(const QString &text)
{
    // Notes keep line feeds and their surrounding whitespace, unlike names.
    return TextSanitizationUtils::sanitizeText(text, kNoteTextLimit, {.allowNewlines = true, .trim = false});
}

// The name is used as given, without sanitising. Emptying the map resets the optional, so the list
// is back to having no map at all.
template <typename V> void removeEntry(std::optional<OrderedMap<V>> &map, const QString &name)
{
    if (!map)
        return;
    map->remove(name);
    if (map->isEmpty())
        map.reset();
}

} // namespace

Json CostLimit::toJson() const
{
    return Json{{"id", id}, {"name", name}, {"value", value}};
}

std::shared_ptr<Force> Force::fromEntry(const ForceEntry &forceEntry, const QString &catalogueName)
{
    logRosterDebug(QStringLiteral("Force Entry: ") + forceEntry.name);
    QStringList linkNames;
    for (const auto &link : forceEntry.categoryLinks)
        linkNames.append(link->name);
    logRosterDebug(QStringLiteral("Force Entry Category Links: [%1]")
                       .arg(linkNames.join(QStringLiteral(", "))));
    auto force = std::make_shared<Force>();
    force->id = forceEntry.id;
    force->name = forceEntry.name;
    force->catalogueName = catalogueName;
    // Categories are built from the entry's category links, in the links' order.
    for (const auto &link : forceEntry.categoryLinks)
        force->categories.push_back(Category::fromCategoryLink(*link));
    return force;
}

std::shared_ptr<Force> Force::cloneWithSelections() const
{
    // The copy constructor copies the selection pointers, which would share the selection objects,
    // so they are replaced with clone(true) of each one.
    auto copy = std::make_shared<Force>(*this);
    copy->selections.clear();
    for (const SelectionPtr &selection : selections)
        copy->selections.push_back(selection->clone(true));
    return copy;
}

void Force::removeSelection(const SelectionPtr &selection)
{
    // This compares pointers, so an equal but distinct selection is not removed.
    const auto it = std::find(selections.begin(), selections.end(), selection);
    if (it != selections.end())
        selections.erase(it);
}

ArmyList::ArmyList(Fields fields)
    : id(std::move(fields.id))
    , name(std::move(fields.name))
    , gameSystemId(std::move(fields.gameSystemId))
    , gameSystemName(std::move(fields.gameSystemName))
    , gameSystemRevision(std::move(fields.gameSystemRevision))
    , battleScribeVersion(std::move(fields.battleScribeVersion))
    , costLimits(std::move(fields.costLimits))
    , catalogue(std::move(fields.catalogue))
    , configuration(fields.configuration)
    , points(fields.points)
    , notes(std::move(fields.notes))
    , counters(std::move(fields.counters))
    , disposition(std::move(fields.disposition))
    , frozenAt(std::move(fields.frozenAt))
    , qvForce(std::move(fields.qvForce))
    , _forces(std::move(fields.forces))
{}

ArmyList ArmyList::copyWith(const Changes &changes) const
{
    // An id given in changes that equals the current one still counts as the same id.
    const bool sameId = !changes.id || *changes.id == id;
    // points is always carried over, and forces taken from this list stay shared with it. The
    // double optionals work like this: an absent outer value keeps the field, while an outer value
    // holding nullopt clears it.
    return ArmyList(Fields{
        .id = changes.id.value_or(id),
        .name = changes.name.value_or(name),
        .gameSystemId = changes.gameSystemId.value_or(gameSystemId),
        .gameSystemName = changes.gameSystemName.value_or(gameSystemName),
        .gameSystemRevision = changes.gameSystemRevision.value_or(gameSystemRevision),
        .battleScribeVersion = changes.battleScribeVersion.value_or(battleScribeVersion),
        .forces = changes.forces.value_or(_forces),
        .costLimits = changes.costLimits.value_or(costLimits),
        .catalogue = changes.catalogue.value_or(catalogue),
        .configuration = changes.configuration.value_or(configuration),
        .points = points,
        .notes = changes.notes.value_or(notes),
        .counters = changes.counters.value_or(counters),
        .disposition = changes.disposition.value_or(disposition),
        .frozenAt = sameId ? frozenAt : std::nullopt,
        .qvForce = sameId ? qvForce : std::nullopt,
    });
}

QString ArmyList::displayName() const
{
    return homebrewListDisplayName(name, catalogue);
}

void ArmyList::setCounter(const QString &name, qint64 value)
{
    if (!counters)
        counters.emplace();
    counters->insert(cleanName(name), value);
}

void ArmyList::incrementCounter(const QString &name)
{
    if (!counters)
        counters.emplace();
    const QString key = cleanName(name);
    // A missing key counts as 0, so the first increment stores 1, and a first decrement stores -1.
    counters->insert(key, counters->value(key, 0) + 1);
}

void ArmyList::decrementCounter(const QString &name)
{
    if (!counters)
        counters.emplace();
    const QString key = cleanName(name);
    counters->insert(key, counters->value(key, 0) - 1);
}

void ArmyList::removeCounter(const QString &name)
{
    removeEntry(counters, name);
}

void ArmyList::duplicateCounter(const QString &name)
{
    // The lookup uses the raw name, while the copy's name is derived from the sanitised one
    // through copyNameFor.
    if (!counters || !counters->contains(name))
        return;
    const qint64 value = counters->value(name);
    counters->insert(copyNameFor(*counters, cleanName(name)), value);
}

void ArmyList::setNamedNote(const QString &name, const QString &text)
{
    if (!notes)
        notes.emplace();
    notes->insert(cleanName(name), cleanText(text));
}

void ArmyList::removeNamedNote(const QString &name)
{
    removeEntry(notes, name);
}

void ArmyList::duplicateNamedNote(const QString &name)
{
    if (!notes || !notes->contains(name))
        return;
    // The stored text is sanitised again before it is inserted under the new name.
    const QString text = cleanText(notes->value(name));
    notes->insert(copyNameFor(*notes, cleanName(name)), text);
}

} // namespace kestrine
