#pragma once

// The digest of a chunk's pieces, as every build of it computes it: the file that includes this
// has included xxHash (XXH_INLINE_ALL) with the instructions it is built for, and keeps a copy
// of its own (internal linkage), so no function is shared between files built differently.

#include <cstddef>
#include <cstdint>

#include "payload/chunk_digest.h"

namespace tepimola::payload {

static inline std::uint64_t Xxh3OfPieces(const DigestPiece* pieces, std::size_t count) {
  if (count == 1) {
    return XXH3_64bits(pieces[0].bytes, pieces[0].size);
  }
  XXH3_state_t state;
  (void)XXH3_64bits_reset(&state);
  for (std::size_t i = 0; i < count; ++i) {
    (void)XXH3_64bits_update(&state, pieces[i].bytes, pieces[i].size);
  }
  return XXH3_64bits_digest(&state);
}

}  // namespace tepimola::payload
