#pragma once

#include "editor/ui/selection_reference_actions.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace kestrine {

class AppController;

// The subtitle of a detachment option: on 11th-edition lists the force dispositions the
// detachment allows (a radio choice of the list's disposition once the detachment is chosen),
// and the button to the detachment's reference. Each detachment's dispositions are looked up
// once while the editor is open.
class SelectionDispositions final : public QObject
{
public:
    // redraw runs when a look-up has ended; navigate opens the reference page.
    SelectionDispositions(AppController &app, std::function<void()> redraw, SelectionNavigate navigate,
                          QWidget *view);

    [[nodiscard]] bool is11e() const;
    // The dispositions under the detachment option's name, or none (also while they are looked
    // up: the look-up starts here and redraws when it ends).
    [[nodiscard]] QWidget *content(const QString &detachmentName);
    // The button to the detachment's reference page; none for a homebrew detachment.
    [[nodiscard]] QWidget *referenceButton(const QString &detachmentName);

private:
    void _ensureResolved(const QString &name);
    QCoro::Task<> _resolve(QString name);
    [[nodiscard]] QWidget *_row(const QString &disposition, bool selected);

    AppController &_app;
    std::function<void()> _redraw;
    SelectionNavigate _navigate;
    QPointer<QWidget> _view;
    QHash<QString, std::optional<QStringList>> _labels;
    QSet<QString> _pending;
};

} // namespace kestrine
