// The AVX2 path: eight groups a step, two in each 16-byte lane, their trits worked out in
// 16-bit lanes. Built for every x86-64; taken only where the processor has AVX2.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "extract/group_kernels.h"
#include "extract/vector_lane_tables.h"
#include "payload/format.h"

namespace tepimola::extract::avx2 {

namespace {

using payload::kGroupBytes;
using payload::kGroupSymbols;
namespace lanes = vector_lanes;

constexpr std::size_t kStepGroups = 8;

[[gnu::target("avx2")]] inline __m128i Load16(const void* from) {
  return _mm_loadu_si128(static_cast<const __m128i*>(from));
}

[[gnu::target("avx2")]] inline __m256i Load32(const void* from) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(from));
}

[[gnu::target("avx2")]] inline void Store32(void* to, __m256i bytes) {
  _mm256_storeu_si256(static_cast<__m256i*>(to), bytes);
}

// Two 16-byte loads, one in each lane.
[[gnu::target("avx2")]] inline __m256i LoadLanes(const unsigned char* low,
                                                 const unsigned char* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(low)), Load16(high), 1);
}

// The same 16 bytes in both lanes.
[[gnu::target("avx2")]] inline __m256i Both(const void* from) {
  return _mm256_broadcastsi128_si256(Load16(from));
}

struct Form {
  __m256i lowest, span, atMask, atValue, dataShuffle, prefixShuffle;
};

[[gnu::target("avx2")]] inline Form LoadForm(const lanes::LaneForm& form) {
  return {Both(form.lowest.data()),      Both(form.span.data()),
          Both(form.atMask.data()),      Both(form.atValue.data()),
          Both(form.dataShuffle.data()), Both(form.prefixShuffle.data())};
}

struct Constants {
  Form at0, at6;
  __m256i fromExcess, divisors, lane0, two, tritTimesBase;
};

[[gnu::target("avx2")]] inline Constants LoadConstants() {
  return {LoadForm(lanes::kFormAt0),
          LoadForm(lanes::kFormAt6),
          Both(lanes::kValueFromExcess.data()),
          Both(lanes::kNextTritDivisors.data()),
          _mm256_set_epi32(0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF),
          _mm256_set1_epi8(2),
          Both(lanes::kTritTimesBase.data())};
}

// The bytes of the two groups in each lane of `codes` in 16-bit lanes; `notPlain` gains a set
// bit for a character outside the alphabet, a prefix of 81 or more or a byte above 255.
[[gnu::target("avx2")]] inline __m256i FourGroups(__m256i codes, const Form& form,
                                                  const Constants& k, __m256i& notPlain) {
  // Below '#' wraps round to far above the span.
  const __m256i excess = _mm256_sub_epi8(codes, form.lowest);
  notPlain = _mm256_or_si256(notPlain, _mm256_subs_epu8(excess, form.span));
  notPlain = _mm256_or_si256(notPlain,
                             _mm256_cmpeq_epi8(_mm256_and_si256(codes, form.atMask), form.atValue));
  const __m256i values =
      _mm256_add_epi8(excess, _mm256_shuffle_epi8(k.fromExcess, _mm256_min_epu8(excess, k.two)));
  const __m256i data = _mm256_shuffle_epi8(values, form.dataShuffle);
  const __m256i prefix = _mm256_shuffle_epi8(values, form.prefixShuffle);
  // Lane j: prefix / 3^(j+1) and prefix / 3^j; their difference gives trit j.
  const __m256i next = _mm256_mulhi_epu16(prefix, k.divisors);
  const __m256i current =
      _mm256_or_si256(_mm256_slli_epi64(next, 16), _mm256_and_si256(prefix, k.lane0));
  const __m256i trits =
      _mm256_sub_epi16(current, _mm256_add_epi16(next, _mm256_add_epi16(next, next)));
  // The high byte of a trit's lane is 0, and so stays its look-up.
  const __m256i bytes = _mm256_add_epi16(data, _mm256_shuffle_epi8(k.tritTimesBase, trits));
  notPlain = _mm256_or_si256(notPlain, _mm256_srli_epi16(bytes, 8));
  return bytes;
}

// Symbol values modulo 256: code - 37 from 37 on, code * 32 + 187 below.
[[gnu::target("avx2")]] inline __m256i ValueBytes(__m256i codes) {
  const __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(codes, _mm256_set1_epi8(36)), codes);
  const __m256i above = _mm256_sub_epi8(codes, _mm256_set1_epi8(37));
  const __m256i below = _mm256_add_epi8(
      _mm256_and_si256(_mm256_slli_epi16(codes, 5), _mm256_set1_epi8(static_cast<char>(0xE0))),
      _mm256_set1_epi8(static_cast<char>(187)));
  return _mm256_blendv_epi8(above, below, low);
}

[[gnu::target("avx2")]] inline std::uint32_t Total(__m256i sums) {
  const __m128i half =
      _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  return static_cast<std::uint32_t>(
      _mm_cvtsi128_si32(_mm_add_epi64(half, _mm_unpackhi_epi64(half, half))));
}

}  // namespace

[[gnu::target("avx2")]] std::size_t DecodePlainGroups(const unsigned char* symbols,
                                                      std::size_t groups, unsigned char* bytes) {
  const Constants k = LoadConstants();
  std::size_t group = 0;
  for (; groups - group >= kStepGroups; group += kStepGroups) {
    const unsigned char* const s = symbols + group * kGroupSymbols;
    __m256i notPlain = _mm256_setzero_si256();
    // Groups 0, 1 | 4, 5 and 2, 3 | 6, 7: packing the two gives the bytes in order.
    const __m256i first = FourGroups(LoadLanes(s, s + 20), k.at0, k, notPlain);
    const __m256i second = FourGroups(LoadLanes(s + 4, s + 24), k.at6, k, notPlain);
    if (_mm256_testz_si256(notPlain, notPlain) == 0) {
      break;
    }
    Store32(bytes + group * kGroupBytes, _mm256_packus_epi16(first, second));
  }
  return group + scalar::DecodePlainGroups(symbols + group * kGroupSymbols, groups - group,
                                           bytes + group * kGroupBytes);
}

[[gnu::target("avx2")]] std::uint32_t StageSymbols(const char* text, std::size_t length,
                                                   std::size_t size, unsigned char* staged) {
  const __m256i index = Load32(lanes::kByteIndex.data());
  __m256i sums = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i < length && size - i >= 32; i += 32) {
    const __m256i codes = Load32(text + i);
    Store32(staged + i, codes);
    __m256i values = ValueBytes(codes);
    if (length - i < 32) {
      values = _mm256_and_si256(
          values, _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(length - i)), index));
    }
    sums = _mm256_add_epi64(sums, _mm256_sad_epu8(values, _mm256_setzero_si256()));
  }
  const std::uint32_t total = Total(sums);
  return i < length ? total + ssse3::StageSymbols(text + i, length - i, size - i, staged + i)
                    : total;
}

// Two 32-byte compares a 64-byte block, their masks as one word of 64 bits.
[[gnu::target("avx2")]] std::size_t FindLineFeeds(const char* text, std::size_t size,
                                                  std::uint32_t* at, std::size_t room) {
  const __m256i lineFeed = _mm256_set1_epi8('\n');
  std::size_t n = 0;
  std::size_t i = 0;
  for (; size - i >= 64 && n < room; i += 64) {
    const auto low = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(Load32(text + i), lineFeed)));
    const auto high = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(Load32(text + i + 32), lineFeed)));
    for (std::uint64_t feeds = low | std::uint64_t{high} << 32; feeds != 0 && n < room;
         feeds &= feeds - 1) {
      at[n++] = static_cast<std::uint32_t>(i + static_cast<std::size_t>(__builtin_ctzll(feeds)));
    }
  }
  const std::size_t rest =
      n < room ? ssse3::FindLineFeeds(text + i, size - i, at + n, room - n) : 0;
  for (std::size_t k = n; k < n + rest; ++k) {
    at[k] += static_cast<std::uint32_t>(i);
  }
  return n + rest;
}

}  // namespace tepimola::extract::avx2
