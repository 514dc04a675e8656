#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kestrine {

// Ends a subscription when destroyed or reset; copies share one subscription.
class RxSubscription final
{
public:
    RxSubscription() = default;
    explicit RxSubscription(std::function<void()> cancel)
        : _cancel(std::make_shared<Cancel>(std::move(cancel)))
    {
    }
    void reset() { _cancel.reset(); }

private:
    struct Cancel
    {
        explicit Cancel(std::function<void()> f)
            : run(std::move(f))
        {
        }
        ~Cancel()
        {
            if (run)
                run();
        }
        std::function<void()> run;
    };
    std::shared_ptr<Cancel> _cancel;
};

// An observable value: listeners run on every assignment of a different value, on the first
// assignment whatever its value, and on refresh(). A closed value ignores assignments.
// Equality is the value type's own: for shared pointers to roster objects that is identity.
template <typename T>
class Rx final
{
public:
    using Listener = std::function<void(const T &)>;

    explicit Rx(T initial = T{})
        : _state(std::make_shared<State>())
    {
        _state->value = std::move(initial);
    }

    [[nodiscard]] const T &value() const { return _state->value; }
    [[nodiscard]] const T &operator()() const { return _state->value; }

    void setValue(T value)
    {
        if (_state->closed)
            return;
        if (_state->assigned && _state->value == value)
            return;
        _state->value = std::move(value);
        _state->assigned = true;
        notify();
    }

    void refresh() { notify(); }

    void close()
    {
        _state->closed = true;
        _state->listeners.clear();
    }
    [[nodiscard]] bool isClosed() const { return _state->closed; }

    // The listener runs while context lives; the returned subscription can end it earlier.
    RxSubscription subscribe(QObject *context, Listener listener) const
    {
        const int id = ++_state->nextId;
        _state->listeners.push_back({id, QPointer<QObject>(context), context != nullptr,
                                     std::move(listener)});
        std::weak_ptr<State> weak = _state;
        return RxSubscription([weak, id] {
            if (auto state = weak.lock())
                std::erase_if(state->listeners, [id](const Entry &e) { return e.id == id; });
        });
    }

    [[nodiscard]] std::size_t listenerCount() const { return _state->listeners.size(); }

private:
    struct Entry
    {
        int id;
        QPointer<QObject> context;
        bool hasContext;
        Listener listener;
    };
    struct State
    {
        T value{};
        bool assigned = false;
        bool closed = false;
        int nextId = 0;
        std::vector<Entry> listeners;
    };

    void notify()
    {
        std::erase_if(_state->listeners,
                      [](const Entry &e) { return e.hasContext && e.context.isNull(); });
        // A listener may subscribe or unsubscribe while we run; work on a copy.
        auto listeners = _state->listeners;
        auto state = _state;
        for (const auto &entry : listeners) {
            if (entry.hasContext && entry.context.isNull())
                continue;
            entry.listener(state->value);
        }
    }

    std::shared_ptr<State> _state;
};

} // namespace kestrine
