#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace kestrine {

struct CounterEdit
{
    QString name;
    qint64 value = 0;
};

// Asks for a counter's name (not empty, at most 50 characters) and value; none when cancelled. A
// value that does not read as a whole number counts as 0.
std::optional<CounterEdit> askCounter(QWidget *parent, const QString &title, const QString &name,
                                      qint64 value);

} // namespace kestrine
