#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QLabel>
#include <QString>

namespace kestrine::viewer {

inline QString css(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

// An object name as a style-sheet selector can name it: characters other than letters, digits
// and "_" become "_". The widget's object name must then be set to the same text.
inline QString selectorName(const QString &name)
{
    QString out = name;
    for (QChar &c : out) {
        if (!c.isLetterOrNumber() && c != u'_')
            c = u'_';
    }
    return out;
}

// Every text of game data, rosters or the user is shown as plain text. Font and ink are set
// directly: a style sheet per label would make every panel rebuild parse one for each line.
inline QLabel *plainLabel(const QString &text, const QColor &color, int size, bool bold, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(size);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace kestrine::viewer
