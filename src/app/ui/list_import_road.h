#pragma once

#include "text_import/import_recipe.h"

#include "gamedata/army_list.h"
#include "gamedata/folder.h"
#include "gamedata/shared_army_list.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace kestrine {

class AppController;
class TextImport11eService;

// A message bar to show: the app bar, its error form, or the plain one.
struct ImportMessage
{
    enum class Style { app, error, plain };
    QString title;
    QString text;
    Style style = Style::plain;
};

// What one import along the road gave: the stored list and the text import's warnings, or the
// message that tells why nothing (or, after storing, not everything) was done.
struct ImportRoadOutcome
{
    ArmyListPtr list;
    std::vector<ImportWarning> warnings;
    std::optional<ImportMessage> message;
};

// The roads that turn a share code, a shared list or a list text into a new saved list, filed
// into a folder when one is given. `onStored` runs once the list is saved, before the library is
// re-read; nothing is stored when the outcome has no list. Never throws.
class ListImportRoad final
{
public:
    ListImportRoad() = delete;

    // A share code or share link typed or scanned by the user; empty text does nothing.
    static QCoro::Task<ImportRoadOutcome> importShareCode(AppController &controller, QString code,
                                                          std::optional<Folder> folder,
                                                          std::function<void()> onStored = {});
    // A share already fetched.
    static QCoro::Task<ImportRoadOutcome> importSharedList(AppController &controller, SharedArmyList share,
                                                           std::optional<Folder> folder,
                                                           std::function<void()> onStored = {});
    // A list already read, such as the list of a scanned share.
    static QCoro::Task<ImportRoadOutcome> importList(AppController &controller, ArmyListPtr list,
                                                     std::optional<Folder> folder,
                                                     std::function<void()> onStored = {});
    // A pasted list text; a non-empty name names the list.
    static QCoro::Task<ImportRoadOutcome> importListText(AppController &controller, QString text, QString name,
                                                         std::optional<Folder> folder,
                                                         std::function<void()> onStored = {});

    // The refusal of an empty text or an invalid name, checked before anything else.
    [[nodiscard]] static std::optional<ImportMessage> checkTextInputs(const QString &text, const QString &name);
    // The message the share road shows for an error of its fetch or store.
    [[nodiscard]] static QString shareFailureText(const QString &error);
    // The registered text import service; one is registered on first use.
    [[nodiscard]] static TextImport11eService &textImportService();
};

} // namespace kestrine
