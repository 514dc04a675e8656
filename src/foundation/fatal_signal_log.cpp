/*
 * Records a crash: install() puts handlers for five fatal signals on an alternate stack, and
 * useFile() opens the log's directory beforehand. At the crash, onFatalSignal builds one
 * timestamped line in a fixed buffer without allocating, appends it to the file through openat and
 * to standard error, then restores the default action and raises the signal again. The directory
 * descriptor is atomic and set to -1 whenever no file is usable, so the handler either finds a
 * valid directory and name or writes to standard error only.
 */
#include "foundation/fatal_signal_log.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace kestrine {

namespace {

// The log file's directory, opened beforehand, and the file's name in it: the file is opened at
// the crash, so a rotation of the log in between changes nothing.
std::atomic<int> logDirectory{-1};
// Fixed storage, so the handler reads the name without touching any heap object; it always holds a
// NUL-terminated name when logDirectory is valid.
std::array<char, 256> logFileName{};

struct FatalSignal
{
    int number;
    const char *name;
};

constexpr std::array kFatalSignals{
    FatalSignal{SIGSEGV, "SIGSEGV"}, FatalSignal{SIGABRT, "SIGABRT"}, FatalSignal{SIGBUS, "SIGBUS"},
    FatalSignal{SIGFPE, "SIGFPE"},   FatalSignal{SIGILL, "SIGILL"},
};

// A small fixed buffer filled without allocating: all the handler may use.
class LineBuffer
{
public:
    // Text beyond 160 characters is cut off silently.
    void append(const char *text)
    {
        while (*text && _size < _text.size())
            _text[_size++] = *text++;
    }
    void appendNumber(long long value, int width)
    {
        std::array<char, 24> digits{};
        int count = 0;
        const bool negative = value < 0;
        // Negating in unsigned arithmetic also handles the most negative value. Zeros pad after
        // the sign up to width digits: (7, 2) gives "07" and (-5, 3) gives "-005"; a width smaller
        // than the digit count pads nothing.
        unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
        do {
            digits[count++] = char('0' + rest % 10);
            rest /= 10;
        } while (rest > 0 && count < int(digits.size()));
        if (negative)
            append("-");
        for (int pad = count; pad < width; ++pad)
            append("0");
        while (count > 0) {
            const char digit[2] = {digits[--count], '\0'};
            append(digit);
        }
    }
    [[nodiscard]] const char *data() const { return _text.data(); }
    [[nodiscard]] size_t size() const { return _size; }

private:
    std::array<char, 160> _text{};
    size_t _size = 0;
};

// UTC "YYYY-MM-DDTHH:MM:SS" of seconds since the epoch (days to civil date after H. Hinnant).
void appendUtcTime(LineBuffer &line, long long seconds)
{
    long long days = seconds / 86400;
    long long daySeconds = seconds % 86400;
    // Division truncates toward zero, so times before the epoch are moved to a non-negative time
    // of day: -1 gives days 0 and daySeconds -1, corrected to 86399 and day -1, printed as
    // 1969-12-31T23:59:59Z.
    if (daySeconds < 0) {
        daySeconds += 86400;
        --days;
    }
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    line.appendNumber(year, 4);
    line.append("-");
    line.appendNumber(month, 2);
    line.append("-");
    line.appendNumber(day, 2);
    line.append("T");
    line.appendNumber(daySeconds / 3600, 2);
    line.append(":");
    line.appendNumber(daySeconds / 60 % 60, 2);
    line.append(":");
    line.appendNumber(daySeconds % 60, 2);
    line.append("Z");
}

// Handles short writes by looping and stops at the first failed or empty write.
void writeAll(int descriptor, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written <= 0)
            return;
        data += written;
        size -= size_t(written);
    }
}

void onFatalSignal(int number)
{
    // A signal outside the table is printed as "signal" with its number, for example "signal (7)".
    const char *name = "signal";
    for (const FatalSignal &known : kFatalSignals) {
        if (known.number == number)
            name = known.name;
    }
    LineBuffer line;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    appendUtcTime(line, now.tv_sec);
    line.append(" [SEVERE] Crash: fatal signal ");
    line.append(name);
    line.append(" (");
    line.appendNumber(number, 1);
    line.append("); the program ends\n");
    // Read once, so a concurrent useFile() cannot swap the descriptor between the check and
    // openat.
    const int directory = logDirectory.load();
    if (directory >= 0) {
        const int file = ::openat(directory, logFileName.data(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (file >= 0) {
            writeAll(file, line.data(), line.size());
            ::close(file);
        }
    }
    writeAll(STDERR_FILENO, line.data(), line.size());
    // The handler was installed with SA_RESETHAND: the signal now takes its default action.
    std::signal(number, SIG_DFL);
    // SA_NODEFER leaves the signal unblocked inside the handler, so this raise is delivered at
    // once with the default action and ends the process as the original signal would.
    std::raise(number);
}

} // namespace

void FatalSignalLog::install()
{
    // The static initialiser runs the lambda once, so repeated calls install nothing more.
    static const bool installed = [] {
        // Its own stack, so that a stack overflow still gets its line.
        static std::array<char, 64 * 1024> alternateStack{};
        stack_t stack{};
        stack.ss_sp = alternateStack.data();
        stack.ss_size = alternateStack.size();
        sigaltstack(&stack, nullptr);
        struct sigaction action{};
        action.sa_handler = onFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_ONSTACK | SA_NODEFER;
        for (const FatalSignal &known : kFatalSignals)
            sigaction(known.number, &action, nullptr);
        return true;
    }();
    static_cast<void>(installed);
}

void FatalSignalLog::useFile(const QString &path)
{
    // Invalidating the shared descriptor before closing it keeps a crash in between from using a
    // closed or reused descriptor; every early return below leaves standard error only.
    const int previous = logDirectory.exchange(-1);
    if (previous >= 0)
        ::close(previous);
    const QFileInfo file(path);
    const QByteArray name = QFile::encodeName(file.fileName());
    // Names of 256 bytes or more are refused, because the name and its terminating NUL must fit
    // the 256-byte array.
    if (path.isEmpty() || name.size() >= qsizetype(logFileName.size()))
        return;
    const int directory = ::open(QFile::encodeName(file.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return;
    // Copies one byte past the size to take the QByteArray's terminating NUL along.
    std::memcpy(logFileName.data(), name.constData(), size_t(name.size()) + 1);
    logDirectory.store(directory);
}

} // namespace kestrine
