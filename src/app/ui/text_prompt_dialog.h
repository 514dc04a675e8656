#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrine {

// The look of the home screen's small dialogs: modal, deleted on close, on the modal background.
void styleHomeDialog(QDialog &dialog, const QString &title);
// The bold title line at the top of such a dialog.
[[nodiscard]] QLabel *homeDialogHeading(const QString &title);

// A small modal dialog with one text field, "Cancel" and an accept button that emits the text;
// the opener closes it when the text was taken.
class TextPromptDialog final : public QDialog
{
    Q_OBJECT
public:
    TextPromptDialog(const QString &title, const QString &hint, const QString &text,
                     const QString &acceptLabel, QWidget *parent);

    [[nodiscard]] QLineEdit *field() const { return _field; }
    [[nodiscard]] QPushButton *acceptButton() const { return _accept; }
    // Shows or hides the busy line under the field.
    void setBusy(bool busy, const QString &busyText = {}, const QString &busyLabel = {});
    [[nodiscard]] bool isBusy() const { return _busy; }

Q_SIGNALS:
    void submitted(const QString &text);

private:
    QLineEdit *_field;
    QLabel *_busyLine;
    QPushButton *_accept;
    QString _acceptLabel;
    bool _busy = false;
};

// A question with "Cancel" and one action button.
class ConfirmDialog final : public QDialog
{
    Q_OBJECT
public:
    ConfirmDialog(const QString &title, const QString &text, const QString &actionLabel, QWidget *parent);
    [[nodiscard]] QPushButton *actionButton() const { return _action; }
    [[nodiscard]] QPushButton *cancelButton() const { return _cancel; }

private:
    QPushButton *_action;
    QPushButton *_cancel;
};

} // namespace kestrine
