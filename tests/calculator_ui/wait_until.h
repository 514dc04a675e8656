#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

namespace kestrine::test {

// Runs the event loop until the predicate holds; false when the limit passed first.
template <typename Predicate> bool waitUntil(Predicate predicate, int milliseconds = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace kestrine::test
