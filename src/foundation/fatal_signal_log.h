#pragma once

#include <QString>

namespace kestrine {

// The last line of a crashed process: on SIGSEGV, SIGABRT, SIGBUS, SIGFPE or SIGILL one line
// naming the signal is appended to the log file, then the signal is raised again with its default
// action so that the process ends as it would have. The handler only uses async-signal-safe
// calls: openat(2) on the log's directory, opened beforehand, then write(2).
class FatalSignalLog final
{
public:
    // Installs the handlers (once per process; later calls do nothing).
    static void install();
    // The file the line goes to, besides standard error; its directory is opened now. An empty
    // path, or a directory that cannot be opened, means standard error only.
    static void useFile(const QString &path);
};

} // namespace kestrine
