/*
 * Answers whether a host name resolves, as a coroutine over Qt's asynchronous host look-up. A
 * shared state object carries the completion signal and the look-up result from the callback to
 * the awaiting coroutine.
 */
#include "data_updates/host_lookup.h"

#include "foundation/errors.h"
#include "foundation/storage_core.h"

#include <QHostInfo>
#include <QObject>

#include <memory>

namespace kestrine {

namespace {

// Shared between the look-up callback and the awaiting coroutine; the shared pointer keeps it
// alive for whichever finishes last.
struct LookupState
{
    detail::CompletionSignal done;
    QHostInfo result;
};

std::shared_ptr<LookupState> startLookup(const QString &hostName, QObject *context)
{
    auto state = std::make_shared<LookupState>();
    // The lambda captures the shared pointer by value, so the state outlives this function until
    // the callback has run.
    QHostInfo::lookupHost(hostName, context, [state](const QHostInfo &info) {
        state->result = info;
        state->done.complete();
    });
    return state;
}

} // namespace

QCoro::Task<bool> resolvesHost(QString hostName)
{
    // Lives in the coroutine frame across the await, so it stays alive as the callback's context
    // until the result has arrived.
    QObject context;
    const std::shared_ptr<LookupState> state = startLookup(hostName, &context);
    co_await state->done;
    const QHostInfo &info = state->result;
    // Not-found counts as a plain "no"; any other failure is an error, and success with no
    // addresses also yields false.
    if (info.error() == QHostInfo::HostNotFound)
        co_return false;
    if (info.error() != QHostInfo::NoError)
        throw IoError(info.errorString());
    co_return !info.addresses().isEmpty();
}

} // namespace kestrine
