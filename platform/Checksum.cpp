/*
 * Computes 128-bit XXH3 checksums, either of a whole buffer or through ChecksumStream fed piece by
 * piece. The stream is reset for the same seedless 128-bit variant, so the pieces of a buffer give
 * the same digest as the whole.
 */
#include "platform/Checksum.h"

#include <new>

#include <xxhash.h>

namespace platform
{

namespace
{

// The canonical form writes the hash big-endian, so the 16 bytes match whatever the machine's byte
// order.
std::string canonical(XXH128_hash_t hash)
{
    XXH128_canonical_t out;
    XXH128_canonicalFromHash(&out, hash);
    static_assert(sizeof out.digest == ChecksumBytes);
    return std::string(reinterpret_cast<const char *>(out.digest), sizeof out.digest);
}

} // namespace

std::string checksum(std::string_view bytes)
{
    return canonical(XXH3_128bits(bytes.data(), bytes.size()));
}

struct ChecksumStream::State {
    // XXH3_createState returns null when it cannot allocate; that case is raised as
    // std::bad_alloc, so a stream never holds a null state.
    State() : xxh(XXH3_createState())
    {
        if (!xxh)
            throw std::bad_alloc();
        XXH3_128bits_reset(xxh);
    }
    ~State() { XXH3_freeState(xxh); }
    XXH3_state_t *xxh;
};

ChecksumStream::ChecksumStream() : state_(std::make_unique<State>()) {}

ChecksumStream::~ChecksumStream() = default;

void ChecksumStream::add(std::string_view bytes)
{
    XXH3_128bits_update(state_->xxh, bytes.data(), bytes.size());
}

// Taking the digest leaves the state unchanged, so more bytes may still be added afterwards.
std::string ChecksumStream::digest() const
{
    return canonical(XXH3_128bits_digest(state_->xxh));
}

} // namespace platform
