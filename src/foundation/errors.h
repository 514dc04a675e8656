#pragma once

#include <QString>

#include <stdexcept>

namespace kestrine {

// The named failures an operation "fails with"; each carries the exact user or log text.
class KestrineError : public std::runtime_error
{
public:
    explicit KestrineError(const QString &message)
        : std::runtime_error(message.toStdString())
        , _message(message)
    {
    }
    [[nodiscard]] const QString &message() const { return _message; }

private:
    QString _message;
};

// Malformed input: a file, a text or an answer that does not have the expected form.
class FormatError final : public KestrineError
{
public:
    using KestrineError::KestrineError;
};

// An operation asked of an object in a state that does not allow it.
class StateError final : public KestrineError
{
public:
    using KestrineError::KestrineError;
};

// A file or network operation that failed.
class IoError final : public KestrineError
{
public:
    using KestrineError::KestrineError;
};

// The text of any caught exception, for logs and messages.
QString errorText(const std::exception &error);

} // namespace kestrine
