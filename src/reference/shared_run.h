#pragma once

#include "foundation/storage_core.h"

#include <exception>
#include <optional>

namespace kestrine {

// The outcome of one run of work that later callers join instead of starting their own.
template <typename Value> class SharedRun final
{
public:
    void finish(Value value, std::exception_ptr failure)
    {
        _value = std::move(value);
        _failure = std::move(failure);
        _done.complete();
    }

    // Waits for the run; rethrows its failure.
    QCoro::Task<Value> wait()
    {
        co_await _done;
        if (_failure)
            std::rethrow_exception(_failure);
        Value value = *_value;
        co_return value;
    }

private:
    detail::CompletionSignal _done;
    std::optional<Value> _value;
    std::exception_ptr _failure;
};

} // namespace kestrine
