/*
 * Captures up to 64 return addresses of the calling thread and turns each into one symbol line,
 * joined by newlines.
 */
#include "app/stack_trace.h"

#include <QStringList>

#include <execinfo.h>

#include <array>
#include <cstdlib>

namespace kestrine {

QString currentStackTrace()
{
    std::array<void *, 64> frames{};
    const int count = backtrace(frames.data(), static_cast<int>(frames.size()));
    if (count <= 0)
        return {};
    char **symbols = backtrace_symbols(frames.data(), count);
    if (!symbols)
        return {};
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QString::fromLocal8Bit(symbols[i]));
    // backtrace_symbols returns a single malloc'd block, so one free releases every string.
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
}

} // namespace kestrine
