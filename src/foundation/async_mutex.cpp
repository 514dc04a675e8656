#include "foundation/async_mutex.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace kestrine {

void AsyncMutex::release()
{
    if (_waiters.empty()) {
        _locked = false;
        return;
    }
    // The lock passes straight to the next waiter; it resumes from the event loop, not inside the
    // releasing coroutine.
    auto next = _waiters.front();
    _waiters.pop_front();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
}

} // namespace kestrine
