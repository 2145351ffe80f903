#pragma once

#include "platform/Exception.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fiscal
{

// An index outside a list: a programming error of the caller, never a fault of the data.
class EListError : public platform::Exception
{
public:
    using platform::Exception::Exception;
};

[[noreturn]] inline void throwListIndexError(int index)
{
    throw EListError("Índice de lista fora dos limites (" + std::to_string(index) + ")");
}

// Raises EListError for `index` outside 0 .. count - 1.
inline void checkListIndex(int index, std::size_t count)
{
    if (index < 0 || static_cast<std::size_t>(index) >= count)
        throwListIndexError(index);
}

// A list that owns its items: every item is created by the list (New/Add) or handed over to it
// (SetItem), and released when it is replaced, deleted, cleared or when the list goes.
// Items never move in memory, so a reference returned by New or Items stays valid until that
// item is released.
template <typename T> class ObjectList
{
public:
    ObjectList() = default;
    ObjectList(const ObjectList &) = delete;
    ObjectList &operator=(const ObjectList &) = delete;
    ObjectList(ObjectList &&) = default;
    ObjectList &operator=(ObjectList &&) = default;
    ~ObjectList() = default;

    // A new item with its class's defaults, appended.
    T &New()
    {
        items_.push_back(std::make_unique<T>());
        return *items_.back();
    }
    T &Add() { return New(); }

    int Count() const { return static_cast<int>(items_.size()); }
    bool empty() const { return items_.empty(); }

    T &Items(int index)
    {
        checkListIndex(index, items_.size());
        return *items_[static_cast<std::size_t>(index)];
    }
    const T &Items(int index) const
    {
        checkListIndex(index, items_.size());
        return *items_[static_cast<std::size_t>(index)];
    }
    T &operator[](int index) { return Items(index); }
    const T &operator[](int index) const { return Items(index); }

    // Puts `value` at `index`; the item it replaces is released. A null value is refused, so
    // the list never holds an empty place.
    void SetItem(int index, std::unique_ptr<T> value)
    {
        checkListIndex(index, items_.size());
        if (!value)
            throw EListError("Item de lista vazio");
        items_[static_cast<std::size_t>(index)] = std::move(value);
    }

    void Delete(int index)
    {
        checkListIndex(index, items_.size());
        items_.erase(items_.begin() + index);
    }
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<T>> items_;
};

} // namespace fiscal
