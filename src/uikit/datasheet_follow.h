#pragma once

#include "foundation/rx.h"
#include "uikit/pane_entry.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace kestrine {

class SplitPaneController;

// The reference screens' pages as pane entries (registered in Services by the reference area).
class ReferencePaneEntries
{
public:
    virtual ~ReferencePaneEntries() = default;
    // The claims of the seven reference routes, aimed at the tab.
    [[nodiscard]] virtual PaneClaims referencePaneClaims(const QString &tab) const = 0;
    // The entry of one reference route; null when the route has none.
    [[nodiscard]] virtual PaneEntryPtr referencePaneEntry(const QString &route,
                                                          const QVariant &arguments) const = 0;
};

inline const QString kDatasheetTab = QStringLiteral("datasheet");

// The "Datasheet" companion tab with its empty-state prompt.
[[nodiscard]] PaneTab datasheetPaneTab(bool keepAlive = false);
// The reference routes aimed at the "datasheet" tab; each stacks its entry. Empty while no
// reference pages are registered.
[[nodiscard]] PaneClaims datasheetPaneClaims();

// Keeps the "datasheet" tab of a split pane showing the reference page of the unit the user works
// on, and remembers which unit that is (`shown`, the key the callers pass, none when the page or
// the unit's editor was closed).
class DatasheetFollow final : public QObject
{
public:
    explicit DatasheetFollow(SplitPaneController *split, QStringList unitTabs = {},
                             QObject *parent = nullptr);
    ~DatasheetFollow() override;

    [[nodiscard]] const Rx<std::optional<QString>> &shown() const { return _shown; }

    void show(const QVariant &unit, const QString &label, bool bringToFront = true);
    void showPage(const QString &route, const QVariant &arguments, bool bringToFront,
                  const QString &label);
    // For a page or editor opened another way; only while the split pane is active.
    void markShown(const QString &label);
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] bool inView() const;
    void dispose();

private:
    void onSplitChanged();

    QPointer<SplitPaneController> _split;
    QStringList _unitTabs;
    Rx<std::optional<QString>> _shown;
    QMetaObject::Connection _listener;
};

} // namespace kestrine
