#pragma once

#include "foundation/clock.h"

#include <QObject>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <chrono>

namespace kestrine {

namespace detail {

class SignalWaiter final : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void done(bool signalled);
};

} // namespace detail

// Resumes with true once sender emits signal, or with false when timeout has passed on the
// installed clock or the sender was destroyed first. The resumption is queued, so the sender may
// be deleted by the awaiting coroutine right after.
template <typename T, typename Signal>
QCoro::Task<bool> waitForSignal(T *sender, Signal signal, std::chrono::milliseconds timeout)
{
    detail::SignalWaiter waiter;
    QObject::connect(sender, signal, &waiter, [&waiter] { Q_EMIT waiter.done(true); });
    QObject::connect(sender, &QObject::destroyed, &waiter,
                     [&waiter] { Q_EMIT waiter.done(false); });
    auto timer = clock().schedule(timeout, &waiter, [&waiter] { Q_EMIT waiter.done(false); });
    const bool signalled = co_await qCoro(&waiter, &detail::SignalWaiter::done);
    timer->cancel();
    co_return signalled;
}

} // namespace kestrine
