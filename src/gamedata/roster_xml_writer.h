#pragma once

#include <QString>

#include <vector>

namespace kestrine {

// A streaming XML writer with a fixed layout: each element on its own line, two spaces of
// indentation per level, "\n" line breaks, elements without children self-closed, and text
// elements written on the line of their tags.
class RosterXmlWriter final
{
public:
    explicit RosterXmlWriter(QString &out);

    void declaration();
    void startElement(QLatin1StringView name);
    // Only directly after startElement.
    void attribute(QLatin1StringView name, const QString &value);
    // Closes the start tag and writes escaped text; the element is then ended on the same line.
    void text(const QString &text);
    void endElement();

    static void appendEscapedAttribute(QString &out, const QString &value);
    static void appendEscapedText(QString &out, const QString &value);

private:
    struct Open
    {
        QLatin1StringView name;
        bool hasContent = false;
        bool hasText = false;
    };

    void closeStartTag();

    QString &_out;
    std::vector<Open> _open;
    bool _atStart = true;
};

} // namespace kestrine
