#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace kestrine {

// A small map from text to value that keeps insertion order, as the roster's named notes and
// counters do. Replacing a value keeps its place; lookups are linear, the maps hold a handful.
template <typename V> class OrderedMap final
{
public:
    using Entry = std::pair<QString, V>;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> entries)
    {
        for (const auto &e : entries)
            insert(e.first, e.second);
    }

    [[nodiscard]] bool isEmpty() const { return _entries.empty(); }
    [[nodiscard]] qsizetype size() const { return qsizetype(_entries.size()); }
    [[nodiscard]] bool contains(const QString &key) const { return find(key) != _entries.end(); }

    [[nodiscard]] V value(const QString &key, const V &fallback = V{}) const
    {
        const auto it = find(key);
        return it == _entries.end() ? fallback : it->second;
    }

    void insert(const QString &key, V value)
    {
        const auto it = find(key);
        if (it != _entries.end())
            const_cast<Entry &>(*it).second = std::move(value);
        else
            _entries.emplace_back(key, std::move(value));
    }

    bool remove(const QString &key)
    {
        const auto it = find(key);
        if (it == _entries.end())
            return false;
        _entries.erase(it);
        return true;
    }

    [[nodiscard]] QStringList keys() const
    {
        QStringList out;
        out.reserve(size());
        for (const auto &e : _entries)
            out.append(e.first);
        return out;
    }

    [[nodiscard]] auto begin() const { return _entries.begin(); }
    [[nodiscard]] auto end() const { return _entries.end(); }

    friend bool operator==(const OrderedMap &a, const OrderedMap &b) = default;

private:
    [[nodiscard]] typename std::vector<Entry>::const_iterator find(const QString &key) const
    {
        return std::find_if(_entries.begin(), _entries.end(),
                            [&key](const Entry &e) { return e.first == key; });
    }

    std::vector<Entry> _entries;
};

using NamedNotes = OrderedMap<QString>;
using NamedCounters = OrderedMap<qint64>;

} // namespace kestrine

namespace kestrine {

// The name for a copy of an entry: "<base> Copy", else "<base> Copy 1", "<base> Copy 2", ...,
// the first one that is not a key of the map yet.
template <typename V> QString copyNameFor(const OrderedMap<V> &map, const QString &base)
{
    QString name = base + QStringLiteral(" Copy");
    for (int n = 1; map.contains(name); ++n)
        name = base + QStringLiteral(" Copy ") + QString::number(n);
    return name;
}

} // namespace kestrine
