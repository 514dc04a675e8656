#pragma once

#include "uikit/pending_result.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kestrine {

// One page opened into a companion pane tab instead of full screen.
class PaneEntry final
{
public:
    using Builder = std::function<QWidget *(QWidget *parent)>;
    using ActionsBuilder = std::function<QList<QWidget *>(QWidget *parent)>;

    struct Options
    {
        // Builds the title of the entry's header bar.
        Builder title;
        // Builds extra controls for the header bar.
        ActionsBuilder actions;
        // When set, "Open full screen" opens this route with the arguments.
        std::optional<QString> route;
        QVariant arguments;
    };

    explicit PaneEntry(Builder builder, Options options = {});

    [[nodiscard]] const Builder &builder() const { return _builder; }
    [[nodiscard]] const Builder &title() const { return _options.title; }
    [[nodiscard]] const ActionsBuilder &actions() const { return _options.actions; }
    [[nodiscard]] const std::optional<QString> &route() const { return _options.route; }
    [[nodiscard]] const QVariant &arguments() const { return _options.arguments; }
    // Unique per entry: a new entry replaces the view of the previous one.
    [[nodiscard]] std::uint64_t key() const { return _key; }
    [[nodiscard]] const PendingResultPtr &result() const { return _result; }

    // Completes the entry's result unless it is complete already.
    void complete(PendingResult::Value value = std::nullopt) { _result->complete(std::move(value)); }

private:
    Builder _builder;
    Options _options;
    std::uint64_t _key;
    PendingResultPtr _result = std::make_shared<PendingResult>();
};

using PaneEntryPtr = std::shared_ptr<PaneEntry>;

// One companion tab: its chip label, the view shown while its stack is empty, and whether its
// view stays alive while another tab is shown once it has been shown.
struct PaneTab
{
    QString id;
    QString label;
    PaneEntry::Builder emptyState;
    bool keepAlive = false;
};

// A route a pane opens as an entry of one of its tabs; replace empties the tab first.
struct PaneClaim
{
    QString tab;
    std::function<PaneEntryPtr(const QVariant &arguments)> builder;
    bool replace = false;
};

using PaneClaims = QHash<QString, PaneClaim>;

} // namespace kestrine
