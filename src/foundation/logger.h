#pragma once

#include "foundation/timestamp.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

// The logging facility: named loggers, one root level for all of them, and a stream of records
// that listeners subscribe to. Its state is per thread; a worker's records reach only listeners
// subscribed on that worker.
namespace kestrine {

enum class LogLevel { Fine = 500, Info = 800, Warning = 900, Severe = 1000 };

// "FINE", "INFO", "WARNING" or "SEVERE".
[[nodiscard]] QString logLevelName(LogLevel level);

struct LogRecord
{
    LogLevel level = LogLevel::Info;
    QString message;
    QString loggerName;
    Timestamp time;
    // Counts every record of this thread that passed the level check, from 0.
    std::int64_t sequenceNumber = 0;
    std::optional<QString> error;
    std::optional<QString> stackTrace;
};

// Masks the values of the query parameters key, api_key, apikey, access_token, refresh_token,
// id_token, idtoken and token (any letter case, right after "?" or "&") with "<redacted>".
[[nodiscard]] QString redactSecrets(const QString &text);

// Ends its listener's subscription when destroyed or cancelled.
class LogSubscription final
{
public:
    LogSubscription() = default;
    explicit LogSubscription(std::uint64_t id)
        : _id(id)
    {
    }
    LogSubscription(LogSubscription &&other) noexcept
        : _id(std::exchange(other._id, 0))
    {
    }
    LogSubscription &operator=(LogSubscription &&other) noexcept;
    ~LogSubscription() { cancel(); }
    LogSubscription(const LogSubscription &) = delete;
    LogSubscription &operator=(const LogSubscription &) = delete;

    void cancel();
    [[nodiscard]] bool isActive() const { return _id != 0; }

private:
    std::uint64_t _id = 0;
};

// A named logger. Messages and error texts are redacted (redactSecrets) before the record is made;
// a fine message is a function that is called only when FINE records pass the root level.
class Logger final
{
public:
    explicit Logger(QString name)
        : _name(std::move(name))
    {
    }

    [[nodiscard]] const QString &name() const { return _name; }

    void log(LogLevel level, const QString &message, std::optional<QString> error = std::nullopt,
             std::optional<QString> stackTrace = std::nullopt) const;
    void fine(const std::function<QString()> &message) const;
    void info(const QString &message, std::optional<QString> error = std::nullopt) const;
    void warning(const QString &message, std::optional<QString> error = std::nullopt) const;
    void severe(const QString &message, std::optional<QString> error = std::nullopt,
                std::optional<QString> stackTrace = std::nullopt) const;
    void severe(const QString &message, const std::exception &error) const;

    [[nodiscard]] static bool isLoggable(LogLevel level);
    // INFO unless set otherwise.
    [[nodiscard]] static LogLevel rootLevel();
    static void setRootLevel(LogLevel level);

    // Listeners are called synchronously, in order of subscription, for every record made on
    // this thread.
    [[nodiscard]] static LogSubscription listen(std::function<void(const LogRecord &)> listener);

private:
    QString _name;
};

} // namespace kestrine
