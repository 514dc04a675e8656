#pragma once

#include "foundation/xml_reader.h"

#include <QByteArrayView>

namespace kestrine::test {

// An XML snippet parsed for element readers; root() is its outer element.
class XmlSnippet
{
public:
    explicit XmlSnippet(const char *text)
        : _document(xml::parse(QByteArrayView(text)))
    {}
    [[nodiscard]] pugi::xml_node root() const { return _document.root(); }

private:
    xml::Document _document;
};

} // namespace kestrine::test
