#pragma once

#include "editor/ui/selection_editor_screen.h"

class QVariant;

namespace kestrine {

class AppController;

// Joins the selection editor to its route; called once at start-up. The route always gives the
// page, with its app bar; the roster editor's unit pane builds its own with makeSelectionEditor.
void registerSelectionEditorRoute();

// The selection editor for route arguments (an ArmyList, or a map holding one under "armyList").
[[nodiscard]] EditSelectionScreen *makeSelectionEditor(AppController &app, EditSelectionScreen::Placement placement,
                                                       const QVariant &arguments);

} // namespace kestrine
