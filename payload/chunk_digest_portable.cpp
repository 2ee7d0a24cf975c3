// The chunk digest with xxHash's own choice of instructions for the processor built for.

#include "payload/chunk_digest.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tepimola::payload {

std::uint64_t DigestOfPieces(const DigestPiece* pieces, std::size_t count) {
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
