#pragma once

#include "shell/ui/route_pages.h"
#include "uikit/pane_entry.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class QWidget;

namespace kestrine {

class ReferenceSearchLink;

// An embedded reference page and its title.
struct ReferencePageRecord
{
    QWidget *page = nullptr;
    QString title;
};

// Builds the embedded page of a route's arguments; none when the arguments give no page.
using EmbeddedPageBuilder = std::function<std::optional<ReferencePageRecord>(const QVariant &arguments)>;

// The seven reference page routes in their full form (the route tables) and their embedded form
// (side panes). Routes without provided pages show the shell's placeholder.
class ReferencePageTable final
{
public:
    ReferencePageTable() = delete;

    [[nodiscard]] static const QStringList &routes();
    static void provide(const QString &route, PageBuilder full, EmbeddedPageBuilder embedded);
    [[nodiscard]] static std::optional<ReferencePageRecord> embedded(const QString &route, const QVariant &arguments);

    // "<route>:<described arguments>"; the unit's id for "/reference-unit".
    [[nodiscard]] static QString pageKey(const QString &route, const QVariant &arguments);
    // A map as "key=value" entries sorted and joined by "&"; anything else as its text.
    [[nodiscard]] static QString describe(const QVariant &arguments);
};

// The pane entry of a reference route: the embedded page, with a link inside a host search scope
// that runs its searches through the link; "Nothing to show here." without a page.
[[nodiscard]] PaneEntryPtr referencePaneEntry(const QString &route, const QVariant &arguments,
                                              std::shared_ptr<ReferenceSearchLink> link = nullptr);
// The claims of the seven routes, aimed at the tab; each stacks its page.
[[nodiscard]] PaneClaims referencePaneClaims(std::shared_ptr<ReferenceSearchLink> link = nullptr,
                                             const QString &tab = QStringLiteral("page"));

} // namespace kestrine
