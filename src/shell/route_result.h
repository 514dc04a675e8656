#pragma once

#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

// What a push answers: either nothing was pushed (a default-constructed result, which callers test
// with isPushed()), or a pending value that completes once, when the opened route or pane entry is
// closed, with the value it was closed with or with none.
class RouteResult final
{
public:
    RouteResult() = default;
    [[nodiscard]] static RouteResult pending();

    [[nodiscard]] bool isPushed() const { return _state != nullptr; }
    [[nodiscard]] bool isDone() const { return _state && _state->done; }
    // The value once done; none before and for a result that pushed nothing.
    [[nodiscard]] std::optional<QVariant> result() const;

    // The first completion wins; later ones do nothing.
    void complete(std::optional<QVariant> value = std::nullopt) const;
    // Completes with the value of inner once that completes; with none at once when inner pushed
    // nothing.
    void follow(const RouteResult &inner) const;
    // Runs callback once the result is done (at once when it already is).
    void onDone(std::function<void(const std::optional<QVariant> &)> callback) const;

    // Resumes with the value; with none at once for a result that pushed nothing.
    [[nodiscard]] QCoro::Task<std::optional<QVariant>> value() const;
    // The value when it holds a T, else none.
    template <typename T>
    [[nodiscard]] QCoro::Task<std::optional<T>> valueAs() const
    {
        return valueAsOf<T>(*this);
    }

private:
    struct State
    {
        bool done = false;
        std::optional<QVariant> value;
        std::vector<std::function<void(const std::optional<QVariant> &)>> callbacks;
    };

    static QCoro::Task<std::optional<QVariant>> waitFor(std::shared_ptr<State> state);
    template <typename T>
    static QCoro::Task<std::optional<T>> valueAsOf(RouteResult result)
    {
        const std::optional<QVariant> value = co_await result.value();
        std::optional<T> typed;
        if (value && value->metaType() == QMetaType::fromType<T>())
            typed = value->value<T>();
        co_return typed;
    }

    std::shared_ptr<State> _state;
};

} // namespace kestrine
