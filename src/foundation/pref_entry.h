#pragma once

#include "foundation/json.h"
#include "foundation/timestamp.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace kestrine {

// One stored preference value. Account-scoped entries written by the store carry a UTC stamp and
// stay dirty until the server confirms them; a deletion marker keeps a removed account-scoped
// collection member until then.
struct PrefEntry
{
    Json value;
    std::optional<Timestamp> updatedAt;
    bool deleted = false;
    bool dirty = false;

    // 1970-01-01T00:00:00Z: the stamp of imported and re-owned values.
    static constexpr Timestamp legacyStamp = Timestamp::utc(Micros(0));

    [[nodiscard]] PrefEntry copyWith(bool newDirty) const
    {
        PrefEntry copy = *this;
        copy.dirty = newDirty;
        return copy;
    }

    friend bool operator==(const PrefEntry &, const PrefEntry &) = default;
};

// Preference entries by key in insertion order; replacing a key keeps its place.
class PrefEntryMap final
{
public:
    using Item = std::pair<QString, PrefEntry>;

    [[nodiscard]] const PrefEntry *find(const QString &key) const
    {
        const auto it = _index.constFind(key);
        return it == _index.constEnd() ? nullptr : &_items[*it].second;
    }
    [[nodiscard]] bool contains(const QString &key) const { return _index.contains(key); }

    void insertOrAssign(const QString &key, PrefEntry entry)
    {
        const auto it = _index.constFind(key);
        if (it != _index.constEnd()) {
            _items[*it].second = std::move(entry);
            return;
        }
        _index.insert(key, _items.size());
        _items.emplace_back(key, std::move(entry));
    }

    bool erase(const QString &key)
    {
        const auto it = _index.constFind(key);
        if (it == _index.constEnd())
            return false;
        const std::size_t position = *it;
        _items.erase(_items.begin() + static_cast<std::ptrdiff_t>(position));
        _index.remove(key);
        for (std::size_t i = position; i < _items.size(); ++i)
            _index[_items[i].first] = i;
        return true;
    }

    void clear()
    {
        _items.clear();
        _index.clear();
    }

    [[nodiscard]] QStringList keys() const
    {
        QStringList result;
        result.reserve(static_cast<qsizetype>(_items.size()));
        for (const Item &item : _items)
            result.append(item.first);
        return result;
    }

    [[nodiscard]] std::size_t size() const { return _items.size(); }
    [[nodiscard]] bool empty() const { return _items.empty(); }
    [[nodiscard]] auto begin() const { return _items.cbegin(); }
    [[nodiscard]] auto end() const { return _items.cend(); }

private:
    std::vector<Item> _items;
    QHash<QString, std::size_t> _index;
};

} // namespace kestrine
