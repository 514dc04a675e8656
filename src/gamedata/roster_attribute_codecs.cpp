/*
 * Converts roster notes and counters to and from the attribute text stored in roster files. Notes
 * are always written in the JSON form behind the "__V2__" prefix. decodeNotes also accepts
 * "name::text" lines, and a bare text becomes a single "General Notes" note. Counters use
 * "name::count" lines in both directions.
 */
#include "gamedata/roster_attribute_codecs.h"

#include "foundation/json.h"

namespace kestrine {

namespace {

const QString kNotesV2Prefix = QStringLiteral("__V2__");
const QString kSeparator = QStringLiteral("::");
const QString kGeneralNotes = QStringLiteral("General Notes");

std::optional<NamedNotes> nonEmpty(NamedNotes notes)
{
    if (notes.isEmpty())
        return std::nullopt;
    return notes;
}

std::optional<NamedNotes> decodeV2(const QString &value)
{
    // The prefix is cut off before parsing. JSON that fails to parse, or is not an object, returns
    // nothing, and decodeNotes then treats the whole value as older text.
    const auto json = tryParseJson(value.mid(kNotesV2Prefix.size()).toUtf8());
    if (!json || !json->is_object())
        return std::nullopt;
    NamedNotes notes;
    for (const auto &[key, text] : json->items()) {
        // Entries whose value is not a JSON string are dropped rather than converted.
        if (text.is_string())
            notes.insert(QString::fromStdString(key),
                         QString::fromStdString(text.get<std::string>()));
    }
    return notes;
}

// Lines with "::" open a note (name before the first "::", trimmed); lines without continue it.
NamedNotes decodeLines(const QString &value)
{
    NamedNotes notes;
    std::optional<QString> openName;
    QString openText;
    // Example: "Plan:: Flank\nthen hold\nGear::Rope" gives "Plan" -> " Flank\nthen hold" and
    // "Gear" -> "Rope". Text after "::" keeps its blanks, lines before the first "::" are dropped,
    // and a repeated name replaces the earlier text in its first place.
    for (const QString &line : value.split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(kSeparator);
        if (at >= 0) {
            if (openName)
                notes.insert(*openName, openText);
            openName = line.left(at).trimmed();
            openText = line.mid(at + kSeparator.size());
        } else if (openName) {
            openText += QLatin1Char('\n') + line;
        }
    }
    if (openName)
        notes.insert(*openName, openText);
    return notes;
}

} // namespace

QString encodeNotes(const NamedNotes &notes)
{
    Json object = Json::object();
    for (const auto &[name, text] : notes)
        object[name.toStdString()] = text.toStdString();
    return kNotesV2Prefix + dumpCompact(object);
}

std::optional<NamedNotes> decodeNotes(const QString &value)
{
    if (value.isEmpty())
        return std::nullopt;
    if (value.startsWith(kNotesV2Prefix)) {
        if (auto notes = decodeV2(value))
            return nonEmpty(std::move(*notes));
    }
    // No "::" anywhere means the oldest form. The whole value becomes one note, even a "__V2__"
    // text whose JSON did not parse.
    if (!value.contains(kSeparator))
        return NamedNotes{{kGeneralNotes, value}};
    return nonEmpty(decodeLines(value));
}

QString encodeCounters(const NamedCounters &counters)
{
    QStringList lines;
    lines.reserve(counters.size());
    for (const auto &[name, count] : counters)
        lines.append(name + kSeparator + QString::number(count));
    return lines.join(QLatin1Char('\n'));
}

std::optional<NamedCounters> decodeCounters(const QString &value)
{
    if (value.isEmpty())
        return std::nullopt;
    NamedCounters counters;
    for (const QString &line : value.split(QLatin1Char('\n'))) {
        // Example: " b :: -3 " gives b = -3, while "c::x" and "d::1::2" are skipped.
        const QStringList parts = line.split(kSeparator);
        if (parts.size() != 2)
            continue;
        bool ok = false;
        const qint64 count = parts[1].trimmed().toLongLong(&ok);
        if (ok)
            counters.insert(parts[0].trimmed(), count);
    }
    if (counters.isEmpty())
        return std::nullopt;
    return counters;
}

} // namespace kestrine
