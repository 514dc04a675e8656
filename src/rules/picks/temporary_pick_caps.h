#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace kestrine {

// Per-entry caps that exist only while the default-build repair refills a group, so the refill
// cannot add back what the repair just trimmed. One set per thread, empty outside a refill.
class TemporaryPickCaps final
{
public:
    // The cap of the entry id (the leaf id of a pick), or none.
    [[nodiscard]] static std::optional<qint64> capFor(const QString &entryId);

    // Publishes the caps for its lifetime and empties them at its end, also when the fill throws.
    class Scope final
    {
    public:
        explicit Scope(QHash<QString, qint64> caps);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
    };
};

} // namespace kestrine
