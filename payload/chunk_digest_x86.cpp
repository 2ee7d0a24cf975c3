// The chunk digest of an x86-64 build: AVX2 where the processor and the system run it, the
// baseline's SSE2 elsewhere, decided once.

#include <cpuid.h>
#include <immintrin.h>

#include "payload/chunk_digest.h"
#include "payload/chunk_digest_avx2.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "payload/chunk_digest_body.h"

namespace tepimola::payload {

namespace {

[[gnu::target("xsave")]] std::uint64_t ExtendedControlRegister0() {
  return static_cast<std::uint64_t>(_xgetbv(0));
}

// AVX2 in the processor, and its YMM registers kept by the system (XCR0). Each question traps
// to the hypervisor in a virtual machine, so the fewest are asked, once.
bool RunsAvx2() {
  unsigned a = 0;
  unsigned b = 0;
  unsigned c = 0;
  unsigned d = 0;
  if (__get_cpuid_max(0, nullptr) < 7) {
    return false;
  }
  __cpuid(1, a, b, c, d);
  constexpr std::uint64_t kSseAndAvxState = 6;
  if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0 ||
      (ExtendedControlRegister0() & kSseAndAvxState) != kSseAndAvxState) {
    return false;
  }
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_AVX2) != 0;
}

using Digester = std::uint64_t (*)(const DigestPiece*, std::size_t);

}  // namespace

std::uint64_t DigestOfPieces(const DigestPiece* pieces, std::size_t count) {
  static const Digester digester = RunsAvx2() ? Avx2DigestOfPieces : Xxh3OfPieces;
  return digester(pieces, count);
}

}  // namespace tepimola::payload
