#pragma once

#include <QDialog>

namespace kestrine {

// A modal dialog with a spinner and a line of text that the user cannot dismiss; its owner
// deletes it.
class WaitingDialog final : public QDialog
{
    Q_OBJECT
public:
    WaitingDialog(const QString &text, QWidget *parent);

    void reject() override {}

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace kestrine
