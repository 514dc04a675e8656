/*
 * Keeps the set of registered settings sections, keyed by an opaque pointer, along with the user's
 * chosen title, and sends one deferred changed signal per burst of edits. attach and detach edit
 * the hash and schedule the notification. titles and selectedTitle sort on demand by order, then
 * by registration sequence. select keeps the choice in memory and saves it through PanePrefs in
 * the background.
 */
#include "settings/ui/settings_rail_controller.h"

#include "foundation/background_task.h"
#include "uikit/split_pane_controller.h"

#include <QTimer>

#include <algorithm>

namespace kestrine {

const QString SettingsRailController::kPaneId = QStringLiteral("settings");

SettingsRailController::SettingsRailController(QObject *parent)
    : QObject(parent)
    , _selected(PanePrefs::read(kPaneId).tab)
{
}

QList<SettingsRailController::Entry> SettingsRailController::sorted() const
{
    QList<Entry> entries = _entries.values();
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        // seq breaks ties: two sections with order 3 stay in the order they registered.
        return a.order != b.order ? a.order < b.order : a.seq < b.seq;
    });
    return entries;
}

QStringList SettingsRailController::titles() const
{
    QStringList result;
    for (const Entry &entry : sorted())
        result.append(entry.title);
    return result;
}

std::optional<QString> SettingsRailController::selectedTitle() const
{
    const QList<Entry> entries = sorted();
    if (entries.isEmpty())
        return std::nullopt;
    // Preference order: the remembered title if registered, else the first initially expanded
    // entry, else the first entry in sorted order.
    if (_selected) {
        for (const Entry &entry : entries) {
            if (entry.title == *_selected)
                return _selected;
        }
    }
    for (const Entry &entry : entries) {
        if (entry.initiallyExpanded)
            return entry.title;
    }
    return entries.first().title;
}

void SettingsRailController::select(const QString &title)
{
    // Returns early only when the stored choice is also the one in effect; a remembered title that
    // is not registered can be selected again to emit and save.
    if (_selected == title && selectedTitle() == title)
        return;
    _selected = title;
    Q_EMIT changed();
    startInBackground(PanePrefs::save(kPaneId, std::nullopt, title), QStringLiteral("SettingsRail"));
}

void SettingsRailController::attach(const void *section, const QString &title, int order, bool initiallyExpanded)
{
    auto found = _entries.find(section);
    if (found == _entries.end()) {
        // _seq only grows, so a section attached again after detach sorts after earlier sections
        // with the same order.
        _entries.insert(section, Entry{title, order, initiallyExpanded, _seq++});
    } else {
        // An identical attach schedules no notification.
        if (found->title == title && found->order == order && found->initiallyExpanded == initiallyExpanded)
            return;
        found->title = title;
        found->order = order;
        found->initiallyExpanded = initiallyExpanded;
    }
    scheduleNotify();
}

void SettingsRailController::detach(const void *section)
{
    if (_entries.remove(section) > 0)
        scheduleNotify();
}

void SettingsRailController::scheduleNotify()
{
    // Many attaches or detaches in one event lead to a single changed once control returns to the
    // event loop.
    if (_notifyScheduled)
        return;
    _notifyScheduled = true;
    QTimer::singleShot(0, this, [this] {
        _notifyScheduled = false;
        Q_EMIT changed();
    });
}

} // namespace kestrine
