#pragma once

#include "foundation/json.h"
#include "support/test_files.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

namespace kestrine::test {

// A small layout picture: a table with two deployment zones and the letter's number of markers.
inline QByteArray layoutPng(int markers, QColor zone = QColor(70, 110, 160))
{
    QImage image(154, 196, QImage::Format_RGB32);
    image.fill(QColor(196, 178, 140));
    QPainter painter(&image);
    painter.fillRect(0, 0, 154, 40, zone);
    painter.fillRect(0, 156, 154, 40, zone.darker(140));
    painter.setBrush(Qt::black);
    for (int i = 0; i < markers; ++i)
        painter.drawEllipse(QPoint(30 + i * 45, 98), 9, 9);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The layout cache of a data directory with a manifest of the pair's letters; pictures are
// written for the letters in present only.
inline void installLayouts(const QString &dataDir, const QString &pair, const QStringList &letters,
                           const QStringList &present)
{
    Json entries = Json::array();
    for (const QString &letter : letters) {
        const QString base = pair + QStringLiteral("_layout_") + letter.toLower();
        entries.push_back({{"id", base.toStdString()}, {"baseImage", (base + QStringLiteral(".png")).toStdString()}});
        if (present.contains(letter))
            writeFileBytes(dataDir + QStringLiteral("/layouts11e/") + base + QStringLiteral("-measurements.png"),
                           layoutPng(int(letter.at(0).unicode() - u'A') + 1));
    }
    writeFileBytes(dataDir + QStringLiteral("/layouts11e/layouts.json"), dumpCompactUtf8(Json{{"layouts", entries}}));
}

} // namespace kestrine::test
