#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace kestrine {

// The colours of force dispositions.
class DispositionColors final
{
public:
    DispositionColors() = delete;

    // Matches the name trimmed, lower-cased and with inner white space runs as one space.
    [[nodiscard]] static std::optional<QColor> of(const QString &name);
};

} // namespace kestrine
