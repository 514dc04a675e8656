#pragma once

#include "gamedata/army_list.h"

#include <QDialog>
#include <QStringList>

#include <optional>

class QListWidget;
class QMenu;
class QPlainTextEdit;

namespace kestrine {

class CountedTextEdit;
class EditRosterScreen;

// "Attach to Unit": one card per unit the given unit may join, with the units already attached to
// it; choosing a card accepts the dialog, "Cancel" changes nothing.
class AttachDialog final : public QDialog
{
    Q_OBJECT

public:
    AttachDialog(const ArmyList &list, const SelectionList &candidates,
                 QWidget *parent = nullptr);
    // The chosen unit's id; empty until a card is chosen.
    [[nodiscard]] QString chosenId() const { return _chosen; }
    [[nodiscard]] QListWidget *list() const { return _list; }
    // The attached units' lines of a candidate: "Leader: <name>" or "Support: <name>".
    [[nodiscard]] static QStringList attachedLines(const ArmyList &list, const QString &id);

private:
    QListWidget *_list = nullptr;
    QStringList _ids;
    QString _chosen;
};

// Edits one note text: up to 1000 characters with a counter, "Cancel" and "Save".
class NoteDialog final : public QDialog
{
    Q_OBJECT

public:
    NoteDialog(const QString &title, const QString &text, QWidget *parent = nullptr);
    [[nodiscard]] QString text() const;
    [[nodiscard]] QPlainTextEdit *editor() const;

private:
    CountedTextEdit *_field = nullptr;
};

// A profile, category or rule link of the unit is named "support" (case ignored).
[[nodiscard]] bool hasSupportAbilityOrKeyword(const Selection &unit);

// The units of the roster the unit may attach to: those one of its attach associations accepts,
// or, when it has none, every other unit that is no character; in Crusade lists only those
// deployed as the unit is. Ordered by the position of their primary category among the display
// categories, then by name.
[[nodiscard]] SelectionList attachCandidates(const ArmyList &list, const Selection &unit,
                                             const QStringList &categoryOrder);

// Opens "Attach to Unit" for the unit; a chosen card attaches it and updates the roster.
void showAttachDialog(EditRosterScreen &screen, const SelectionPtr &unit);

// Asks 'Are you sure you want to remove "<name>"?' with "Cancel" and "Remove"; true for Remove.
[[nodiscard]] bool confirmRemoval(QWidget *parent, const QString &title, const QString &name);

// Gives an editor dialog the dark dialog background and its text colours.
void styleEditorDialog(QDialog &dialog);
// Gives a row or counter menu the theme's dropdown colours.
void styleEditorMenu(QMenu &menu);
// The short error bar of a refused dialog entry ("Counter name cannot be empty").
void showEntryError(const QString &message);

} // namespace kestrine
