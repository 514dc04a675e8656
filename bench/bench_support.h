#pragma once

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

namespace kestrine::bench {

// Runs a task to its end, creating the application object the event loop needs on first use.
template <typename T> T waitFor(QCoro::Task<T> task)
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "kestrine_bench";
        static char *argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }
    return QCoro::waitFor(std::move(task));
}

} // namespace kestrine::bench
