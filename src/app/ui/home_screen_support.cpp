/*
 * Shared helpers for the home screen: a wrapper that starts coroutine tasks in the background
 * under a "HomeScreen" label, filters that decide which list rows and folders appear, and
 * factories for labels, buttons and hand-painted icons. The pixmap painters draw at twice the
 * requested size and set a device pixel ratio of 2, so each shows at its logical size but stays
 * sharp on high-density displays. Widgets are created without a parent, and the caller takes
 * ownership by adding them to a layout.
 */
#include "app/ui/home_screen_support.h"

#include "uikit/app_colors.h"

#include "foundation/background_task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace kestrine::home {

void launch(QObject *, QCoro::Task<> task)
{
    startInBackground(std::move(task), QStringLiteral("HomeScreen"));
}

bool listed(const ArmyListMetadata &row)
{
    // A row missing either field is hidden; for example an id of "x" with an empty name returns
    // false.
    return !row.id.isEmpty() && !row.name.isEmpty();
}

Folder allListsFolder()
{
    Folder folder;
    folder.id = QStringLiteral("all");
    folder.name = QStringLiteral("All Lists");
    return folder;
}

std::vector<Folder> userFoldersOf(const FolderListHandle &handle)
{
    std::vector<Folder> result;
    // A null handle gives an empty vector instead of being dereferenced.
    if (!handle)
        return result;
    for (const Folder &folder : *handle) {
        // Both the built-in "all" folder and deletion markers are dropped; the rest keep the
        // handle's iteration order.
        if (!folder.isAllFolder() && !folder.isDeletionMarker())
            result.push_back(folder);
    }
    return result;
}

QLabel *centredText(const QString &text)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("emptyText"));
    // The colour is read once at creation, so a later theme change does not recolour an existing
    // label.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; padding: 16px; }").arg(AppColors::secondaryText().name()));
    return label;
}

QIcon searchIcon(const QColor &color)
{
    // On a 32x32 canvas: a 16-pixel ring from (5,5) to (21,21) and a handle from (19,19) to
    // (27,27), starting at the ring's lower-right edge.
    QPixmap pixmap(32, 32);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(QRectF(5, 5, 16, 16));
    painter.drawLine(QPointF(19, 19), QPointF(27, 27));
    // Painting must end before the pixmap is handed to QIcon.
    painter.end();
    return QIcon(pixmap);
}

QPixmap padlockPixmap(bool locked, const QColor &color, int size)
{
    // The buffer is twice the logical size and the ratio is 2; size 14 gives a 28x28 pixel buffer
    // shown as 14x14.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Every coordinate is a fraction of s, so the drawing scales with the requested size.
    const double s = size;
    painter.setPen(QPen(color, s / 9));
    painter.setBrush(Qt::NoBrush);
    // The shackle; an open lock has it lifted and swung to the right.
    const QRectF shackle = locked ? QRectF(s * 0.28, s * 0.08, s * 0.44, s * 0.6)
                                  : QRectF(s * 0.5, s * 0.0, s * 0.44, s * 0.6);
    // Qt angles are in sixteenths of a degree; 0 to 180*16 draws the upper half of the shackle
    // rectangle's ellipse.
    painter.drawArc(shackle, 0, 180 * 16);
    // The left leg runs from the arc's midline down to 0.48s, inside the body that starts at
    // 0.45s; only a closed lock gets the right leg, so the open one stands on a single leg.
    painter.drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), s * 0.48));
    if (locked)
        painter.drawLine(QPointF(shackle.right(), shackle.center().y()), QPointF(shackle.right(), s * 0.48));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The filled body spans 0.15s to 0.85s across and 0.45s to 0.95s down, covering the leg ends.
    painter.drawRoundedRect(QRectF(s * 0.15, s * 0.45, s * 0.7, s * 0.5), s / 10, s / 10);
    return pixmap;
}

QPixmap trophyPixmap(const QColor &color, int size)
{
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    painter.setPen(QPen(color, s / 10));
    painter.setBrush(Qt::NoBrush);
    // Handles: the left arc spans 90 to 270 degrees (its left half), the right arc -90 to 90
    // degrees (its right half).
    painter.drawArc(QRectF(s * 0.08, s * 0.12, s * 0.3, s * 0.3), 90 * 16, 180 * 16);
    painter.drawArc(QRectF(s * 0.62, s * 0.12, s * 0.3, s * 0.3), -90 * 16, 180 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    QPainterPath cup;
    cup.moveTo(s * 0.22, s * 0.08);
    cup.lineTo(s * 0.78, s * 0.08);
    // The two curves close the cup into a bowl meeting at the point (0.5s, 0.6s).
    cup.cubicTo(s * 0.78, s * 0.5, s * 0.6, s * 0.58, s * 0.5, s * 0.6);
    cup.cubicTo(s * 0.4, s * 0.58, s * 0.22, s * 0.5, s * 0.22, s * 0.08);
    painter.drawPath(cup);
    // The stem runs from 0.58s to 0.78s, where the rounded base begins and runs to 0.92s.
    painter.drawRect(QRectF(s * 0.45, s * 0.58, s * 0.1, s * 0.2));
    painter.drawRoundedRect(QRectF(s * 0.28, s * 0.78, s * 0.44, s * 0.14), s / 20, s / 20);
    return pixmap;
}

QWidget *iconLine(const QPixmap &pixmap, const QString &text, const QString &name, const QColor &color)
{
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *icon = new QLabel;
    icon->setPixmap(pixmap);
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color.name()));
    layout->addWidget(icon);
    // Stretch 1 gives the text all spare width while the picture keeps its natural size.
    layout->addWidget(label, 1);
    return line;
}

QToolButton *iconButton(const QString &text, const QString &tooltip, const QString &name)
{
    auto *button = new QToolButton;
    button->setText(text);
    button->setToolTip(tooltip);
    button->setObjectName(name);
    // An auto-raised tool button draws flat until hovered.
    button->setAutoRaise(true);
    return button;
}

} // namespace kestrine::home
