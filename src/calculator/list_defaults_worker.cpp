/*
 * Runs list-defaults requests on one dedicated thread per worker. ThreadWorker, held by the UI,
 * starts a ListDefaultsThread. Its run() builds a RequestLoop on the worker thread, publishes it
 * under the mutex, announces Ready and runs an event loop. post() queues each message into that
 * loop, which handles requests one at a time through the builder and hands every reply to
 * deliver(). deliver() queues a copy onto the UI thread. A shared atomic flag silences all replies
 * once stop() is called. A finished notice carries any error out of run(), and a post routine
 * stops and joins threads still alive at application exit.
 */
#include "calculator/list_defaults_worker.h"

#include "calculator/list_defaults_request.h"
#include "calculator/mathhammer_list_defaults_builder.h"

#include "foundation/storage_core.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <deque>
#include <set>

namespace kestrine {

namespace {

// Wraps the fixed path as a task so the storage resolver on this thread always yields the worker's
// own directory.
QCoro::Task<QString> fixedDirectory(QString directory)
{
    co_return directory;
}

// Lives on the worker thread: queues the requests and handles them one after another.
class RequestLoop final : public QObject
{
public:
    RequestLoop(std::function<void(const ListDefaultsMessage &)> send, const std::atomic<bool> &stopping)
        : _send(std::move(send))
        , _stopping(stopping)
    {
    }

    void enqueue(Json message)
    {
        // While a drain is running, it picks up newly queued messages itself, so only an idle loop
        // starts a new drain. This keeps requests strictly in arrival order.
        _queue.push_back(std::move(message));
        if (!_busy)
            QCoro::connect(drain(), this, [] {});
    }

private:
    QCoro::Task<> drain()
    {
        _busy = true;
        // The stop flag is checked between requests; a stop leaves the rest of the queue unhandled
        // and the current reply unsent.
        while (!_queue.empty() && !_stopping.load()) {
            Json message = std::move(_queue.front());
            _queue.pop_front();
            Json reply = co_await handle(std::move(message));
            if (!_stopping.load())
                _send(reply);
        }
        _busy = false;
    }

    QCoro::Task<Json> handle(Json message)
    {
        Json reply = Json::object();
        // Every reply echoes the request's id, or null when the message is not a map or has none,
        // so the UI can match answers.
        reply["id"] = message.is_object() && message.contains("id") ? message["id"] : Json();
        try {
            const ListDefaultsRequest request = ListDefaultsRequest::fromMessage(message);
            std::optional<ListDefaultsResult> result = co_await _builder.build(request);
            // A builder result of none yields a reply holding only the id.
            if (result) {
                reply["xml"] = result->xml;
                reply["unitId"] = result->unitId;
                reply["savedDefault"] = result->savedDefault;
            }
        } catch (const std::exception &error) {
            // A parse or build failure derived from std::exception becomes an "error" text in the
            // reply instead of ending the loop.
            reply["error"] = QString::fromUtf8(error.what());
        }
        co_return reply;
    }

    std::function<void(const ListDefaultsMessage &)> _send;
    const std::atomic<bool> &_stopping;
    std::deque<Json> _queue;
    bool _busy = false;
    MathhammerListDefaultsBuilder _builder;
};

class ListDefaultsThread;

// Running worker threads; those alive when the application ends are stopped and waited for.
std::set<ListDefaultsThread *> &runningThreads()
{
    static std::set<ListDefaultsThread *> threads;
    return threads;
}

void joinRunningThreads();

class ListDefaultsThread final : public QThread
{
public:
    ListDefaultsThread(QString directory, ListDefaultsReply reply)
        : _directory(std::move(directory))
        , _reply(std::move(reply))
    {
        setObjectName(QStringLiteral("mathhammer-list-defaults"));
        // The static initializer registers the exit join only once per process, however many
        // threads are made.
        static const bool joinAtExit = [] {
            qAddPostRoutine(joinRunningThreads);
            return true;
        }();
        Q_UNUSED(joinAtExit);
        runningThreads().insert(this);
        // The thread object lives on the UI thread, so this runs there after run() returns. It
        // reports a notice only if no stop was asked, then frees itself. That clears the QPointer
        // held by ThreadWorker.
        connect(this, &QThread::finished, this, [this] {
            runningThreads().erase(this);
            if (!_stopping.load())
                _reply(ListDefaultsWorkerNotice{_error});
            deleteLater();
        });
    }

    void post(Json message)
    {
        QMutexLocker lock(&_mutex);
        // Messages arriving before run() publishes the loop, or after a stop, are dropped.
        if (!_loop || _stopping.load())
            return;
        QMetaObject::invokeMethod(
            _loop, [loop = _loop, message = std::move(message)]() mutable { loop->enqueue(std::move(message)); },
            Qt::QueuedConnection);
    }

    void stop()
    {
        _stopping.store(true);
        quit();
    }

protected:
    void run() override
    {
        // The resolver is set inside run(), so it applies on the worker thread.
        setAppDataDirectoryResolver([directory = _directory] { return fixedDirectory(directory); });
        try {
            RequestLoop loop([this](const ListDefaultsMessage &message) { deliver(message); }, _stopping);
            {
                QMutexLocker lock(&_mutex);
                // The loop lives on run()'s stack; the mutex-guarded pointer lets post() reach it
                // from the UI thread only while exec() runs.
                _loop = &loop;
            }
            deliver(ListDefaultsWorkerReady{});
            exec();
            QMutexLocker lock(&_mutex);
            _loop = nullptr;
        } catch (const std::exception &error) {
            QMutexLocker lock(&_mutex);
            _loop = nullptr;
            // The caught text is kept for the finished notice sent from the UI thread.
            _error = QString::fromUtf8(error.what());
        }
    }

private:
    // Hands a copy to the UI thread, where this object lives.
    void deliver(const ListDefaultsMessage &message)
    {
        QMetaObject::invokeMethod(
            this,
            [this, message] {
                // Checked again on the UI thread, so nothing reaches the reply function after
                // stop, even if queued earlier.
                if (!_stopping.load())
                    _reply(message);
            },
            Qt::QueuedConnection);
    }

    const QString _directory;
    const ListDefaultsReply _reply;
    std::atomic<bool> _stopping{false};
    QMutex _mutex;
    RequestLoop *_loop = nullptr;
    std::optional<QString> _error;
};

void joinRunningThreads()
{
    // It iterates a copy of the set, then stops each thread and blocks until it ends.
    const std::set<ListDefaultsThread *> threads = runningThreads();
    for (ListDefaultsThread *thread : threads) {
        thread->stop();
        thread->wait();
    }
}

class ThreadWorker final : public ListDefaultsWorker
{
public:
    ThreadWorker(const QString &directory, ListDefaultsReply reply)
        : _thread(new ListDefaultsThread(directory, std::move(reply)))
    {
        _thread->start();
    }
    // Destruction only asks the thread to stop; it does not wait, and the thread deletes itself
    // when it finishes.
    ~ThreadWorker() override { quit(); }

    void post(const Json &message) override
    {
        // After the thread has finished and been deleted, the QPointer is null and posting does
        // nothing.
        if (_thread)
            _thread->post(message);
    }
    void quit() override
    {
        if (_thread)
            _thread->stop();
    }

private:
    QPointer<ListDefaultsThread> _thread;
};

} // namespace

ListDefaultsWorkerFactory threadListDefaultsWorkers()
{
    return [](const QString &directory, ListDefaultsReply reply) -> std::unique_ptr<ListDefaultsWorker> {
        return std::make_unique<ThreadWorker>(directory, std::move(reply));
    };
}

} // namespace kestrine
