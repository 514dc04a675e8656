#pragma once

#include "editor/selection_editor_picks.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace kestrine {

class AppController;
class ArmyList;

// What the builders of the selection editor share during one build: the controller, the pick
// edits, the keys of the open cards and the way to ask for a rebuild.
struct SelectionEditorContext final
{
    AppController &app;
    SelectionEditorPicks &picks;
    QSet<QString> &expandedTiles;
    std::function<void()> requestRebuild;

    [[nodiscard]] std::shared_ptr<Selection> unit() const;
    [[nodiscard]] std::shared_ptr<ArmyList> list() const;
    [[nodiscard]] bool isOpen(const QString &key) const { return expandedTiles.contains(key); }
    void setOpen(const QString &key, bool open);
};

} // namespace kestrine
