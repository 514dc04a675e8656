/*
 * Converts a parsed JSON catalogue tree into a pugixml document. toElement picks the root element
 * name, either from a trimmed "parentKey" or from a lone "catalogue"/"gameSystem" member, then
 * fill walks the object recursively. Objects become child elements and arrays become a wrapper
 * element whose items are named by mappedChildName or a naive singular. Other values become
 * attributes, except "$text", "description" and "comment", which become text. Wrapper names
 * missing from the table are recorded per thread in reportedNames, so each is logged once and
 * unmappedKeys returns them in first-seen order.
 */
#include "gamedata/json_to_xml_converter.h"

#include "gamedata/logging.h"

#include "foundation/errors.h"

#include <QSet>

#include <string>
#include <string_view>

namespace kestrine {

using namespace Qt::StringLiterals;

namespace {

// The set answers whether a name was already reported; the list keeps first-report order for
// unmappedKeys.
struct ReportedNames
{
    QSet<QString> set;
    QStringList order;
};

ReportedNames &reportedNames()
{
    // Being thread_local, each thread keeps its own record and needs no lock, but a name reported
    // on one thread is logged again on another.
    thread_local ReportedNames names;
    return names;
}

// Linear scan of a fixed table; a wrapper not listed gives null, which childNameFor treats as
// unmapped. Shared wrappers map to the same child as plain ones, e.g. "sharedRules" and "rules"
// both give "rule".
const char *mappedChildName(std::string_view wrapper)
{
    static constexpr std::pair<std::string_view, const char *> table[] = {
        {"publications", "publication"},
        {"categoryEntries", "categoryEntry"},
        {"selectionEntries", "selectionEntry"},
        {"sharedSelectionEntries", "selectionEntry"},
        {"selectionEntryGroups", "selectionEntryGroup"},
        {"sharedSelectionEntryGroups", "selectionEntryGroup"},
        {"profiles", "profile"},
        {"sharedProfiles", "profile"},
        {"characteristics", "characteristic"},
        {"rules", "rule"},
        {"sharedRules", "rule"},
        {"costs", "cost"},
        {"costTypes", "costType"},
        {"profileTypes", "profileType"},
        {"characteristicTypes", "characteristicType"},
        {"catalogueLinks", "catalogueLink"},
        {"entryLinks", "entryLink"},
        {"categoryLinks", "categoryLink"},
        {"constraints", "constraint"},
        {"modifiers", "modifier"},
        {"modifierGroups", "modifierGroup"},
        {"infoLinks", "infoLink"},
        {"infoGroups", "infoGroup"},
        {"sharedInfoGroups", "infoGroup"},
        {"conditions", "condition"},
        {"conditionGroups", "conditionGroup"},
        {"localConditionGroups", "localConditionGroup"},
        {"repeats", "repeat"},
        {"forceEntries", "forceEntry"},
        {"associations", "association"},
        {"sharedAssociations", "association"},
        {"associationLinks", "associationLink"},
    };
    for (const auto &[name, child] : table) {
        if (name == wrapper)
            return child;
    }
    return nullptr;
}

// "entries" gives "entry" and "costs" gives "cost"; a lone "s" and any name not ending in s come
// back unchanged.
std::string naiveSingular(const std::string &name)
{
    if (name.ends_with("ies"))
        return name.substr(0, name.size() - 3) + "y";
    if (name.ends_with('s') && name.size() > 1)
        return name.substr(0, name.size() - 1);
    return name;
}

std::string childNameFor(const std::string &wrapper)
{
    if (const char *mapped = mappedChildName(wrapper))
        return mapped;
    // Reports before falling back, so unmappedKeys lists every wrapper that took the naive name,
    // while repeats are logged only once.
    JsonToXmlConverter::reportUnmapped({QString::fromStdString(wrapper)});
    return naiveSingular(wrapper);
}

// Booleans as "true"/"false", texts as they are, numbers as JSON writes them (integers without a
// decimal point, reals in the shortest form that reads back, keeping a ".0").
std::string scalarText(const Json &value)
{
    if (value.is_string())
        return value.get_ref<const std::string &>();
    return value.dump();
}

// depth counts the element being filled, with the root at 1; beyond xml::maxDepth conversion stops
// with FormatError rather than building a deeper tree.
void checkDepth(int depth)
{
    if (depth > xml::maxDepth)
        throw FormatError(
            QStringLiteral("XML elements nested deeper than %1 levels").arg(xml::maxDepth));
}

void fill(pugi::xml_node element, const Json &object, int depth);

// Null items are dropped, so no empty element appears. An object item is filled one level down and
// any other item becomes the element's text, so [1, "a"] under "costs" gives
// <cost>1</cost><cost>a</cost>.
void appendItem(pugi::xml_node wrapper, const char *itemName, const Json &item, int depth)
{
    if (item.is_null())
        return;
    pugi::xml_node child = wrapper.append_child(itemName);
    if (item.is_object())
        fill(child, item, depth + 1);
    else
        child.append_child(pugi::node_pcdata).set_value(scalarText(item).c_str());
}

void fill(pugi::xml_node element, const Json &object, int depth)
{
    checkDepth(depth);
    for (const auto &[key, value] : object.items()) {
        // "parentKey" only names the root and never becomes an attribute; null members are omitted
        // as if absent.
        if (key == "parentKey" || value.is_null())
            continue;
        if (key == "$text") {
            element.append_child(pugi::node_pcdata).set_value(scalarText(value).c_str());
        } else if (value.is_array()) {
            const std::string itemName = childNameFor(key);
            pugi::xml_node wrapper = element.append_child(key.c_str());
            // The wrapper sits one level below the element, so its depth is checked here even when
            // the array is empty or holds only scalars and fill is never reached.
            checkDepth(depth + 1);
            for (const Json &item : value)
                appendItem(wrapper, itemName.c_str(), item, depth + 1);
        } else if (value.is_object()) {
            fill(element.append_child(key.c_str()), value, depth + 1);
        } else if (key == "description" || key == "comment") {
            element.append_child(key.c_str())
                .append_child(pugi::node_pcdata)
                .set_value(scalarText(value).c_str());
        } else {
            element.append_attribute(key.c_str()).set_value(scalarText(value).c_str());
        }
    }
}

} // namespace

xml::Document JsonToXmlConverter::toElement(const Json &root)
{
    xml::Document document;
    std::string parentKey;
    // Only an object root can carry "parentKey"; any other root falls through to the error below.
    if (root.is_object()) {
        if (const auto found = root.find("parentKey"); found != root.end()) {
            if (!found->is_string())
                throw FormatError(u"JSON catalog root: \"parentKey\" is not a text"_s);
            // Trimming means " catalogue " names the root "catalogue". A non-blank value is used
            // as the root name without checking it against "catalogue"/"gameSystem", and the whole
            // root object is filled into it.
            parentKey = QString::fromStdString(found->get<std::string>()).trimmed().toStdString();
        }
    }
    if (!parentKey.empty()) {
        fill(document.document().append_child(parentKey.c_str()), root, 1);
        return document;
    }
    // A blank "parentKey" counts as missing, so it does not count as a member either.
    const Json *content = nullptr;
    std::string rootName;
    if (root.is_object()) {
        // Only members other than "parentKey" count and exactly one is accepted, so {"catalogue":
        // {...}} converts while {"catalogue": {...}, "x": 1} throws.
        int members = 0;
        for (const auto &[key, value] : root.items()) {
            if (key == "parentKey")
                continue;
            ++members;
            rootName = key;
            content = &value;
        }
        if (members != 1 || (rootName != "catalogue" && rootName != "gameSystem") ||
            !content->is_object())
            content = nullptr;
    }
    if (!content) {
        throw FormatError(
            u"JSON catalog root not recognized: expected a \"parentKey\" of \"catalogue\"/\"gameSystem\", or a single \"catalogue\"/\"gameSystem\" wrapper key"_s);
    }
    fill(document.document().append_child(rootName.c_str()), *content, 1);
    return document;
}

void JsonToXmlConverter::reportUnmapped(const QStringList &names)
{
    ReportedNames &reported = reportedNames();
    // A name repeated within one call is logged once too, since the set is updated before the next
    // name is checked.
    for (const QString &name : names) {
        if (reported.set.contains(name))
            continue;
        reported.set.insert(name);
        reported.order.append(name);
        // The fallback shown is recomputed by naiveSingular, so it matches the name childNameFor
        // used.
        qCWarning(lcGameData).noquote()
            << u"JsonToXmlConverter: no wrapper\u2192child mapping for \"%1\"; falling back to \"%2\" (reported once)"_s
                   .arg(name, QString::fromStdString(naiveSingular(name.toStdString())));
    }
}

QStringList JsonToXmlConverter::unmappedKeys()
{
    return reportedNames().order;
}

} // namespace kestrine
