#include "payload/x86_features.h"

#include <cpuid.h>
#include <immintrin.h>

#include <cstdint>

namespace tepimola::payload {

namespace {

[[gnu::target("xsave")]] std::uint64_t ExtendedControlRegister0() {
  return static_cast<std::uint64_t>(_xgetbv(0));
}

X86Features Asked() {
  X86Features features;
  unsigned a = 0;
  unsigned b = 0;
  unsigned c = 0;
  unsigned d = 0;
  const auto highestLeaf = static_cast<unsigned>(__get_cpuid_max(0, nullptr));
  if (highestLeaf < 1) {
    return features;
  }
  __cpuid(1, a, b, c, d);
  features.ssse3 = (c & bit_SSSE3) != 0;
  if (highestLeaf < 7 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) {
    return features;
  }
  constexpr std::uint64_t kSseAndAvxState = 0x06;
  // The opmask registers, the upper halves of ZMM0 to 15 and ZMM16 to 31.
  constexpr std::uint64_t kAvx512State = 0xE0;
  const std::uint64_t saved = ExtendedControlRegister0();
  if ((saved & kSseAndAvxState) != kSseAndAvxState) {
    return features;
  }
  __cpuid_count(7, 0, a, b, c, d);
  features.avx2 = (b & bit_AVX2) != 0;
  features.avx512vbmi = features.avx2 && (saved & kAvx512State) == kAvx512State &&
                        (b & bit_AVX512F) != 0 && (b & bit_AVX512BW) != 0 &&
                        (c & bit_AVX512VBMI) != 0;
  return features;
}

}  // namespace

const X86Features& ProcessorFeatures() {
  static const X86Features features = Asked();
  return features;
}

}  // namespace tepimola::payload
