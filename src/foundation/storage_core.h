#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

// The application data directory, the per-path file lock and atomic writes. All state is per
// thread: a worker thread starts with no resolver, no cached directory and an empty lock table.
namespace kestrine {

using AppDataDirectoryResolver = std::function<QCoro::Task<QString>()>;

// The application data directory: cached after the first success. Throws StateError when no
// resolver is installed; a resolver that fails twice (500 ms apart) gives a KestrineError.
QCoro::Task<QString> getAppDataDirectory();

// Installs the application's resolver (the user's documents directory) unless one is installed.
void installPathProviderStorageResolver();
// Replaces whatever resolver is installed (headless workers use a fixed directory).
void setAppDataDirectoryResolver(AppDataDirectoryResolver resolver);
[[nodiscard]] bool hasAppDataDirectoryResolver();

// The resolver and the cached directory together, so tests can swap both and put them back.
struct AppDataDirectoryState
{
    AppDataDirectoryResolver resolver;
    std::optional<QString> cachedDirectory;
};
AppDataDirectoryState exchangeAppDataDirectoryState(AppDataDirectoryState replacement);

// The platform's temporary directory, created when missing.
QCoro::Task<QString> getExistingTemporaryDirectory();

// Writes the whole file through "<path>.tmp", a flush to disk and a rename, under the path's lock.
// On failure the temporary file is removed, the target is left as it was and IoError is thrown.
QCoro::Task<> writeStringAtomic(QString path, QString contents);
QCoro::Task<> writeBytesAtomic(QString path, QByteArray bytes);

// True when text may be used as one file or directory name: non-empty, at most 255 UTF-8 bytes,
// not starting with ".", and free of "/", "\" and control characters.
[[nodiscard]] bool isSafePathSegment(const QString &text);
// True when path, once made canonical (symbolic links and ".." resolved as far as it exists),
// lies inside root or is root itself.
[[nodiscard]] bool isPathInside(const QString &root, const QString &path);

namespace detail {

// Completes once; awaiting it afterwards does not suspend. Never completes with an error.
class CompletionSignal final
{
public:
    [[nodiscard]] bool isComplete() const { return _complete; }
    void complete();

    auto operator co_await()
    {
        struct Awaiter
        {
            CompletionSignal *signal;
            bool await_ready() const noexcept { return signal->_complete; }
            void await_suspend(std::coroutine_handle<> waiter) { signal->_waiters.push_back(waiter); }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

private:
    bool _complete = false;
    std::vector<std::coroutine_handle<>> _waiters;
};

struct FileLockTicket
{
    std::shared_ptr<CompletionSignal> previous; // null when nothing was queued for the path
    std::shared_ptr<CompletionSignal> own;
};

FileLockTicket acquireFileLock(const QString &path);
void releaseFileLock(const QString &path, const FileLockTicket &ticket);
[[nodiscard]] bool hasFileLockEntry(const QString &path);

template <typename T>
struct TaskValue;
template <typename T>
struct TaskValue<QCoro::Task<T>>
{
    using type = T;
};

} // namespace detail

namespace detail {

template <typename Value>
QCoro::Task<Value> withFileLockImpl(QString path, std::function<QCoro::Task<Value>()> action)
{
    const FileLockTicket ticket = acquireFileLock(path);
    if (ticket.previous)
        co_await *ticket.previous;
    std::exception_ptr failure;
    if constexpr (std::is_void_v<Value>) {
        try {
            co_await action();
        } catch (...) {
            failure = std::current_exception();
        }
        releaseFileLock(path, ticket);
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<Value> result;
        try {
            result.emplace(co_await action());
        } catch (...) {
            failure = std::current_exception();
        }
        releaseFileLock(path, ticket);
        if (failure)
            std::rethrow_exception(failure);
        co_return std::move(*result);
    }
}

} // namespace detail

// Runs action after every action queued before it for the same path text has ended, and hands back
// its result or rethrows its error; the lock is released either way. Different texts naming one
// file are different locks. An action must not lock its own path again: it would wait for itself.
// Inside a coroutine, pass a function object rather than a capturing lambda: GCC 12 copies the
// captures of a lambda made in a coroutine body bitwise and destroys them twice.
template <typename Action>
auto withFileLock(QString path, Action action) -> std::invoke_result_t<Action &>
{
    using Value = typename detail::TaskValue<std::invoke_result_t<Action &>>::type;
    std::function<QCoro::Task<Value>()> wrapped = std::move(action);
    return detail::withFileLockImpl<Value>(std::move(path), std::move(wrapped));
}

} // namespace kestrine
