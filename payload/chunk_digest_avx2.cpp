// The chunk digest with AVX2, twice the bytes a step of the baseline's SSE2, in a file built
// for AVX2 (payload/chunk_digest_x86.cpp calls it where the processor runs it). Only xxHash's
// own static functions are defined here, so no inline function of a shared header is built
// with instructions the baseline lacks.

#include <cstddef>
#include <cstdint>

#include "payload/chunk_digest_avx2.h"

#define XXH_INLINE_ALL
#define XXH_VECTOR XXH_AVX2
#include <xxhash.h>

namespace tepimola::payload {

std::uint64_t Avx2DigestOfPieces(const DigestPiece* pieces, std::size_t count) {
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
