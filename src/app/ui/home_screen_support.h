#pragma once

#include "gamedata/army_list_metadata.h"
#include "gamedata/folder.h"
#include "gamedata/folder_repository.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

class QLabel;
class QObject;
class QToolButton;
class QWidget;

// Small pieces the home screen's files share.
namespace kestrine::home {

// Starts a task of the screen without waiting; its failure is logged.
void launch(QObject *context, QCoro::Task<> task);
// A list that "All Lists" and the faction folders show: it has an id and a name.
[[nodiscard]] bool listed(const ArmyListMetadata &row);
// The built-in folder { "all", "All Lists" }.
[[nodiscard]] Folder allListsFolder();
// The folders other than "all", in stored order.
[[nodiscard]] std::vector<Folder> userFoldersOf(const FolderListHandle &handle);
[[nodiscard]] QLabel *centredText(const QString &text);
// A magnifier for search fields, drawn so that it shows without an icon theme.
[[nodiscard]] QIcon searchIcon(const QColor &color = QColor(0xB0, 0xB0, 0xB0));
// A closed or open padlock and a trophy, drawn so that they show without an emoji font.
[[nodiscard]] QPixmap padlockPixmap(bool locked, const QColor &color, int size = 14);
[[nodiscard]] QPixmap trophyPixmap(const QColor &color, int size = 18);
// A row of a small picture and a text.
[[nodiscard]] QWidget *iconLine(const QPixmap &pixmap, const QString &text, const QString &name, const QColor &color);
[[nodiscard]] QToolButton *iconButton(const QString &text, const QString &tooltip, const QString &name);

} // namespace kestrine::home
