/*
 * Implements the categories and nodes of a roster's selection tree. Category::fromXml reads
 * attributes and the nested rules and profiles lists from a pugixml element. Cloning runs in three
 * passes. copyNode builds the copied subtree, recordCopies pairs each original id with the id of
 * its copy, and remapAssociations rewrites associatedTo through that map. References to nodes
 * inside the subtree then point at the copies, while references to nodes outside it stay
 * unchanged. Counter edits sanitise names and create the counter map on demand.
 */
#include "gamedata/selection.h"

#include "gamedata/selection_id.h"

#include "foundation/text_sanitization_utils.h"
#include "foundation/xml_reader.h"

#include <pugixml.hpp>

#include <QHash>

namespace kestrine {

namespace {

constexpr int kNameLimit = 50;
constexpr int kNotesLimit = 1000;

QString cleanName(const QString &name)
{
    return TextSanitizationUtils::sanitizeText(name, kNameLimit);
}

// Each profile gets its own copy through deepCopy. The rules list is assigned as a whole.
Category copyCategory(const Category &source)
{
    Category copy;
    copy.primary = source.primary;
    copy.entryId = source.entryId;
    copy.id = source.id;
    copy.name = source.name;
    copy.rules = source.rules;
    copy.profiles.reserve(source.profiles.size());
    for (const auto &profile : source.profiles)
        copy.profiles.push_back(profile->deepCopy());
    return copy;
}

SelectionPtr copyNode(const Selection &source, bool preserveId)
{
    // Only the top node can keep its id. The recursion below passes false, so every descendant
    // gets a new id from generateUniqueId.
    auto copy = std::make_shared<Selection>(preserveId ? source.id : generateUniqueId(),
                                            source.name, source.entryId, source.number);
    copy->type = source.type;
    copy->publicationId = source.publicationId;
    copy->page = source.page;
    copy->entryGroupId = source.entryGroupId;
    copy->notes = source.notes;
    // attached is copied unchanged and is not remapped like associatedTo. hidden is not copied, so
    // the copy starts with it absent.
    copy->attached = source.attached;
    copy->deployed = source.deployed;
    copy->associatedTo = source.associatedTo;
    copy->loadout = source.loadout;
    copy->infoLinks = source.infoLinks;
    copy->constraints = source.constraints;
    copy->rules = source.rules;
    if (source.categories) {
        copy->categories.emplace();
        copy->categories->reserve(source.categories->size());
        for (const auto &category : *source.categories)
            copy->categories->push_back(copyCategory(category));
    }
    if (source.profiles) {
        copy->profiles.emplace();
        copy->profiles->reserve(source.profiles->size());
        for (const auto &profile : *source.profiles)
            copy->profiles->push_back(profile->deepCopy());
    }
    if (source.costs) {
        copy->costs.emplace();
        copy->costs->reserve(source.costs->size());
        for (const auto &cost : *source.costs)
            copy->costs->push_back(std::make_shared<const Cost>(*cost));
    }
    copy->counters = source.counters;
    // The copy always has a child list, so a source with no list gives a copy with an empty one.
    copy->selections.emplace();
    if (source.selections) {
        copy->selections->reserve(source.selections->size());
        for (const auto &child : *source.selections)
            copy->selections->push_back(copyNode(*child, false));
    }
    return copy;
}

void recordCopies(const Selection &source, const Selection &copy, QHash<QString, QString> &ids)
{
    ids.insert(source.id, copy.id);
    if (!source.selections || !copy.selections)
        return;
    // Children are paired by position, which lines up because copyNode pushes the copies in source
    // order.
    const auto count = std::min(source.selections->size(), copy.selections->size());
    for (std::size_t i = 0; i < count; ++i)
        recordCopies(*(*source.selections)[i], *(*copy.selections)[i], ids);
}

void remapAssociations(Selection &node, const QHash<QString, QString> &ids)
{
    if (node.associatedTo && !node.associatedTo->isEmpty()) {
        QStringList remapped = node.associatedToIds();
        for (QString &id : remapped)
            id = ids.value(id, id);
        node.setAssociatedToIds(remapped);
    }
    if (node.selections) {
        for (const auto &child : *node.selections)
            remapAssociations(*child, ids);
    }
}

} // namespace

Category Category::fromXml(const pugi::xml_node &element)
{
    Category category;
    category.primary = xml::flag(element, "primary");
    category.entryId = xml::text(element, "entryId");
    category.id = xml::text(element, "id");
    category.name = xml::text(element, "name");
    for (const auto &rules : element.children("rules")) {
        for (const auto &rule : rules.children("rule"))
            category.rules.push_back(Rule::fromXml(rule));
    }
    for (const auto &profiles : element.children("profiles")) {
        for (const auto &profile : profiles.children("profile"))
            category.profiles.push_back(Profile::fromXml(profile));
    }
    return category;
}

Category Category::fromCategoryLink(const CategoryLink &link)
{
    Category category;
    category.primary = link.primary;
    category.entryId = link.targetId;
    category.id = link.id;
    category.name = link.name;
    return category;
}

Selection::Selection(QString id, QString name, QString entryId, qint64 number)
    : id(std::move(id))
    , name(std::move(name))
    , entryId(std::move(entryId))
    , number(number)
{}

// remapAssociations works only after recordCopies has filled the map for the whole subtree.
SelectionPtr Selection::clone(bool preserveId) const
{
    auto copy = copyNode(*this, preserveId);
    QHash<QString, QString> ids;
    recordCopies(*this, *copy, ids);
    remapAssociations(*copy, ids);
    return copy;
}

QStringList Selection::associatedToIds() const
{
    if (!associatedTo || associatedTo->isEmpty())
        return {};
    // "u1::u2" gives ["u1", "u2"], and "::u1" gives ["u1"].
    return associatedTo->split(QStringLiteral("::"), Qt::SkipEmptyParts);
}

void Selection::setAssociatedToIds(const QStringList &ids)
{
    if (ids.isEmpty())
        associatedTo.reset();
    else
        associatedTo = ids.join(QStringLiteral("::"));
}

void Selection::setCounter(const QString &name, qint64 value)
{
    const QString key = cleanName(name);
    // A name that sanitises to empty is ignored, and counters stays absent.
    if (key.isEmpty())
        return;
    if (!counters)
        counters.emplace();
    counters->insert(key, value);
}

void Selection::incrementCounter(const QString &name)
{
    const QString key = cleanName(name);
    if (key.isEmpty())
        return;
    if (!counters)
        counters.emplace();
    // A missing counter counts as 0, so incrementing a new name stores 1, and decrementing a new
    // name stores -1.
    counters->insert(key, counters->value(key, 0) + 1);
}

void Selection::decrementCounter(const QString &name)
{
    const QString key = cleanName(name);
    if (key.isEmpty())
        return;
    if (!counters)
        counters.emplace();
    counters->insert(key, counters->value(key, 0) - 1);
}

void Selection::removeCounter(const QString &name)
{
    if (!counters)
        return;
    // The raw name is used for the lookup, so it must match the stored sanitised key exactly.
    counters->remove(name);
    if (counters->isEmpty())
        counters.reset();
}

void Selection::duplicateCounter(const QString &name)
{
    if (!counters || !counters->contains(name))
        return;
    const qint64 value = counters->value(name);
    // The lookup uses the raw name, but the copy's name comes from copyNameFor applied to the
    // sanitised name. The value is copied and the original entry stays.
    counters->insert(copyNameFor(*counters, cleanName(name)), value);
}

void Selection::setNotes(const QString &text)
{
    // The final true keeps line feeds.
    notes = TextSanitizationUtils::sanitizeText(text, kNotesLimit, true);
}

void Selection::rename(const QString &text)
{
    name = cleanName(text);
}

void Selection::toggleDeployed()
{
    // An absent flag counts as false, so the first toggle stores true.
    deployed = !isDeployed();
}

SelectionList &Selection::children()
{
    if (!selections)
        selections.emplace();
    return *selections;
}

} // namespace kestrine
