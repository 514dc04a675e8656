#pragma once

#include "foundation/rx.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kestrine {

// Hides parts of a dialog while its text field is typed into with the on-screen keyboard up:
// `editing` is true exactly when the input panel is visible and the field has focus.
class KeyboardEditing final : public QObject
{
public:
    explicit KeyboardEditing(QWidget *field);
    ~KeyboardEditing() override;

    [[nodiscard]] const Rx<bool> &editing() const { return _editing; }
    // Hides the widget while editing is true and shows it otherwise.
    void hideWhileActive(QWidget *widget);
    // A press outside the field takes focus from it.
    void unfocusOnTapOutside();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void evaluate();

    QPointer<QWidget> _field;
    Rx<bool> _editing{false};
    QList<RxSubscription> _subscriptions;
    bool _unfocusOutside = false;
};

} // namespace kestrine
