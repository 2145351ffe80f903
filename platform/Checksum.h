#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform
{

// The checksum of a file this program writes and a later run trusts (the offline copies): the
// 128-bit XXH3 of its bytes. It is there to catch damage, any changed byte, not a forger, who
// can always write a matching one; and it runs at the speed of memory, so that a whole product
// list still loads within its time.
inline constexpr std::size_t ChecksumBytes = 16;

// The checksum of the bytes: ChecksumBytes raw bytes, the same on every machine.
std::string checksum(std::string_view bytes);

// The same checksum taken piece by piece, as a file is read: each piece is summed while it is
// still in the processor's cache.
class ChecksumStream
{
public:
    ChecksumStream();
    ~ChecksumStream();
    ChecksumStream(const ChecksumStream &) = delete;
    ChecksumStream &operator=(const ChecksumStream &) = delete;

    void add(std::string_view bytes);
    // The checksum of every byte added so far.
    std::string digest() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
