/*
 * Reads and writes the roster XML format of army lists. generateXml streams an ArmyList through
 * RosterXmlWriter: the root attributes, the forces with each selection tree written recursively,
 * and then the cost limits. parseArmyList goes the other way through parseForces and the parse
 * helpers, each of which collects the children of every matching container element.
 * parseMetadataOnly reads only what the index of saved lists needs. Optional attributes are
 * written only when present and non-empty, while container elements are always written, even when
 * empty.
 */
#include "gamedata/roster_xml.h"

#include "gamedata/army_list_metadata.h"
#include "gamedata/list_rules_services.h"
#include "gamedata/roster_attribute_codecs.h"
#include "gamedata/roster_log.h"
#include "gamedata/roster_xml_writer.h"

#include "foundation/errors.h"
#include "foundation/xml_reader.h"

#include <pugixml.hpp>

namespace kestrine {

namespace {

using L = QLatin1StringView;

const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");

QString boolText(bool value)
{
    return value ? kTrue : kFalse;
}

bool isPointsOverrideName(const QString &name)
{
    // Selections with either name are dropped on reading, in parseSelections, so they never enter
    // a loaded list; surrounding blanks are ignored.
    const QString trimmed = name.trimmed();
    return trimmed == u"Override points limit?" || trimmed == u"Override points limit";
}

// Decimal integer with optional sign and surrounding blanks.
std::optional<qint64> parseInt64(const QString &text)
{
    bool ok = false;
    // Examples: " -12 " gives -12, while "3.5", an empty text or a value outside qint64 gives
    // nothing.
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

void writeProfile(RosterXmlWriter &w, const Profile &profile)
{
    w.startElement(L("profile"));
    w.attribute(L("id"), profile.id);
    w.attribute(L("name"), profile.name);
    w.attribute(L("typeName"), profile.typeName);
    w.attribute(L("typeId"), profile.typeId);
    // hidden is always written as true or false, whereas isModified is left out when false.
    w.attribute(L("hidden"), boolText(profile.hidden));
    if (profile.isModified)
        w.attribute(L("isModified"), kTrue);
    w.startElement(L("characteristics"));
    for (const auto &characteristic : profile.characteristics) {
        w.startElement(L("characteristic"));
        w.attribute(L("name"), characteristic.name);
        w.attribute(L("typeId"), characteristic.typeId);
        if (characteristic.isModified)
            w.attribute(L("isModified"), kTrue);
        // The value goes out as element text, in the glyph-normalised form the characteristic
        // holds.
        w.text(characteristic.value);
        w.endElement();
    }
    w.endElement();
    w.endElement();
}

void writeSelection(RosterXmlWriter &w, const Selection &selection)
{
    w.startElement(L("selection"));
    w.attribute(L("id"), selection.id);
    w.attribute(L("name"), selection.name);
    w.attribute(L("entryId"), selection.entryId);
    // entryGroupId and type are always written, as an empty attribute when unset. On reading they
    // come back as empty text, not as absent.
    w.attribute(L("entryGroupId"), selection.entryGroupId.value_or(QString()));
    w.attribute(L("number"), QString::number(selection.number));
    w.attribute(L("type"), selection.type.value_or(QString()));
    // Notes, attachment, counters, association and loadout are written only when present and
    // non-empty, so in the file an empty value and an absent one look the same.
    if (selection.notes && !selection.notes->isEmpty())
        w.attribute(L("notes"), *selection.notes);
    if (selection.attached && !selection.attached->isEmpty())
        w.attribute(L("attached"), *selection.attached);
    if (selection.counters && !selection.counters->isEmpty())
        w.attribute(L("counters"), encodeCounters(*selection.counters));
    // Deployment comes from isDeployed() and is written only when true.
    if (selection.isDeployed())
        w.attribute(L("deployed"), kTrue);
    if (selection.associatedTo && !selection.associatedTo->isEmpty())
        w.attribute(L("associatedTo"), *selection.associatedTo);
    if (selection.loadout && !selection.loadout->isEmpty())
        w.attribute(L("loadout"), *selection.loadout);

    // Each container element is written even when its list is absent or empty, which gives, for
    // example, an empty `categories` element.
    w.startElement(L("categories"));
    if (selection.categories) {
        for (const auto &category : *selection.categories) {
            w.startElement(L("category"));
            w.attribute(L("id"), category.id);
            w.attribute(L("entryId"), category.entryId);
            w.attribute(L("name"), category.name);
            w.attribute(L("primary"), boolText(category.primary));
            w.endElement();
        }
    }
    w.endElement();

    w.startElement(L("profiles"));
    if (selection.profiles) {
        for (const auto &profile : *selection.profiles)
            writeProfile(w, *profile);
    }
    w.endElement();

    w.startElement(L("rules"));
    if (selection.rules) {
        for (const auto &rule : *selection.rules) {
            w.startElement(L("rule"));
            w.attribute(L("id"), rule->id);
            w.attribute(L("name"), rule->name);
            w.attribute(L("hidden"), boolText(rule->hidden));
            w.startElement(L("description"));
            // An empty description is written as "..." rather than as an empty element.
            w.text(rule->description().isEmpty() ? QStringLiteral("...") : rule->description());
            w.endElement();
            w.endElement();
        }
    }
    w.endElement();

    // Child selections recurse through this function, so the whole subtree is nested under this
    // element in list order.
    w.startElement(L("selections"));
    if (selection.selections) {
        for (const auto &child : *selection.selections)
            writeSelection(w, *child);
    }
    w.endElement();

    w.startElement(L("costs"));
    if (selection.costs) {
        for (const auto &cost : *selection.costs) {
            w.startElement(L("cost"));
            w.attribute(L("name"), cost->name);
            w.attribute(L("typeId"), cost->typeId);
            w.attribute(L("value"), cost->value);
            w.endElement();
        }
    }
    w.endElement();

    w.endElement();
}

std::optional<QString> firstDetachmentName(const ArmyList &list)
{
    // Only the first name from the rules service counts. An empty first name means no detachment
    // attribute, even if later names are set.
    const QStringList names = ListRulesServices::detachmentNamesOf(list);
    if (names.isEmpty() || names.first().isEmpty())
        return std::nullopt;
    return names.first();
}

SelectionPtr readSelection(const pugi::xml_node &element)
{
    // A missing number attribute means one. Text that is not a decimal integer, such as "2x",
    // aborts the whole parse with a FormatError.
    const QString numberText = xml::optionalText(element, "number").value_or(QStringLiteral("1"));
    const auto number = parseInt64(numberText);
    if (!number)
        throw FormatError(QStringLiteral("Invalid selection number: \"%1\"").arg(numberText));
    auto selection =
        std::make_shared<Selection>(xml::text(element, "id"), xml::text(element, "name"),
                                    xml::text(element, "entryId"), *number);
    selection->entryGroupId = xml::text(element, "entryGroupId");
    selection->type = xml::text(element, "type");
    // notes and attached are read as plain text, so a loaded selection always has them set,
    // possibly to empty text.
    selection->notes = xml::text(element, "notes");
    selection->attached = xml::text(element, "attached");
    selection->categories = ArmyListParser::parseCategories(element);
    selection->profiles = ArmyListParser::parseProfiles(element);
    selection->selections = ArmyListParser::parseSelections(element);
    selection->costs = ArmyListParser::parseCosts(element);
    selection->rules = ArmyListParser::parseRules(element);
    selection->constraints = parseConstraints(element);
    // An empty counters attribute, or one with no usable line, decodes to nothing and leaves the
    // counters absent.
    selection->counters = decodeCounters(xml::text(element, "counters"));
    selection->deployed = xml::flag(element, "deployed");
    selection->associatedTo = xml::optionalText(element, "associatedTo");
    selection->loadout = xml::optionalText(element, "loadout");
    return selection;
}

qint64 pointsOf(const pugi::xml_node &root)
{
    // A missing points attribute counts as zero, and so does one that is not an integer, instead
    // of failing the read.
    return parseInt64(xml::optionalText(root, "points").value_or(QStringLiteral("0"))).value_or(0);
}

// The first child selection of the first top-level "Detachment" selection of the first force.
std::optional<QString> detachmentFromForces(const pugi::xml_node &roster)
{
    // In pugixml, child() on a missing node gives an empty node, so a roster without forces simply
    // finds no selection.
    const auto selections = roster.child("forces").child("force").child("selections");
    for (const auto &selection : selections.children("selection")) {
        if (!xml::text(selection, "name").contains(u"Detachment"))
            continue;
        // Only the first matching selection decides. If it has no child selection the result is
        // absent, even when a later "Detachment" selection has one.
        const auto choice = selection.child("selections").child("selection");
        if (!choice)
            return std::nullopt;
        return xml::text(choice, "name");
    }
    return std::nullopt;
}

} // namespace

QString ArmyListParser::generateXml(const ArmyList &list)
{
    QString out;
    // Room for 64K characters is reserved up front, to cut reallocations while the writer appends.
    out.reserve(64 * 1024);
    RosterXmlWriter w(out);
    w.declaration();
    w.startElement(L("roster"));
    w.attribute(L("id"), list.id);
    w.attribute(L("name"), list.name);
    w.attribute(L("gameSystemId"), list.gameSystemId);
    w.attribute(L("gameSystemName"), list.gameSystemName);
    w.attribute(L("gameSystemRevision"), list.gameSystemRevision);
    w.attribute(L("battleScribeVersion"), list.battleScribeVersion);
    w.attribute(L("catalogue"), list.catalogue);
    // Points are written as stored on the list, not summed from the costs.
    w.attribute(L("points"), QString::number(list.points));
    // Notes are always written in the "__V2__" JSON form, whichever form they were read from.
    if (list.notes && !list.notes->isEmpty())
        w.attribute(L("notes"), encodeNotes(*list.notes));
    if (list.counters && !list.counters->isEmpty())
        w.attribute(L("counters"), encodeCounters(*list.counters));
    // The detachment comes from the rules service rather than from a stored field.
    // parseMetadataOnly prefers this attribute over searching the forces.
    if (const auto detachment = firstDetachmentName(list))
        w.attribute(L("detachment"), *detachment);
    if (list.disposition && !list.disposition->isEmpty())
        w.attribute(L("disposition"), *list.disposition);
    // frozenAt is written only when the list reports itself frozen.
    if (list.isFrozen())
        w.attribute(L("frozenAt"), *list.frozenAt);
    if (list.qvForce && !list.qvForce->isEmpty())
        w.attribute(L("qvForce"), *list.qvForce);

    w.startElement(L("forces"));
    for (const auto &force : list.forces()) {
        w.startElement(L("force"));
        w.attribute(L("id"), force->id);
        w.attribute(L("name"), force->name);
        w.attribute(L("catalogueId"), force->catalogueId);
        w.attribute(L("catalogueName"), force->catalogueName);
        w.attribute(L("catalogueRevision"), force->catalogueRevision);
        w.startElement(L("selections"));
        for (const auto &selection : force->selections)
            writeSelection(w, *selection);
        w.endElement();
        w.endElement();
    }
    w.endElement();

    // The costLimits element is always written, even with no limits.
    w.startElement(L("costLimits"));
    for (const auto &limit : list.costLimits) {
        w.startElement(L("costLimit"));
        w.attribute(L("id"), limit.id);
        w.attribute(L("name"), limit.name);
        w.attribute(L("value"), limit.value);
        w.endElement();
    }
    w.endElement();

    w.endElement();
    return out;
}

ArmyList ArmyListParser::parseArmyList(const QString &text)
{
    // A bad selection number throws FormatError out of this function; nothing is caught here.
    const xml::Document document = xml::parse(text);
    const pugi::xml_node root = document.root();
    ForceList forces = parseForces(root);
    QString catalogue = xml::text(root, "catalogue");
    // An empty catalogue attribute falls back to the first force's catalogue name, and with no
    // forces it stays empty.
    if (catalogue.isEmpty() && !forces.empty())
        catalogue = forces.front()->catalogueName;
    return ArmyList(ArmyList::Fields{
        .id = xml::text(root, "id"),
        .name = xml::text(root, "name"),
        .gameSystemId = xml::text(root, "gameSystemId"),
        .gameSystemName = xml::text(root, "gameSystemName"),
        .gameSystemRevision = xml::text(root, "gameSystemRevision"),
        .battleScribeVersion = xml::text(root, "battleScribeVersion"),
        .forces = std::move(forces),
        .costLimits = parseCostLimits(root),
        .catalogue = catalogue,
        .configuration = {},
        .points = pointsOf(root),
        .notes = decodeNotes(xml::text(root, "notes")),
        .counters = decodeCounters(xml::text(root, "counters")),
        .disposition = xml::optionalText(root, "disposition"),
        .frozenAt = xml::optionalText(root, "frozenAt"),
        .qvForce = xml::optionalText(root, "qvForce"),
    });
}

ForceList ArmyListParser::parseForces(const pugi::xml_node &element)
{
    ForceList forces;
    // Children of every `forces` container are collected in document order, not just those of the
    // first; the other parse helpers below follow the same pattern.
    for (const auto &container : element.children("forces")) {
        for (const auto &node : container.children("force")) {
            auto force = std::make_shared<Force>();
            force->id = xml::text(node, "id");
            force->name = xml::text(node, "name");
            force->catalogueId = xml::text(node, "catalogueId");
            force->catalogueName = xml::text(node, "catalogueName");
            force->catalogueRevision = xml::text(node, "catalogueRevision");
            force->selections = parseSelections(node);
            force->categories = parseCategories(node);
            forces.push_back(std::move(force));
        }
    }
    return forces;
}

SelectionList ArmyListParser::parseSelections(const pugi::xml_node &element)
{
    SelectionList selections;
    for (const auto &container : element.children("selections")) {
        for (const auto &node : container.children("selection")) {
            // Points-override selections are left out at every nesting level, because
            // readSelection also reaches child selections through this function.
            if (!isPointsOverrideName(xml::text(node, "name")))
                selections.push_back(readSelection(node));
        }
    }
    return selections;
}

std::vector<Category> ArmyListParser::parseCategories(const pugi::xml_node &element)
{
    std::vector<Category> categories;
    for (const auto &container : element.children("categories")) {
        for (const auto &node : container.children("category"))
            categories.push_back(Category::fromXml(node));
    }
    return categories;
}

ProfileList ArmyListParser::parseProfiles(const pugi::xml_node &element)
{
    ProfileList profiles;
    for (const auto &container : element.children("profiles")) {
        for (const auto &node : container.children("profile"))
            profiles.push_back(Profile::fromXml(node));
    }
    return profiles;
}

SharedList<Rule> ArmyListParser::parseRules(const pugi::xml_node &element)
{
    SharedList<Rule> rules;
    for (const auto &container : element.children("rules")) {
        for (const auto &node : container.children("rule"))
            rules.push_back(Rule::fromXml(node));
    }
    return rules;
}

SharedList<Cost> ArmyListParser::parseCosts(const pugi::xml_node &element)
{
    SharedList<Cost> costs;
    for (const auto &container : element.children("costs")) {
        for (const auto &node : container.children("cost"))
            costs.push_back(Cost::fromXml(node));
    }
    return costs;
}

std::vector<CostLimit> ArmyListParser::parseCostLimits(const pugi::xml_node &element)
{
    std::vector<CostLimit> limits;
    for (const auto &container : element.children("costLimits")) {
        for (const auto &node : container.children("costLimit"))
            limits.push_back(
                {xml::text(node, "id"), xml::text(node, "name"), xml::text(node, "value")});
    }
    return limits;
}

ArmyListMetadata ArmyListParser::parseMetadataOnly(const QString &text)
{
    try {
        xml::Document document = xml::parse(text);
        // The root element must be named `roster`, or the parse fails with a format error.
        const pugi::xml_node roster = document.document().child("roster");
        if (!roster)
            throw FormatError(QStringLiteral("No roster element found"));
        std::optional<QString> detachment = xml::optionalText(roster, "detachment");
        // The stored attribute wins. Only a missing or empty one is derived from the forces, and a
        // failed derivation keeps the original value, which may be empty.
        if (!detachment || detachment->isEmpty()) {
            if (auto derived = detachmentFromForces(roster))
                detachment = std::move(derived);
        }
        ArmyListMetadata row;
        row.id = xml::text(roster, "id");
        row.name = xml::text(roster, "name");
        row.catalogue = xml::text(roster, "catalogue");
        row.gameSystemName = xml::text(roster, "gameSystemName");
        row.gameSystemId = xml::text(roster, "gameSystemId");
        row.points = pointsOf(roster);
        row.detachment = std::move(detachment);
        row.disposition = xml::optionalText(roster, "disposition");
        row.frozenAt = xml::optionalText(roster, "frozenAt");
        // The points limit comes from the rules service, given the game system id and the parsed
        // cost limits.
        row.pointsLimit =
            ListRulesServices::pointsLimitOf(row.gameSystemId, parseCostLimits(roster));
        return row;
    } catch (const std::exception &error) {
        // Every failure is logged at debug level and rethrown unchanged, so scanMetadata can still
        // record the file as invalid.
        logRosterDebug(QStringLiteral("Error parsing army list metadata: ") + errorText(error));
        throw;
    }
}

} // namespace kestrine
