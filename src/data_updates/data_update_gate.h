#pragma once

#include "foundation/storage_core.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace kestrine {

// Identifies one run of the background sweep. The sweep's body receives it and hands it down to
// every call it makes; code started from the UI carries an empty context. A context left over
// from an earlier sweep no longer counts as inside the sweep.
class SweepContext final
{
public:
    SweepContext() = default;

    [[nodiscard]] bool isEmpty() const { return !_token; }
    [[nodiscard]] bool isSameRun(const SweepContext &other) const
    {
        return _token && _token == other._token;
    }

private:
    friend class DataUpdateGate;
    struct Token
    {};
    explicit SweepContext(std::shared_ptr<const Token> token)
        : _token(std::move(token))
    {
    }
    std::shared_ptr<const Token> _token;
};

using SafetyTest = std::function<std::optional<bool>()>;

// Keeps readers of installed game data and the updaters that replace it apart, on the UI thread,
// without locks. Process-wide; static members only.
class DataUpdateGate final
{
public:
    static constexpr std::chrono::milliseconds pollInterval{300};
    static constexpr int safePollsNeeded = 3;

    DataUpdateGate() = delete;

    // Runs body as the background sweep. Throws StateError "A background data update is already
    // running" when a sweep runs.
    template <typename T>
    static QCoro::Task<T> runBackground(std::function<QCoro::Task<T>(SweepContext)> body,
                                        SafetyTest isSafe);

    [[nodiscard]] static bool inBackgroundSweep(const SweepContext &context);
    [[nodiscard]] static bool isSweepRunning() { return static_cast<bool>(state()._sweepDone); }
    [[nodiscard]] static bool isApplying() { return static_cast<bool>(state()._applyDone); }
    [[nodiscard]] static int consumerCount() { return state()._consumers; }
    [[nodiscard]] static bool isTakeOverRequested() { return state()._takeOverRequested; }

    // Counts a consumer in (waiting while an apply phase runs) and gives the release callback.
    static QCoro::Task<std::function<void()>> enterConsumer(SweepContext context = {});

    template <typename T>
    static QCoro::Task<T> consumer(std::function<QCoro::Task<T>()> body, SweepContext context = {});

    static QCoro::Task<> waitForApply(SweepContext context = {});
    static QCoro::Task<> takeOver(SweepContext context = {});

    // Runs body as an apply phase: inside the sweep after a safe moment, elsewhere at once.
    template <typename T>
    static QCoro::Task<T> applyPhase(std::function<QCoro::Task<T>()> body, SweepContext context);

    // Ends the current apply phase.
    static void lower();

private:
    using Signal = detail::CompletionSignal;

    struct State
    {
        std::shared_ptr<const SweepContext::Token> _sweepToken;
        std::shared_ptr<Signal> _sweepDone;
        std::shared_ptr<Signal> _applyDone;
        SafetyTest _isSafe;
        bool _takeOverRequested = false;
        int _consumers = 0;
    };
    static State &state();

    static SweepContext beginSweep(SafetyTest isSafe);
    static void endSweep();
    // Waits for a safe moment when inside the sweep; true when an apply phase was opened.
    static QCoro::Task<bool> openApplyPhase(SweepContext context);
    [[nodiscard]] static bool pollIsSafe();
};

template <typename T>
QCoro::Task<T> DataUpdateGate::runBackground(std::function<QCoro::Task<T>(SweepContext)> body,
                                             SafetyTest isSafe)
{
    const SweepContext context = beginSweep(std::move(isSafe));
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await body(context);
        } catch (...) {
            failure = std::current_exception();
        }
        endSweep();
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        try {
            result.emplace(co_await body(context));
        } catch (...) {
            failure = std::current_exception();
        }
        endSweep();
        if (failure)
            std::rethrow_exception(failure);
        T value = std::move(*result);
        co_return value;
    }
}

template <typename T>
QCoro::Task<T> DataUpdateGate::consumer(std::function<QCoro::Task<T>()> body, SweepContext context)
{
    if (inBackgroundSweep(context)) {
        if constexpr (std::is_void_v<T>) {
            co_await body();
            co_return;
        } else {
            T value = co_await body();
            co_return value;
        }
    }
    const std::function<void()> release = co_await enterConsumer(context);
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await body();
        } catch (...) {
            failure = std::current_exception();
        }
        release();
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        try {
            result.emplace(co_await body());
        } catch (...) {
            failure = std::current_exception();
        }
        release();
        if (failure)
            std::rethrow_exception(failure);
        T value = std::move(*result);
        co_return value;
    }
}

template <typename T>
QCoro::Task<T> DataUpdateGate::applyPhase(std::function<QCoro::Task<T>()> body,
                                          SweepContext context)
{
    const bool opened = co_await openApplyPhase(context);
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await body();
        } catch (...) {
            failure = std::current_exception();
        }
        if (opened)
            lower();
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        try {
            result.emplace(co_await body());
        } catch (...) {
            failure = std::current_exception();
        }
        if (opened)
            lower();
        if (failure)
            std::rethrow_exception(failure);
        T value = std::move(*result);
        co_return value;
    }
}

} // namespace kestrine
