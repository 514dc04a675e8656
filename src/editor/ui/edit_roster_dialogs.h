#pragma once

#include "gamedata/army_list.h"

#include <QDialog>
#include <QStringList>

#include <optional>

class QListWidget;
class QPlainTextEdit;

namespace kestrine {

// "Attach to Unit": one row per unit the given unit may join, with the units already attached to
// it; choosing a row attaches and closes, "Cancel" changes nothing.
class AttachDialog final : public QDialog
{
    Q_OBJECT

public:
    AttachDialog(const ArmyList &list, const SelectionList &candidates,
                 QWidget *parent = nullptr);
    // The chosen unit's id; empty until a row is chosen.
    [[nodiscard]] QString chosenId() const { return _chosen; }
    [[nodiscard]] QListWidget *list() const { return _list; }
    // The attached units' lines of a candidate: "Leader: <name>" or "Support: <name>".
    [[nodiscard]] static QStringList attachedLines(const ArmyList &list, const QString &id);

private:
    QListWidget *_list = nullptr;
    QStringList _ids;
    QString _chosen;
};

// Edits one note text (up to 1000 characters).
class NoteDialog final : public QDialog
{
    Q_OBJECT

public:
    NoteDialog(const QString &title, const QString &text, QWidget *parent = nullptr);
    [[nodiscard]] QString text() const;
    [[nodiscard]] QPlainTextEdit *editor() const { return _editor; }

private:
    QPlainTextEdit *_editor = nullptr;
};

// A profile, category or rule link of the unit is named "support" (case ignored).
[[nodiscard]] bool hasSupportAbilityOrKeyword(const Selection &unit);

// The units of the roster the unit may attach to: those one of its attach associations accepts,
// or, when it has none, every other unit that is no character; ordered by the position of their
// primary category among the display categories, then by name.
[[nodiscard]] SelectionList attachCandidates(const ArmyList &list, const Selection &unit,
                                             const QStringList &categoryOrder);

} // namespace kestrine
