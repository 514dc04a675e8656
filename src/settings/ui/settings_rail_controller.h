#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrine {

// Which section the wide settings layout shows. Sections register with their place in the
// layout; the rail lists the registered ones in that order (ties by registration). The choice is
// remembered in the pane preference of "settings" (device scope, kept at sign-out); while the
// remembered section is not registered the first initially expanded one stands in, and the
// remembered one comes back when it registers again. Registrations are announced once, after the
// current event.
class SettingsRailController final : public QObject
{
    Q_OBJECT
public:
    static const QString kPaneId;

    explicit SettingsRailController(QObject *parent = nullptr);

    [[nodiscard]] QStringList titles() const;
    [[nodiscard]] std::optional<QString> selectedTitle() const;
    // Stores the title; choosing the shown title again stores nothing.
    void select(const QString &title);

    void attach(const void *section, const QString &title, int order, bool initiallyExpanded);
    void detach(const void *section);

Q_SIGNALS:
    void changed();

private:
    struct Entry
    {
        QString title;
        int order = 0;
        bool initiallyExpanded = false;
        int seq = 0;
    };
    [[nodiscard]] QList<Entry> sorted() const;
    void scheduleNotify();

    QHash<const void *, Entry> _entries;
    std::optional<QString> _selected;
    int _seq = 0;
    bool _notifyScheduled = false;
};

} // namespace kestrine
