#pragma once

#include <QObject>
#include <QPointer>

class QStackedWidget;
class QWidget;

namespace kestrine {

// Registers a screen's search field so that Ctrl+F finds it. A navigator is a QStackedWidget whose
// pages are the routes; its current widget is the page in front. The target lives as long as the
// field (it is the field's child).
class SearchShortcutTarget final : public QObject
{
public:
    explicit SearchShortcutTarget(QWidget *field);
    ~SearchShortcutTarget() override;

    [[nodiscard]] QWidget *field() const { return _field; }

    // Focuses the newest registered field on the navigator's current page that can take focus;
    // false when the navigator is absent or nothing was focused.
    static bool focusOn(QStackedWidget *navigator);

private:
    QPointer<QWidget> _field;
};

} // namespace kestrine
