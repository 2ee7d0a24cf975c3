#pragma once

// The chunk digest built for AVX2, for payload/chunk_digest_x86.cpp alone: call it only where
// the processor runs AVX2.

#include <cstddef>
#include <cstdint>

#include "payload/chunk_digest.h"

namespace tepimola::payload {

std::uint64_t Avx2DigestOfPieces(const DigestPiece* pieces, std::size_t count);

}  // namespace tepimola::payload
