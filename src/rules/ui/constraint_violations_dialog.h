#pragma once

#include <QDialog>
#include <QStringList>

class QPushButton;
class QVBoxLayout;

namespace kestrine {

// The list's current violation messages, one bulleted line each, with a single "Close" button.
class ConstraintViolationsDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit ConstraintViolationsDialog(const QStringList &messages, QWidget *parent = nullptr);

    // The lines shown, in order.
    [[nodiscard]] QStringList shownLines() const;
    [[nodiscard]] QPushButton *closeButton() const { return _close; }

    // The messages the dialog leaves out: the hidden Warlord check of a Warlord option.
    [[nodiscard]] static bool isShown(const QString &message);

private:
    QVBoxLayout *_lines = nullptr;
    QPushButton *_close = nullptr;
};

// Opens the modal dialog over the active window (or the given parent) without blocking; nothing
// for an empty list. The dialog deletes itself when closed.
void showConstraintViolationsDialog(const QStringList &messages, QWidget *parent = nullptr);

} // namespace kestrine
