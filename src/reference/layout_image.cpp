/*
 * Turns deployment layout picture names of the form "<base>_layout_<letter>.png" into LayoutImage
 * records and matches them to a pair of disposition names. Manifest entries go through the same
 * name parsing and then may override the measurement picture and the id. Disposition names are
 * reduced to tokens so they can be compared with the base part of the picture name.
 */
#include "reference/layout_image.h"

#include "foundation/pattern.h"
#include "reference/reference_tables.h"

#include <QRegularExpression>

namespace kestrine {

namespace {

const QRegularExpression &basePattern()
{
    // Each thread keeps its own compiled expression. The greedy first group takes everything
    // before the last "_layout_".
    thread_local const QRegularExpression pattern = compilePattern(u"^(.*)_layout_([a-cA-C])\\.png$");
    return pattern;
}

QString measurementNameOf(const QString &baseImage)
{
    // Drops the ".png": "a_b_layout_a.png" becomes "a_b_layout_a-measurements.png".
    return baseImage.chopped(4) + QStringLiteral("-measurements.png");
}

} // namespace

std::optional<LayoutImage> LayoutImage::fromManifestEntry(const Json &entry)
{
    const std::optional<QString> baseImage = ReferenceTables::textOf(entry, "baseImage");
    if (!baseImage || baseImage->isEmpty())
        return std::nullopt;
    std::optional<LayoutImage> layout = fromBaseImage(*baseImage);
    if (!layout)
        return std::nullopt;
    const std::optional<QString> measurement = ReferenceTables::textOf(entry, "measurementImage");
    // Without a non-empty measurementImage, the derived "-measurements.png" name stays. Without an
    // id, the id stays the base image name.
    if (measurement && !measurement->isEmpty())
        layout->measurementImage = *measurement;
    if (const std::optional<QString> id = ReferenceTables::textOf(entry, "id"))
        layout->id = *id;
    return layout;
}

std::optional<LayoutImage> LayoutImage::fromBaseImage(const QString &name)
{
    const QRegularExpressionMatch match = basePattern().match(name);
    if (!match.hasMatch())
        return std::nullopt;
    // The letter is upper-cased, so "x_y_layout_b.png" gives letter "B" and base name "x_y".
    return LayoutImage{name, name, measurementNameOf(name), match.captured(2).toUpper(), match.captured(1)};
}

QString LayoutImage::dispositionToken(const QString &name)
{
    thread_local const QRegularExpression others = compilePattern(u"[^a-z0-9]+");
    thread_local const QRegularExpression outer = compilePattern(u"^_+|_+$");
    QString token = name.toLower();
    token.replace(others, QStringLiteral("_"));
    token.remove(outer);
    return token;
}

bool LayoutImage::matchesDispositions(const QString &first, const QString &second) const
{
    const QString a = dispositionToken(first);
    const QString b = dispositionToken(second);
    if (a.isEmpty() || b.isEmpty())
        return false;
    // e.g. "Take and Hold" and "Purge" give the tokens "take_and_hold" and "purge", which match
    // the base name "take_and_hold_purge" or "purge_take_and_hold".
    return baseName == a + u'_' + b || baseName == b + u'_' + a;
}

} // namespace kestrine
