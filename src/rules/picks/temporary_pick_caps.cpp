/*
 * Keeps one thread-local map from entry id to cap that a Scope publishes for its lifetime and
 * capFor reads; a new Scope replaces the whole map rather than merging with it.
 */
#include "rules/picks/temporary_pick_caps.h"

namespace kestrine {

namespace {

QHash<QString, qint64> &caps()
{
    thread_local QHash<QString, qint64> current;
    return current;
}

} // namespace

std::optional<qint64> TemporaryPickCaps::capFor(const QString &entryId)
{
    const auto &current = caps();
    // An empty map, as outside a refill, answers without a lookup.
    if (current.isEmpty())
        return std::nullopt;
    const auto found = current.constFind(entryId);
    if (found == current.cend())
        return std::nullopt;
    return *found;
}

TemporaryPickCaps::Scope::Scope(QHash<QString, qint64> newCaps)
{
    caps() = std::move(newCaps);
}

TemporaryPickCaps::Scope::~Scope()
{
    caps().clear();
}

} // namespace kestrine
