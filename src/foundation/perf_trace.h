#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <type_traits>
#include <utility>

namespace kestrine {

// Marks stretches of work as named timing spans. Traces are made disabled, and a span then only
// runs its action: no clock is read and nothing is recorded, so spans may wrap the innermost work.
class PerfTrace final
{
public:
    explicit PerfTrace(QString name = {}, bool enabled = false)
        : _name(std::move(name))
        , _enabled(enabled)
    {}

    [[nodiscard]] const QString &name() const { return _name; }
    [[nodiscard]] bool isEnabled() const { return _enabled; }

    // Runs the action and returns its result; its exceptions pass through.
    template <typename Action> decltype(auto) span(Action &&action) const
    {
        return std::forward<Action>(action)();
    }
    template <typename Action> decltype(auto) span(QStringView /*label*/, Action &&action) const
    {
        return std::forward<Action>(action)();
    }

    // Awaits the task the action starts and returns its result; its exceptions pass through.
    template <typename Action> auto spanAsync(Action action) const -> std::invoke_result_t<Action>
    {
        co_return co_await action();
    }
    template <typename Action>
    auto spanAsync(QString label, Action action) const -> std::invoke_result_t<Action>
    {
        Q_UNUSED(label);
        co_return co_await action();
    }

private:
    QString _name;
    bool _enabled;
};

} // namespace kestrine
