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

#include "payload/chunk_digest_body.h"

namespace tepimola::payload {

std::uint64_t Avx2DigestOfPieces(const DigestPiece* pieces, std::size_t count) {
  return Xxh3OfPieces(pieces, count);
}

}  // namespace tepimola::payload
