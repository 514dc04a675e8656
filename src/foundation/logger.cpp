/*
 * Logging facility whose state is thread_local. Each thread has its own root level, sequence
 * counter and listener list, so a record reaches only the listeners registered on the thread that
 * logged it, and a subscription can only be cancelled from that thread. Logger::log filters by
 * level, redacts query-style secrets in the message and error text, stamps the local time and the
 * next sequence number, and calls every listener.
 */
#include "foundation/logger.h"

#include "foundation/errors.h"

#include <QRegularExpression>

#include <utility>
#include <vector>

namespace kestrine {

namespace {

struct Listener
{
    std::uint64_t id;
    // Shared, so the snapshot copied in log() is cheap and a callback stays valid if it is
    // cancelled while records are being delivered.
    std::shared_ptr<std::function<void(const LogRecord &)>> callback;
};

struct FacilityState
{
    LogLevel rootLevel = LogLevel::Info;
    std::int64_t nextSequenceNumber = 0;
    // Starts at 1 because id 0 marks a subscription that holds no listener.
    std::uint64_t nextListenerId = 1;
    std::vector<Listener> listeners;
};

FacilityState &facility()
{
    thread_local FacilityState instance;
    return instance;
}

} // namespace

QString logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Fine:
        return QStringLiteral("FINE");
    case LogLevel::Info:
        return QStringLiteral("INFO");
    case LogLevel::Warning:
        return QStringLiteral("WARNING");
    case LogLevel::Severe:
        return QStringLiteral("SEVERE");
    }
    return QStringLiteral("INFO");
}

QString redactSecrets(const QString &text)
{
    // Without '=' no parameter can match, so the text is returned untouched.
    if (!text.contains(u'='))
        return text;
    // The key is kept and only its value, up to &, whitespace, #, a quote, ')' or ']', is
    // replaced, case-insensitively: "GET /x?a=1&Token=abc&b=2" becomes "GET
    // /x?a=1&Token=<redacted>&b=2".
    static const QRegularExpression secretQueryParam(
        QStringLiteral("([?&](?:key|api_key|apikey|access_token|refresh_token|id_token|idtoken|"
                       "token)=)[^&\\s#'\")\\]]+"),
        QRegularExpression::CaseInsensitiveOption);
    QString redacted = text;
    redacted.replace(secretQueryParam, QStringLiteral("\\1<redacted>"));
    return redacted;
}

LogSubscription &LogSubscription::operator=(LogSubscription &&other) noexcept
{
    if (this != &other) {
        // The listener already held is removed first, and other's id goes to zero so it no longer
        // refers to the moved listener.
        cancel();
        _id = std::exchange(other._id, 0);
    }
    return *this;
}

void LogSubscription::cancel()
{
    if (_id == 0)
        return;
    auto &listeners = facility().listeners;
    std::erase_if(listeners, [id = _id](const Listener &l) { return l.id == id; });
    _id = 0;
}

void Logger::log(LogLevel level, const QString &message, std::optional<QString> error,
                 std::optional<QString> stackTrace) const
{
    if (!isLoggable(level))
        return;
    FacilityState &state = facility();
    // Numbers are taken only after the level filter, so filtered records use none. The stack trace
    // is not redacted.
    LogRecord record{level,
                     redactSecrets(message),
                     _name,
                     Timestamp::now(Timestamp::Zone::Local),
                     state.nextSequenceNumber++,
                     error ? std::optional<QString>(redactSecrets(*error)) : std::nullopt,
                     std::move(stackTrace)};
    // A copy, so that a listener may subscribe or cancel while records are delivered.
    const std::vector<Listener> listeners = state.listeners;
    for (const Listener &listener : listeners)
        (*listener.callback)(record);
}

void Logger::fine(const std::function<QString()> &message) const
{
    // The message is only built when Fine would be logged.
    if (isLoggable(LogLevel::Fine))
        log(LogLevel::Fine, message());
}

void Logger::info(const QString &message, std::optional<QString> error) const
{
    log(LogLevel::Info, message, std::move(error));
}

void Logger::warning(const QString &message, std::optional<QString> error) const
{
    log(LogLevel::Warning, message, std::move(error));
}

void Logger::severe(const QString &message, std::optional<QString> error,
                    std::optional<QString> stackTrace) const
{
    log(LogLevel::Severe, message, std::move(error), std::move(stackTrace));
}

void Logger::severe(const QString &message, const std::exception &error) const
{
    log(LogLevel::Severe, message, errorText(error));
}

bool Logger::isLoggable(LogLevel level)
{
    // Compares the enum's underlying values, so a level passes when it is not below the root level
    // in the enum's order.
    return int(level) >= int(facility().rootLevel);
}

LogLevel Logger::rootLevel()
{
    return facility().rootLevel;
}

void Logger::setRootLevel(LogLevel level)
{
    facility().rootLevel = level;
}

LogSubscription Logger::listen(std::function<void(const LogRecord &)> listener)
{
    FacilityState &state = facility();
    const std::uint64_t id = state.nextListenerId++;
    state.listeners.push_back(
        {id, std::make_shared<std::function<void(const LogRecord &)>>(std::move(listener))});
    return LogSubscription(id);
}

} // namespace kestrine
