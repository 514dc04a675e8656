#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QPushButton;

namespace kestrine {

// Asks whether to freeze (or unfreeze) a list. "Cancel" closes it; the action button closes it,
// changes the frozen state and then calls onChanged when the change was made.
class ListFreezeDialog final : public QDialog
{
    Q_OBJECT

public:
    ListFreezeDialog(bool isFrozen, QString listId, const QString &listName,
                     std::function<void()> onChanged, QWidget *parent = nullptr);

    // Shows the dialog without blocking; it deletes itself when closed.
    static ListFreezeDialog *confirmToggle(bool isFrozen, const QString &listId,
                                           const QString &listName,
                                           std::function<void()> onChanged = {},
                                           QWidget *parent = nullptr);

    [[nodiscard]] QPushButton *cancelButton() const { return _cancel; }
    [[nodiscard]] QPushButton *actionButton() const { return _action; }

private:
    void toggle();

    bool _isFrozen;
    QString _listId;
    std::function<void()> _onChanged;
    QPushButton *_cancel = nullptr;
    QPushButton *_action = nullptr;
};

} // namespace kestrine
