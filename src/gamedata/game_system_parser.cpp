/*
 * Turns game-system XML into the GameSystem handle tree. parseGameSystem trims the bytes, drops
 * any XML declaration, requires the root to start with <gameSystem, parses, and hands the root to
 * GameSystem::fromXml. That method fills each list through the GameSystemParser and
 * CatalogueParser readers. Elements are read by plain names, and a missing wrapper gives an empty
 * list, not an error. Parse failures are logged and rethrown.
 */
#include "gamedata/game_system_parser.h"

#include "gamedata/catalogue_parser.h"
#include "gamedata/logging.h"
#include "gamedata/xml_lists.h"

#include "foundation/errors.h"
#include "foundation/xml_reader.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace kestrine {

using detail::readList;
using namespace Qt::StringLiterals;

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Surrounding white space (and a leading byte-order mark) removed.
QByteArrayView trimmed(QByteArrayView text)
{
    // Loops so that a byte-order mark and leading white space are stripped in either order, such
    // as a space that comes before the mark.
    for (;;) {
        if (text.startsWith("\xEF\xBB\xBF"))
            text = text.sliced(3);
        else if (!text.isEmpty() && isBlank(text.front()))
            text = text.sliced(1);
        else
            break;
    }
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// The text without its XML declaration, trimmed.
QByteArrayView preprocessed(QByteArrayView text)
{
    text = trimmed(text);
    // A declaration without a closing "?>" is left in place, so the root check in parseGameSystem
    // then fails with FormatError.
    if (text.startsWith("<?xml")) {
        const qsizetype end = text.indexOf("?>");
        if (end >= 0)
            text = trimmed(text.sliced(end + 2));
    }
    return text;
}

// Parses a cost limit: " +250 " gives 250, while "0", "-5", "abc", "250pts", empty text,
// infinities and NaN all give none.
std::optional<double> positiveNumber(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    // The plus sign is dropped by hand because std::from_chars does not accept one.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The text.empty test covers an all-blank value, and any text left after the number fails the
    // end check.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

// Children of the given name. The data writes these names without a prefix, so the namespaced
// form of the name is never needed with this XML library: plain names are what it sees.
pugi::xml_object_range<pugi::xml_named_node_iterator> namedChildren(const pugi::xml_node &element,
                                                                    const char *name)
{
    return element.children(name);
}

// Shared by the text and element entry points, so both log the extracted namespace and build
// through GameSystem::fromXml.
std::shared_ptr<GameSystem> readElement(const pugi::xml_node &element)
{
    const QString namespaceUri = xml::namespaceUri(element);
    qCDebug(lcGameData).noquote() << u"Extracted namespace: "_s + namespaceUri;
    return GameSystem::fromXml(element, namespaceUri);
}

} // namespace

Shared<CostType> CostType::fromXml(const pugi::xml_node &element)
{
    auto costType = std::make_shared<CostType>();
    costType->id = xml::text(element, "id");
    costType->name = xml::text(element, "name");
    // An absent attribute and one that is not a positive number both leave defaultCostLimit empty.
    if (const pugi::xml_attribute limit = element.attribute("defaultCostLimit"))
        costType->defaultCostLimit = positiveNumber(limit.value());
    return costType;
}

Shared<ProfileType> ProfileType::fromXml(const pugi::xml_node &element)
{
    auto profileType = std::make_shared<ProfileType>();
    profileType->id = xml::text(element, "id");
    profileType->name = xml::text(element, "name");
    return profileType;
}

Shared<Publication> Publication::fromXml(const pugi::xml_node &element)
{
    auto publication = std::make_shared<Publication>();
    publication->id = xml::text(element, "id");
    publication->name = xml::text(element, "name");
    publication->shortName = xml::text(element, "shortName");
    publication->publisher = xml::text(element, "publisher");
    publication->publicationDate = xml::text(element, "publicationDate");
    return publication;
}

Json Publication::toJson() const
{
    return Json{{"id", id},
                {"name", name},
                {"shortName", shortName},
                {"publisher", publisher},
                {"publicationDate", publicationDate}};
}

Shared<ForceEntry> ForceEntry::fromXml(const pugi::xml_node &element, const QString &)
{
    auto entry = std::make_shared<ForceEntry>();
    entry->id = xml::text(element, "id");
    entry->name = xml::text(element, "name");
    entry->hidden = xml::flag(element, "hidden");
    // First `categoryLinks` child only; an element without one has an empty list.
    for (const pugi::xml_node link : element.child("categoryLinks").children("categoryLink"))
        entry->categoryLinks.push_back(CategoryLink::fromXml(link));
    entry->constraints = parseConstraints(element);
    entry->modifiers = parseModifiers(element);
    return entry;
}

std::shared_ptr<GameSystem> GameSystem::fromXml(const pugi::xml_node &element,
                                                const QString &namespaceUri)
{
    qCDebug(lcGameData).noquote() << u"Game System Parsing: "_s + xml::text(element, "name");
    auto system = std::make_shared<GameSystem>();
    system->id = xml::text(element, "id");
    system->name = xml::text(element, "name");
    system->type = xml::text(element, "type");
    // Publications are parsed only to log when there are none; GameSystem keeps no publication
    // list.
    if (GameSystemParser::parsePublications(element, namespaceUri).empty())
        qCDebug(lcGameData) << "No publications found in the XML.";
    system->costTypes = GameSystemParser::parseCostTypes(element, namespaceUri);
    system->categoryEntries = CatalogueParser::parseCategoryEntries(element);
    // Shared selection entries are read from the "sharedSelectionEntries" wrapper, while groups
    // come through their own reader and may be absent as a whole.
    system->sharedSelectionEntries =
        CatalogueParser::parseSelectionEntries(element, "sharedSelectionEntries");
    system->sharedSelectionEntryGroups = CatalogueParser::parseSharedSelectionEntryGroups(element);
    system->forceEntries = GameSystemParser::parseForceEntries(element, namespaceUri);
    system->sharedRules = CatalogueParser::parseSharedRules(element);
    system->sharedProfiles = CatalogueParser::parseSharedProfiles(element);
    return system;
}

std::shared_ptr<GameSystem> GameSystemParser::parseGameSystem(QByteArrayView utf8)
{
    qCDebug(lcGameData) << "Parsing Game System";
    // The root check runs on the trimmed text with the declaration removed, so leading white
    // space, a byte-order mark or an XML declaration do not cause a rejection.
    const QByteArrayView text = preprocessed(utf8);
    // This is a plain prefix check: a root written with a namespace prefix, or a comment before
    // the root, is rejected here.
    if (!text.startsWith("<gameSystem")) {
        qCDebug(lcGameData) << "Error: XML does not start with <gameSystem>.";
        throw FormatError(
            QStringLiteral("Invalid XML format: Expected <gameSystem> as root element."));
    }
    // The try covers only parsing and reading, so the FormatError from the root check above is not
    // logged as a critical error.
    try {
        const xml::Document document = xml::parse(text);
        return readElement(document.root());
    } catch (const std::exception &error) {
        qCCritical(lcGameData).noquote() << u"Error parsing XML: "_s + errorText(error);
        // Rethrown unchanged after logging, so callers see the original exception type.
        throw;
    }
}

std::shared_ptr<GameSystem> GameSystemParser::parseGameSystem(const QString &text)
{
    // The text is converted to UTF-8 and goes through the same byte path, including the root
    // check.
    return parseGameSystem(QByteArrayView(text.toUtf8()));
}

std::shared_ptr<GameSystem> GameSystemParser::parseGameSystemElement(const pugi::xml_node &element)
{
    // Elements from an already-built tree skip the declaration and root-name checks of the text
    // path; only xml::checkDepth runs before reading.
    xml::checkDepth(element);
    return readElement(element);
}

SharedList<ForceEntry> GameSystemParser::parseForceEntries(const pugi::xml_node &element,
                                                           const QString &namespaceUri)
{
    SharedList<ForceEntry> result;
    // The wrapper count is used only for the debug log. Entries from every "forceEntries" wrapper
    // are appended in document order, unlike a force entry's categoryLinks, where only the first
    // wrapper is read.
    int wrappers = 0;
    for (const pugi::xml_node list : namedChildren(element, "forceEntries")) {
        ++wrappers;
        for (const pugi::xml_node child : list.children("forceEntry"))
            result.push_back(ForceEntry::fromXml(child, namespaceUri));
    }
    qCDebug(lcGameData).noquote() << u"Found forceEntries: "_s + QString::number(wrappers);
    return result;
}

SharedList<CostType> GameSystemParser::parseCostTypes(const pugi::xml_node &element,
                                                      const QString &)
{
    // Cost types, profile types and publications all go through readList with a wrapper name and
    // an item name.
    return readList<CostType>(element, "costTypes", "costType");
}

SharedList<ProfileType> GameSystemParser::parseProfileTypes(const pugi::xml_node &element,
                                                            const QString &)
{
    return readList<ProfileType>(element, "profileTypes", "profileType");
}

SharedList<Publication> GameSystemParser::parsePublications(const pugi::xml_node &element,
                                                            const QString &)
{
    return readList<Publication>(element, "publications", "publication");
}

} // namespace kestrine
