#pragma once

#include "editor/selection_editor_picks.h"
#include "editor/ui/selection_reference_actions.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace kestrine {

class AppController;
class ArmyList;
class SelectionDispositions;

// What the builders of the selection editor share during one build: the controller, the pick
// edits, the keys of the open cards and the way to ask for a rebuild.
struct SelectionEditorContext final
{
    AppController &app;
    SelectionEditorPicks &picks;
    QSet<QString> &expandedTiles;
    std::function<void()> requestRebuild;
    SelectionNavigate navigate = defaultSelectionNavigate();
    // The detachment subtitles; none outside a screen.
    SelectionDispositions *dispositions = nullptr;
    // The view whose closing ends the asynchronous steps started from it.
    QPointer<QWidget> view;

    [[nodiscard]] std::shared_ptr<Selection> unit() const;
    [[nodiscard]] std::shared_ptr<ArmyList> list() const;
    // Whether the edited list is of a 40k game.
    [[nodiscard]] bool isWh40k() const;
    // What a keyword tapped in a profile of a game other than 40k does: open the current unit's
    // datasheet with it, where the game has reference data; nothing elsewhere.
    [[nodiscard]] std::function<void(const QString &keyword)> profileKeywordAction() const;
    // Opens the datasheet of the selection's unit with the keyword as its search.
    void openKeyword(const SelectionPtr &selection, const QString &keyword) const;
    [[nodiscard]] bool isOpen(const QString &key) const { return expandedTiles.contains(key); }
    void setOpen(const QString &key, bool open);
};

} // namespace kestrine
