#pragma once

#include "foundation/json.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace kestrine {

// The worker's first message: it takes requests from now on.
struct ListDefaultsWorkerReady final
{
};

// The worker thread ended: with its error's text, or none for a plain exit.
struct ListDefaultsWorkerNotice final
{
    std::optional<QString> error;
};

// What reaches the UI side from a worker: the ready message, a reply map ({"id", ...}) or a
// notice. Always a copy, delivered on the UI thread.
using ListDefaultsMessage = std::variant<ListDefaultsWorkerReady, Json, ListDefaultsWorkerNotice>;
using ListDefaultsReply = std::function<void(const ListDefaultsMessage &)>;

// One started list-defaults worker as the UI side holds it.
class ListDefaultsWorker
{
public:
    virtual ~ListDefaultsWorker() = default;
    // Queues a request message ({"id", "gameSystem", ...}); handled after every earlier one.
    virtual void post(const Json &message) = 0;
    // Asks the worker to stop: it takes no further request and its thread ends on its own.
    virtual void quit() = 0;
};

// Starts a worker over the application data directory at the path; replies go to the function.
using ListDefaultsWorkerFactory =
    std::function<std::unique_ptr<ListDefaultsWorker>(const QString &dataDirectory, ListDefaultsReply reply)>;

// Workers on threads of their own, each with its own rules host and storage resolver. Threads are
// never terminated; those still running at exit are joined.
[[nodiscard]] ListDefaultsWorkerFactory threadListDefaultsWorkers();

} // namespace kestrine
