#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

// The result of something opened for the user (a pane entry, a route): it completes exactly once,
// with the value it was closed with or with none. Callbacks given before completion run when it
// completes; those given after run at once.
class PendingResult final
{
public:
    using Value = std::optional<QVariant>;
    using Callback = std::function<void(const Value &)>;

    [[nodiscard]] bool isComplete() const { return _complete; }
    [[nodiscard]] const Value &value() const { return _value; }

    // The value as the caller's type; none when there is none or it holds another type.
    template <typename T> [[nodiscard]] std::optional<T> valueAs() const
    {
        if (!_value || _value->metaType() != QMetaType::fromType<T>())
            return std::nullopt;
        return _value->value<T>();
    }

    // Completes with the value unless already complete; answers whether this call completed it.
    bool complete(Value value = std::nullopt);

    // The callback runs on completion while context lives; without a context it always runs.
    void then(QObject *context, Callback callback);

private:
    struct Waiter
    {
        QPointer<QObject> context;
        bool hasContext;
        Callback callback;
    };

    bool _complete = false;
    Value _value;
    std::vector<Waiter> _waiters;
};

using PendingResultPtr = std::shared_ptr<PendingResult>;

} // namespace kestrine
