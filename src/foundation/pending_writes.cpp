/*
 * Counts live PendingWrite objects in one plain counter and lets quitting pump the event loop
 * until the count reaches zero or time runs out.
 */
#include "foundation/pending_writes.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace kestrine {

namespace {
int runningWrites = 0;
}

PendingWrite::PendingWrite()
{
    ++runningWrites;
}

PendingWrite::~PendingWrite()
{
    --runningWrites;
}

int PendingWrite::running()
{
    return runningWrites;
}

bool finishPendingWrites(std::chrono::milliseconds limit)
{
    QElapsedTimer timer;
    timer.start();
    while (runningWrites > 0 && timer.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return runningWrites == 0;
}

} // namespace kestrine
