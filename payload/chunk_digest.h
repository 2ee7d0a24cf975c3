#pragma once

// The digest of a chunk of a packed program (xxHash's XXH3, 64 bits) over the pieces of it
// that lie outside the fields left out, worked out the fastest way the processor has: every
// way gives the same value. Every byte of a packed program passes through it at each start.

#include <cstddef>
#include <cstdint>

namespace tepimola::payload {

struct DigestPiece {
  const void* bytes;
  std::size_t size;
};

std::uint64_t DigestOfPieces(const DigestPiece* pieces, std::size_t count);

}  // namespace tepimola::payload
