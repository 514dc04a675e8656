#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrine {

// Text searches over the raw text of installed catalogue files (XML or JSON alike), for finding
// which faction fields a detachment. Never parses the files; pure and thread-safe.
class DetachmentCatalogueScan final
{
public:
    DetachmentCatalogueScan() = delete;

    // The candidate detachment names of a detachment line, without repeats (case-insensitive).
    [[nodiscard]] static QStringList partsOf(const QString &text);
    // The names that the raw text declares as a name, in the order of the names.
    [[nodiscard]] static QStringList matchedParts(const QString &raw, const QStringList &names);
    // The id of the catalogue's root element, read from the head of the text.
    [[nodiscard]] static std::optional<QString> catalogueIdOf(const QString &raw);
    // The faction whose library the named catalogue is, among the given faction names.
    [[nodiscard]] static std::optional<QString> libraryOwnerOf(const QString &name, const QSet<QString> &factions);
    // True when the raw text links to the catalogue of that id.
    [[nodiscard]] static bool linksTo(const QString &raw, const QString &catalogueId);
};

} // namespace kestrine
