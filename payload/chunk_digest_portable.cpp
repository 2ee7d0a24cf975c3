// The chunk digest with xxHash's own choice of instructions for the processor built for.

#include "payload/chunk_digest.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "payload/chunk_digest_body.h"

namespace tepimola::payload {

std::uint64_t DigestOfPieces(const DigestPiece* pieces, std::size_t count) {
  return Xxh3OfPieces(pieces, count);
}

}  // namespace tepimola::payload
