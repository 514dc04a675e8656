/*
 * Appends an XML document to a caller-owned QString through a stream of calls: declaration, then
 * nested startElement, attribute, text and endElement. A stack of open elements records, for each
 * one, whether a child or text has been written inside it. The '>' of a start tag is therefore
 * written only when the first content arrives, and an element that gets no content is closed as
 * "/>". Indentation is two spaces per level of that stack. Elements holding text close on the same
 * line, and other elements close on a new indented line.
 */
#include "gamedata/roster_xml_writer.h"

namespace kestrine {

namespace {

bool isControl(char16_t c)
{
    // C0 controls, DEL and the C1 range: U+0085 counts as a control, U+00A0 does not.
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

void appendCharacterReference(QString &out, char16_t c)
{
    out.append(QLatin1String("&#x"));
    // Uppercase hex without zero padding: U+0001 becomes "&#x1;" and U+009F becomes "&#x9F;".
    out.append(QString::number(c, 16).toUpper());
    out.append(QLatin1Char(';'));
}

} // namespace

RosterXmlWriter::RosterXmlWriter(QString &out)
    : _out(out)
{}

void RosterXmlWriter::declaration()
{
    _out.append(QLatin1String(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"));
    _atStart = false;
}

void RosterXmlWriter::startElement(QLatin1StringView name)
{
    // A new child ends the parent's start tag first. Setting hasContent stops later siblings from
    // writing a second '>' and makes the parent end with a separate closing tag.
    if (!_open.empty()) {
        closeStartTag();
        _open.back().hasContent = true;
    }
    // There is no line break before the first output, so a document written without declaration
    // does not start with an empty line.
    if (!_atStart)
        _out.append(QLatin1Char('\n'));
    _atStart = false;
    // The depth is the number of open ancestors, counted before this element is pushed.
    _out.append(QString(qsizetype(_open.size()) * 2, QLatin1Char(' ')));
    _out.append(QLatin1Char('<'));
    _out.append(name);
    _open.push_back({name});
}

void RosterXmlWriter::attribute(QLatin1StringView name, const QString &value)
{
    // The output goes into the start tag, which is still open because no '>' has been written for
    // the current element yet.
    _out.append(QLatin1Char(' '));
    _out.append(name);
    _out.append(QLatin1String("=\""));
    appendEscapedAttribute(_out, value);
    _out.append(QLatin1Char('"'));
}

void RosterXmlWriter::text(const QString &text)
{
    if (text.isEmpty())
        return;
    // Text written after a child element follows that child's closing tag directly, because
    // hasText only suppresses the line break before the end tag.
    closeStartTag();
    _open.back().hasContent = true;
    _open.back().hasText = true;
    appendEscapedText(_out, text);
}

void RosterXmlWriter::endElement()
{
    const Open element = _open.back();
    _open.pop_back();
    // A start tag that is still open is ended as "/>". For example, startElement("a"),
    // startElement("b"), endElement(), endElement() gives "<a>\n  <b/>\n</a>".
    if (!element.hasContent) {
        _out.append(QLatin1String("/>"));
        return;
    }
    if (!element.hasText) {
        _out.append(QLatin1Char('\n'));
        _out.append(QString(qsizetype(_open.size()) * 2, QLatin1Char(' ')));
    }
    _out.append(QLatin1String("</"));
    _out.append(element.name);
    _out.append(QLatin1Char('>'));
}

void RosterXmlWriter::closeStartTag()
{
    if (!_open.back().hasContent)
        _out.append(QLatin1Char('>'));
}

void RosterXmlWriter::appendEscapedAttribute(QString &out, const QString &value)
{
    for (const QChar ch : value) {
        const char16_t c = ch.unicode();
        switch (c) {
        // Values are delimited by double quotes, so '>' and apostrophes are written literally.
        case u'"':
            out.append(QLatin1String("&quot;"));
            break;
        case u'&':
            out.append(QLatin1String("&amp;"));
            break;
        case u'<':
            out.append(QLatin1String("&lt;"));
            break;
        default:
            // Tab, line feed and carriage return fall in this branch and become references, so
            // they keep their value through attribute-value normalisation when read back.
            if (isControl(c))
                appendCharacterReference(out, c);
            else
                out.append(ch);
        }
    }
}

void RosterXmlWriter::appendEscapedText(QString &out, const QString &value)
{
    for (const QChar ch : value) {
        const char16_t c = ch.unicode();
        // Unlike attributes, text keeps tab, line feed, carriage return and double quotes as
        // literal characters.
        if (c == u'&')
            out.append(QLatin1String("&amp;"));
        else if (c == u'<')
            out.append(QLatin1String("&lt;"));
        else if (isControl(c) && c != u'\t' && c != u'\n' && c != u'\r')
            appendCharacterReference(out, c);
        else
            out.append(ch);
    }
}

} // namespace kestrine
