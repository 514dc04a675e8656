#pragma once

#include "foundation/rx.h"

#include <utility>

namespace kestrine {

// One mutable value that the rules engine reads and writes without knowing who observes it.
template <typename T>
class ValueCell
{
public:
    virtual ~ValueCell() = default;
    [[nodiscard]] virtual const T &value() const = 0;
    virtual void setValue(T value) = 0;
    // Tells observers that the held value changed in place.
    virtual void refresh() = 0;
};

// A cell over an observable that its owner shares: owner, screens and cell see one value.
// Assigning the value already held notifies nobody (after the first assignment); refresh()
// notifies every listener with the current value.
template <typename T>
class RxValueCell final : public ValueCell<T>
{
public:
    explicit RxValueCell(Rx<T> observable)
        : _observable(std::move(observable))
    {
    }

    [[nodiscard]] const T &value() const override { return _observable.value(); }
    void setValue(T value) override { _observable.setValue(std::move(value)); }
    void refresh() override { _observable.refresh(); }

    [[nodiscard]] const Rx<T> &observable() const { return _observable; }

private:
    Rx<T> _observable;
};

// A bare field: assignment stores, refresh does nothing. For hosts without screens.
template <typename T>
class PlainValueCell final : public ValueCell<T>
{
public:
    explicit PlainValueCell(T initial = T{})
        : _value(std::move(initial))
    {
    }

    [[nodiscard]] const T &value() const override { return _value; }
    void setValue(T value) override { _value = std::move(value); }
    void refresh() override {}

private:
    T _value;
};

// Empties the list, then appends the items in their order; the list object stays the same.
// The items are taken by value, so a list may be assigned from itself or a view of itself.
template <typename List, typename Items>
void assignAll(List &list, Items items)
{
    list.clear();
    for (auto &item : items)
        list.push_back(std::move(item));
}

} // namespace kestrine
