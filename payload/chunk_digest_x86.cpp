// The chunk digest of an x86-64 build: AVX2 where the processor and the system run it, the
// baseline's SSE2 elsewhere, decided once.

#include "payload/chunk_digest.h"
#include "payload/chunk_digest_avx2.h"
#include "payload/x86_features.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "payload/chunk_digest_body.h"

namespace tepimola::payload {

namespace {

using Digester = std::uint64_t (*)(const DigestPiece*, std::size_t);

}  // namespace

std::uint64_t DigestOfPieces(const DigestPiece* pieces, std::size_t count) {
  static const Digester digester = ProcessorFeatures().avx2 ? Avx2DigestOfPieces : Xxh3OfPieces;
  return digester(pieces, count);
}

}  // namespace tepimola::payload
