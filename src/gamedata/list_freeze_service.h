#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace kestrine {

// Freezing stamps a list so that game-data updates leave it alone and the editor opens it
// read-only. Stateless; works through the registered RosterController.
class ListFreezeService final
{
public:
    // "Frozen", followed by the local date of the freeze time when it parses.
    [[nodiscard]] static QString label(const std::optional<QString> &frozenAt);

    // Loads the list, stamps or clears frozenAt, saves it, replaces its index row (keeping the
    // row's lastModified) and updates the edited list when it is the same one. A failure is
    // logged and shown to the user; the result says whether the change was made.
    static QCoro::Task<bool> setFrozen(QString listId, bool frozen);

    // The dialog texts.
    [[nodiscard]] static QString actionWord(bool isFrozen);
    [[nodiscard]] static QString dialogTitle(bool isFrozen);
    [[nodiscard]] static QString dialogText(bool isFrozen, const QString &listName);
};

} // namespace kestrine
