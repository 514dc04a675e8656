/*
 * Wraps pugixml parsing: skips a byte-order mark, keeps whitespace-only element text, and rejects
 * documents that nest too deep. It also provides small readers for attributes, integers, inner
 * text and namespace URIs. parse loads the text into an owned Document and runs checkDepth on it
 * before returning it. The attribute readers then turn UTF-8 values into QString. Both tree walks,
 * appendText and checkDepth, follow parent and sibling links instead of recursing, so deep input
 * does not grow the call stack.
 */
#include "foundation/xml_reader.h"

#include "foundation/errors.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace kestrine::xml {

namespace {

// Whitespace-only text is kept where it is an element's only content (a blank characteristic).
constexpr unsigned parseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

bool isAsciiBlank(char c)
{
    // These are the six C-locale blanks; no byte of a multi-byte UTF-8 sequence matches any of
    // them.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

void appendText(const pugi::xml_node &node, std::string &out)
{
    // The walk stays inside node's subtree and collects text in document order, including text
    // inside nested elements.
    for (pugi::xml_node child = node.first_child(); child;) {
        const auto type = child.type();
        if (type == pugi::node_pcdata || type == pugi::node_cdata)
            out += child.value();
        // Depth-first without recursion: descend, else advance, else climb back up.
        if (type == pugi::node_element && child.first_child()) {
            child = child.first_child();
            continue;
        }
        // This climbs while child is a last sibling and stops at node. For <a><b>x</b></a> walked
        // from a, the text x has no sibling, so child climbs to b, which has no sibling either,
        // then to a, and the walk ends.
        while (child && !child.next_sibling() && child != node)
            child = child.parent();
        if (!child || child == node)
            break;
        child = child.next_sibling();
    }
}

} // namespace

Document::Document()
    : _document(std::make_unique<pugi::xml_document>())
{}

Document::Document(Document &&) noexcept = default;
Document &Document::operator=(Document &&) noexcept = default;
Document::~Document() = default;

pugi::xml_node Document::root() const
{
    return _document->document_element();
}

Document parse(QByteArrayView utf8)
{
    // Only a leading mark is removed, so the parser's error offsets count bytes after it.
    if (utf8.startsWith("\xEF\xBB\xBF"))
        utf8 = utf8.sliced(3);
    Document result;
    // load_buffer copies the bytes, so the Document never points into the caller's buffer.
    const pugi::xml_parse_result parsed = result.document().load_buffer(
        utf8.data(), static_cast<size_t>(utf8.size()), parseOptions, pugi::encoding_utf8);
    // pugixml also treats input without any element as a failure, so that case throws here as
    // well.
    if (!parsed) {
        throw FormatError(QStringLiteral("%1 at offset %2")
                              .arg(QString::fromUtf8(parsed.description()))
                              .arg(parsed.offset));
    }
    // The depth limit is checked only after the whole tree has been built.
    checkDepth(result.document());
    return result;
}

Document parse(const QString &text)
{
    // The temporary from toUtf8 lives until the inner parse returns.
    return parse(QByteArrayView(text.toUtf8()));
}

void checkDepth(const pugi::xml_node &node)
{
    // Levels are counted from the document: its root element is level 1.
    int depth = node.type() == pugi::node_element ? 1 : 0;
    for (pugi::xml_node current = node.first_child(); current;) {
        if (current.first_child()) {
            current = current.first_child();
            // depth trails the level of current by one, because the walk starts at node's first
            // child without counting it. The check fires at depth 512, which is an element on
            // level 513, so elements on level 512 still pass. Deep text nodes never throw.
            if (++depth >= maxDepth && current.type() == pugi::node_element)
                throw FormatError(
                    QStringLiteral("XML elements nested deeper than %1 levels").arg(maxDepth));
            continue;
        }
        // Each climb undoes one level, and the loop stops at node so the walk never leaves the
        // subtree.
        while (current != node && !current.next_sibling()) {
            current = current.parent();
            --depth;
        }
        if (current == node)
            break;
        current = current.next_sibling();
    }
}

std::optional<int> parseInteger(std::string_view text)
{
    while (!text.empty() && isAsciiBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiBlank(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    // Only one sign is read here. from_chars would accept a minus itself, so the check below
    // refuses leftovers such as "--5" or "0x-5".
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // The size must exceed 2, so a bare "0x" stays base 10; from_chars then stops at the x and the
    // end check rejects it.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return std::nullopt;
    long long value = 0;
    // Parsing into long long lets values just past int be caught. "-2147483648" reads 2147483648,
    // is negated and then fits int, while "0xFFFFFFFF" gives 4294967295 and is refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

QString text(const pugi::xml_node &node, const char *name)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    return attribute ? QString::fromUtf8(attribute.value()) : QString();
}

std::optional<QString> optionalText(const pugi::xml_node &node, const char *name)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        return std::nullopt;
    return QString::fromUtf8(attribute.value());
}

bool flag(const pugi::xml_node &node, const char *name)
{
    // A missing attribute gives pugixml's empty value and reads as false, and so do "True" and
    // "1".
    return std::strcmp(node.attribute(name).value(), "true") == 0;
}

int integer(const pugi::xml_node &node, const char *name, int fallback)
{
    return optionalInteger(node, name).value_or(fallback);
}

std::optional<int> optionalInteger(const pugi::xml_node &node, const char *name)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        return std::nullopt;
    return parseInteger(attribute.value());
}

QString innerText(const pugi::xml_node &node)
{
    // The common case, one text node, needs no joining.
    const pugi::xml_node first = node.first_child();
    // Mixed content, or a single child that is an element, goes to the full walk instead.
    if (first && !first.next_sibling() &&
        (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata))
        return QString::fromUtf8(first.value());
    std::string joined;
    appendText(node, joined);
    return QString::fromStdString(joined);
}

QString namespaceUri(const pugi::xml_node &element)
{
    const std::string_view name = element.name();
    // The prefix is everything before the first colon, so "xs:element" looks for xmlns:xs and an
    // unprefixed name looks for xmlns.
    const auto colon = name.find(':');
    const std::string declaration = colon == std::string_view::npos
                                        ? std::string("xmlns")
                                        : "xmlns:" + std::string(name.substr(0, colon));
    // The nearest declaration wins, checked from the element up through its element ancestors. The
    // walk stops at the document node, and an explicit xmlns="" returns the same "" as no
    // declaration.
    for (pugi::xml_node node = element; node && node.type() == pugi::node_element;
         node = node.parent()) {
        if (const pugi::xml_attribute attribute = node.attribute(declaration.c_str()))
            return QString::fromUtf8(attribute.value());
    }
    return {};
}

} // namespace kestrine::xml
