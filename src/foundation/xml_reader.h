#pragma once

#include <QByteArrayView>
#include <QString>

#include <pugixml.hpp>

#include <memory>
#include <optional>
#include <string_view>

// Reading XML with pugixml. No DTD is processed and no custom or external entity is expanded:
// only the five predefined entities and character references are. Every reader looks at the
// direct children of an element, in document order.
namespace kestrine::xml {

// Elements may nest this deep; anything deeper is a format error.
inline constexpr int maxDepth = 512;

// An owned parsed document (or one built in code). Move-only.
class Document final
{
public:
    Document();
    Document(Document &&) noexcept;
    Document &operator=(Document &&) noexcept;
    ~Document();

    // The document element (a null node when there is none).
    [[nodiscard]] pugi::xml_node root() const;
    [[nodiscard]] pugi::xml_document &document() { return *_document; }

private:
    std::unique_ptr<pugi::xml_document> _document;
};

// Parses UTF-8 text (a leading byte-order mark is skipped). Throws FormatError with the parser's
// description when the text is not well-formed, has no element, or nests deeper than maxDepth.
Document parse(QByteArrayView utf8);
Document parse(const QString &text);

// Throws FormatError when an element below node lies deeper than maxDepth levels.
void checkDepth(const pugi::xml_node &node);

// The integer rule of the data: optional blanks, optional sign, decimal digits (or 0x and hex
// digits), optional blanks. Anything else, and a value outside int, is no integer.
std::optional<int> parseInteger(std::string_view text);

// Attribute text, "" when the attribute is missing.
QString text(const pugi::xml_node &node, const char *name);
// Attribute text, or nothing when the attribute is missing.
std::optional<QString> optionalText(const pugi::xml_node &node, const char *name);
// True exactly when the attribute text is "true".
bool flag(const pugi::xml_node &node, const char *name);
// The attribute by the integer rule; a missing or malformed one gives fallback.
int integer(const pugi::xml_node &node, const char *name, int fallback = 0);
// The attribute by the integer rule; nothing when missing or malformed.
std::optional<int> optionalInteger(const pugi::xml_node &node, const char *name);
// All text and character data below the node, joined without separator.
QString innerText(const pugi::xml_node &node);

// The namespace URI of an element: the xmlns (or xmlns:prefix) declaration in scope, "" if none.
QString namespaceUri(const pugi::xml_node &element);

} // namespace kestrine::xml
