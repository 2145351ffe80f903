#pragma once

#include <bitset>
#include <cstddef>
#include <initializer_list>

namespace danfe
{

// A set of values of a small enumeration whose members run from 0 to Count - 1.
template <typename E, std::size_t Count> class EnumSet
{
public:
    constexpr EnumSet() = default;
    EnumSet(std::initializer_list<E> membros)
    {
        for (E m : membros)
            Include(m);
    }

    // Every member of the enumeration.
    static EnumSet Todos()
    {
        EnumSet s;
        s.bits_.set();
        return s;
    }

    bool Contains(E m) const { return indice(m) < Count && bits_.test(indice(m)); }
    void Include(E m)
    {
        if (indice(m) < Count)
            bits_.set(indice(m));
    }
    void Exclude(E m)
    {
        if (indice(m) < Count)
            bits_.reset(indice(m));
    }
    bool Empty() const { return bits_.none(); }

    friend bool operator==(const EnumSet &, const EnumSet &) = default;

private:
    static constexpr std::size_t indice(E m) { return static_cast<std::size_t>(m); }
    std::bitset<Count> bits_;
};

} // namespace danfe
