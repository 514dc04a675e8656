#pragma once

#include "gamedata/army_list.h"

#include <QDialog>
#include <QStringList>

#include <optional>

class QListWidget;
class QPlainTextEdit;
class QLineEdit;

namespace kestrine {

// Lets a leader or support unit pick the unit it joins; the current bodyguard is preselected and
// "None" detaches.
class AttachDialog final : public QDialog
{
    Q_OBJECT

public:
    AttachDialog(const Selection &unit, const SelectionList &candidates, QWidget *parent = nullptr);
    // The chosen bodyguard's id; empty for "None".
    [[nodiscard]] QString chosenId() const;
    [[nodiscard]] QListWidget *list() const { return _list; }

private:
    QListWidget *_list = nullptr;
    QStringList _ids;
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

// Asks for one line of text, such as a unit's new name or a counter's name.
class TextDialog final : public QDialog
{
    Q_OBJECT

public:
    TextDialog(const QString &title, const QString &label, const QString &text, QWidget *parent = nullptr);
    [[nodiscard]] QString text() const;
    [[nodiscard]] QLineEdit *field() const { return _field; }

private:
    QLineEdit *_field = nullptr;
};

// A profile, category or rule link of the unit is named "support" (case ignored).
[[nodiscard]] bool hasSupportAbilityOrKeyword(const Selection &unit);

// The units of the roster the unit may attach to: those one of its attach associations accepts,
// or, when it has none, every other unit that is no character; ordered by the position of their
// primary category among the display categories, then by name.
[[nodiscard]] SelectionList attachCandidates(const ArmyList &list, const Selection &unit,
                                             const QStringList &categoryOrder);

} // namespace kestrine
