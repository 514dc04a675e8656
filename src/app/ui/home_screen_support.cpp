#include "app/ui/home_screen_support.h"

#include "uikit/app_colors.h"

#include "foundation/background_task.h"

#include <QLabel>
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
    if (!handle)
        return result;
    for (const Folder &folder : *handle) {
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
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; padding: 16px; }").arg(AppColors::secondaryText().name()));
    return label;
}

QIcon searchIcon(const QColor &color)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(QRectF(5, 5, 16, 16));
    painter.drawLine(QPointF(19, 19), QPointF(27, 27));
    painter.end();
    return QIcon(pixmap);
}

QToolButton *iconButton(const QString &text, const QString &tooltip, const QString &name)
{
    auto *button = new QToolButton;
    button->setText(text);
    button->setToolTip(tooltip);
    button->setObjectName(name);
    button->setAutoRaise(true);
    return button;
}

} // namespace kestrine::home
