#pragma once

#include "dice/target_group.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrine {

// One possible situation of a multi-group defender: models destroyed per group, the fraction
// standing for the wounds lost by its one partly wounded model.
class EvState final
{
public:
    EvState(std::shared_ptr<const std::vector<TargetGroup>> order, std::vector<double> destroyed);

    [[nodiscard]] const std::vector<TargetGroup> &order() const { return *_order; }
    [[nodiscard]] const std::shared_ptr<const std::vector<TargetGroup>> &sharedOrder() const { return _order; }
    [[nodiscard]] const std::vector<double> &destroyed() const { return _destroyed; }
    [[nodiscard]] double left(int group) const;
    [[nodiscard]] bool alive(int group) const;
    [[nodiscard]] bool wounded(int group) const;
    [[nodiscard]] int current() const;
    [[nodiscard]] int precisionTarget() const;

private:
    std::shared_ptr<const std::vector<TargetGroup>> _order;
    std::vector<double> _destroyed;
};

// Insertion-ordered table of weighted destroyed-vectors, merged by key.
class EvMergeTable final
{
public:
    struct Entry
    {
        std::string key;
        double probability;
        std::vector<double> vector;
    };

    // Adds (p, v) under the key, forming the weighted mean with an entry already there.
    void add(const std::string &key, double probability, const std::vector<double> &vector);
    // Inserts without merging.
    void put(const std::string &key, double probability, std::vector<double> vector);
    [[nodiscard]] bool contains(const std::string &key) const { return _index.count(key) > 0; }
    [[nodiscard]] std::size_t size() const { return _entries.size(); }
    [[nodiscard]] const std::vector<Entry> &entries() const { return _entries; }

private:
    std::vector<Entry> _entries;
    std::unordered_map<std::string, std::size_t> _index;
};

// The expected picture of a multi-group defender while the weapons of one attack fire in order:
// at most 32 weighted states.
class EvDefender final
{
public:
    static constexpr std::size_t kMaxStates = 32;

    explicit EvDefender(std::vector<TargetGroup> groups);

    [[nodiscard]] const std::vector<TargetGroup> &order() const { return *_order; }
    [[nodiscard]] const std::vector<std::pair<double, EvState>> &states() const { return _states; }
    // Expected models destroyed per group.
    [[nodiscard]] std::vector<double> destroyed() const;
    [[nodiscard]] EvState expected() const;
    [[nodiscard]] int toughness() const;
    // The states split into whole wounds lost, as far as the cap allows.
    [[nodiscard]] std::vector<std::pair<double, EvState>> wholeWounds() const;
    // Takes the table a weapon walk filled as the new states, capped.
    void replace(const EvMergeTable &table);

    [[nodiscard]] static std::string woundKey(const std::vector<TargetGroup> &order, const std::vector<double> &destroyed);
    [[nodiscard]] static std::string modelKey(const std::vector<double> &destroyed);

private:
    std::shared_ptr<const std::vector<TargetGroup>> _order;
    std::vector<std::pair<double, EvState>> _states;
};

} // namespace kestrine
