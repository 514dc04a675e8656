/*
 * Loads a KEY=value file into a process-wide table and answers lookups from it. load reads the
 * file on a worker thread, races that read against a timeout, parses the text and merges the pairs
 * into the table; value, contains and readInto query the table, and clear empties it. Lookups made
 * before a load finishes, or after a failed, missing or timed-out load, see only what earlier
 * loads stored.
 */
#include "shell/app_environment.h"

#include "foundation/background_task.h"
#include "foundation/clock.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/off_thread.h"
#include "foundation/storage_core.h"

#include <QFile>
#include <QStringList>

#include <optional>

namespace kestrine {

namespace {

QHash<QString, QString> &table()
{
    // Function-local static shared by every AppEnvironment call; it starts empty and changes only
    // through load and clear.
    static QHash<QString, QString> values;
    return values;
}

// Trims, then strips one matching pair of outer quotes: 'abc' becomes abc, while a lone quote or a
// mismatched pair such as "abc' stays as it is; nothing inside is unescaped.
QString unquoted(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2
        && ((value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            || (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\''))))) {
        return value.mid(1, value.size() - 2);
    }
    return value;
}

// The file's text, read off the UI thread; an error text in place of the contents on failure.
struct ReadOutcome
{
    QString text;
    QString error;
    bool missing = false;
    // Whichever of the read and the timeout finishes first sets its flag and completes the signal;
    // the other one sees the flag and leaves the outcome alone.
    bool done = false;
    detail::CompletionSignal finished;
    bool timedOut = false;
};

struct ReadTimeOut
{
    std::shared_ptr<ReadOutcome> outcome;
    void operator()() const
    {
        // A read that already finished wins, and the timeout does nothing.
        if (outcome->done)
            return;
        outcome->timedOut = true;
        outcome->finished.complete();
    }
};

// None when there is no file: the file is optional.
std::optional<QString> readText(QString path)
{
    QFile file(path);
    // A missing file is not an error; a file that exists but will not open throws instead.
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(file.errorString());
    return QString::fromUtf8(file.readAll());
}

QCoro::Task<> readFile(QString path, std::shared_ptr<ReadOutcome> outcome)
{
    std::optional<QString> text;
    QString error;
    try {
        text = co_await runOffThread(readText, path);
    } catch (const std::exception &failure) {
        // An exception with no message still leaves a non-empty error, because an empty error
        // means success below.
        error = QString::fromUtf8(failure.what());
        if (error.isEmpty())
            error = QStringLiteral("unreadable");
    }
    // After a timeout, load has already moved on, so the late result is thrown away.
    if (outcome->timedOut)
        co_return;
    outcome->done = true;
    // missing is set only for a clean read that found no file.
    outcome->missing = error.isEmpty() && !text;
    outcome->text = text.value_or(QString());
    outcome->error = error;
    outcome->finished.complete();
}

} // namespace

QHash<QString, QString> AppEnvironment::parse(const QString &text)
{
    QHash<QString, QString> values;
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // "export " is seven characters, so mid(7) removes exactly the prefix.
        if (line.startsWith(QStringLiteral("export ")))
            line = line.mid(7).trimmed();
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines with no '=' (index -1) and lines with nothing before it (index 0).
        if (equals <= 0)
            continue;
        // A later duplicate key replaces the earlier one; for example export NAME = 'abc' stores
        // NAME → abc.
        values.insert(line.left(equals).trimmed(), unquoted(line.mid(equals + 1)));
    }
    // A file holding only comments or blank lines counts as empty and throws as well.
    if (values.isEmpty())
        throw FormatError(QStringLiteral("The environment file is empty"));
    return values;
}

QCoro::Task<> AppEnvironment::load(QString path)
{
    try {
        auto outcome = std::make_shared<ReadOutcome>();
        QObject context;
        // The timer's context is a QObject local to this coroutine, and the timer is cancelled
        // once either side has completed the signal.
        auto timer = clock().schedule(std::chrono::duration_cast<std::chrono::milliseconds>(kLoadTimeout),
                                      &context, ReadTimeOut{outcome});
        startInBackground(readFile(path, outcome), QStringLiteral("AppEnvironment"));
        co_await outcome->finished;
        timer->cancel();
        if (outcome->timedOut) {
            LoggingService::warning(QStringLiteral("Environment loading timed out"));
            co_return;
        }
        if (outcome->missing) {
            // The file is optional: without it the services see the keys absent.
            LoggingService::info(QStringLiteral("No environment file at ") + path);
            co_return;
        }
        // A read error is rethrown only to reach the shared catch below, which logs it.
        if (!outcome->error.isEmpty())
            throw IoError(outcome->error);
        const QHash<QString, QString> values = parse(outcome->text);
        // Merged into the table: keys already present are overwritten and other earlier keys stay.
        for (auto it = values.begin(); it != values.end(); ++it)
            table().insert(it.key(), it.value());
    } catch (const std::exception &error) {
        // Every failure ends in the log; load itself never throws to its caller.
        LoggingService::error(QStringLiteral("Failed to load environment variables"), error);
    }
}

QString AppEnvironment::value(const QString &key)
{
    return table().value(key);
}

bool AppEnvironment::contains(const QString &key)
{
    return table().contains(key);
}

void AppEnvironment::readInto(QString &target, const char *key, bool isAddress)
{
    const QString name = QString::fromLatin1(key);
    if (!contains(name))
        return;
    QString text = value(name).trimmed();
    // For addresses every trailing slash is removed: "abc//" becomes "abc", and "/" becomes empty,
    // which leaves target unchanged.
    while (isAddress && text.endsWith(u'/'))
        text.chop(1);
    // An absent or blank value keeps target's current content.
    if (!text.isEmpty())
        target = text;
}

void AppEnvironment::clear()
{
    table().clear();
}

} // namespace kestrine
