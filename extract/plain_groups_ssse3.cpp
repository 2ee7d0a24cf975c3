// The SSSE3 path: four groups a step, two in each 16-byte register, their trits worked out in
// 16-bit lanes. Built for every x86-64; taken only where the processor has SSSE3.

#include <tmmintrin.h>

#include <cstddef>
#include <cstdint>

#include "extract/group_kernels.h"
#include "extract/vector_lane_tables.h"
#include "payload/format.h"

namespace tepimola::extract::ssse3 {

namespace {

using payload::kGroupBytes;
using payload::kGroupSymbols;
namespace lanes = vector_lanes;

constexpr std::size_t kStepGroups = 4;

[[gnu::target("ssse3")]] inline __m128i Load(const void* from) {
  return _mm_loadu_si128(static_cast<const __m128i*>(from));
}

[[gnu::target("ssse3")]] inline void Store(void* to, __m128i bytes) {
  _mm_storeu_si128(static_cast<__m128i*>(to), bytes);
}

// One Form serves the two groups that start at byte 0 of a load, another the two that start at
// byte 6.
struct Form {
  __m128i lowest, span, atMask, atValue, dataShuffle, prefixShuffle;
};

[[gnu::target("ssse3")]] inline Form LoadForm(const lanes::LaneForm& form) {
  return {Load(form.lowest.data()),      Load(form.span.data()),
          Load(form.atMask.data()),      Load(form.atValue.data()),
          Load(form.dataShuffle.data()), Load(form.prefixShuffle.data())};
}

struct Constants {
  Form at0, at6;
  __m128i fromExcess, divisors, lane0, two, tritTimesBase;
};

[[gnu::target("ssse3")]] inline Constants LoadConstants() {
  return {LoadForm(lanes::kFormAt0),
          LoadForm(lanes::kFormAt6),
          Load(lanes::kValueFromExcess.data()),
          Load(lanes::kNextTritDivisors.data()),
          _mm_set_epi32(0, 0xFFFF, 0, 0xFFFF),
          _mm_set1_epi8(2),
          Load(lanes::kTritTimesBase.data())};
}

// The eight bytes of the two groups of `codes` in 16-bit lanes; `notPlain` gains a set bit for
// a character outside the alphabet, a prefix of 81 or more or a byte above 255.
[[gnu::target("ssse3")]] inline __m128i TwoGroups(__m128i codes, const Form& form,
                                                  const Constants& k, __m128i& notPlain) {
  // Below '#' wraps round to far above the span.
  const __m128i excess = _mm_sub_epi8(codes, form.lowest);
  notPlain = _mm_or_si128(notPlain, _mm_subs_epu8(excess, form.span));
  // '@' (0x40) and '`' (0x60) differ in one bit, so one masked compare can find both.
  notPlain =
      _mm_or_si128(notPlain, _mm_cmpeq_epi8(_mm_and_si128(codes, form.atMask), form.atValue));
  const __m128i values =
      _mm_add_epi8(excess, _mm_shuffle_epi8(k.fromExcess, _mm_min_epu8(excess, k.two)));
  const __m128i data = _mm_shuffle_epi8(values, form.dataShuffle);
  const __m128i prefix = _mm_shuffle_epi8(values, form.prefixShuffle);
  // Lane j: prefix / 3^(j+1) and prefix / 3^j; their difference gives trit j.
  const __m128i next = _mm_mulhi_epu16(prefix, k.divisors);
  // The shift moves each quotient up one lane within its own group, and the prefix itself fills
  // lane 0. A prefix of 50 has next 16, 5, 1, 0, so current is 50, 16, 5, 1 and the trits below
  // come out as 2, 1, 2, 1.
  const __m128i current = _mm_or_si128(_mm_slli_epi64(next, 16), _mm_and_si128(prefix, k.lane0));
  const __m128i trits = _mm_sub_epi16(current, _mm_add_epi16(next, _mm_add_epi16(next, next)));
  // The high byte of a trit's lane is 0, and so stays its look-up.
  const __m128i bytes = _mm_add_epi16(data, _mm_shuffle_epi8(k.tritTimesBase, trits));
  // Data value 84 with trit 2 gives 84 + 172 = 256, which shows in the high byte. It has to be
  // caught here, since the later pack would saturate it to 255.
  notPlain = _mm_or_si128(notPlain, _mm_srli_epi16(bytes, 8));
  return bytes;
}

[[gnu::target("ssse3")]] inline bool AllZero(__m128i bits) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) == 0xFFFF;
}

// Symbol values modulo 256: code - 37 from 37 on, code * 32 + 187 below.
[[gnu::target("ssse3")]] inline __m128i ValueBytes(__m128i codes) {
  // SSE compares bytes as signed, which would put codes from 128 on below 36; the unsigned minimum
  // avoids that.
  const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(codes, _mm_set1_epi8(36)), codes);
  const __m128i above = _mm_sub_epi8(codes, _mm_set1_epi8(37));
  // The shift works on 16-bit lanes, so the mask drops the bits that cross from the neighbouring
  // byte. Code 36 gives 1152 + 187 = 1339, which is 59 modulo 256.
  const __m128i below =
      _mm_add_epi8(_mm_and_si128(_mm_slli_epi16(codes, 5), _mm_set1_epi8(static_cast<char>(0xE0))),
                   _mm_set1_epi8(static_cast<char>(187)));
  return _mm_or_si128(_mm_and_si128(low, below), _mm_andnot_si128(low, above));
}

[[gnu::target("ssse3")]] inline std::uint32_t Total(__m128i sums) {
  return static_cast<std::uint32_t>(
      _mm_cvtsi128_si32(_mm_add_epi64(sums, _mm_unpackhi_epi64(sums, sums))));
}

}  // namespace

[[gnu::target("ssse3")]] std::size_t DecodePlainGroups(const unsigned char* symbols,
                                                       std::size_t groups, unsigned char* bytes) {
  const Constants k = LoadConstants();
  std::size_t group = 0;
  for (; groups - group >= kStepGroups; group += kStepGroups) {
    const unsigned char* const s = symbols + group * kGroupSymbols;
    __m128i notPlain = _mm_setzero_si128();
    // The loads cover symbols 0 to 15 and 4 to 19, so a step reads just its own 20. Groups 2 and 3
    // start at symbol 10, byte 6 of the second load.
    const __m128i first = TwoGroups(Load(s), k.at0, k, notPlain);
    const __m128i second = TwoGroups(Load(s + 4), k.at6, k, notPlain);
    // A step that fails stores nothing, and the scalar path retakes it to find the exact group.
    // With group 6 not plain, the second step breaks at 4, the scalar path decodes 4 and 5, and
    // the result is 6.
    if (!AllZero(notPlain)) {
      break;
    }
    Store(bytes + group * kGroupBytes, _mm_packus_epi16(first, second));
  }
  return group + scalar::DecodePlainGroups(symbols + group * kGroupSymbols, groups - group,
                                           bytes + group * kGroupBytes);
}

[[gnu::target("ssse3")]] std::uint32_t StageSymbols(const char* text, std::size_t length,
                                                    std::size_t size, unsigned char* staged) {
  const __m128i index = Load(lanes::kByteIndex.data());
  __m128i sums = _mm_setzero_si128();
  std::size_t i = 0;
  // Whole registers are read and written even past length, so both buffers must hold size bytes.
  for (; i < length && size - i >= 16; i += 16) {
    const __m128i codes = Load(text + i);
    Store(staged + i, codes);
    __m128i values = ValueBytes(codes);
    // Bytes past length are staged but not summed: with length 20, the second step counts 4.
    if (length - i < 16) {
      values = _mm_and_si128(values,
                             _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(length - i)), index));
    }
    sums = _mm_add_epi64(sums, _mm_sad_epu8(values, _mm_setzero_si128()));
  }
  const std::uint32_t total = Total(sums);
  // After a partial last step i is beyond length, and length - i would wrap round.
  return i < length ? total + scalar::StageSymbols(text + i, length - i, size - i, staged + i)
                    : total;
}

// Four 16-byte compares a 64-byte block, their masks as one word of 64 bits.
[[gnu::target("ssse3")]] std::size_t FindLineFeeds(const char* text, std::size_t size,
                                                   std::uint32_t* at, std::size_t room) {
  const __m128i lineFeed = _mm_set1_epi8('\n');
  std::size_t n = 0;
  std::size_t i = 0;
  for (; size - i >= 64 && n < room; i += 64) {
    std::uint64_t feeds = 0;
    for (std::size_t part = 0; part < 4; ++part) {
      const auto mask = static_cast<std::uint32_t>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(Load(text + i + 16 * part), lineFeed)));
      // Bit b of the word is byte i + b, so taking the lowest bit first gives ascending offsets.
      feeds |= std::uint64_t{mask} << (16 * part);
    }
    for (; feeds != 0 && n < room; feeds &= feeds - 1) {
      at[n++] = static_cast<std::uint32_t>(i + static_cast<std::size_t>(__builtin_ctzll(feeds)));
    }
  }
  // A full room ends the search, so a result equal to room may leave later line feeds unreported.
  const std::size_t rest =
      n < room ? scalar::FindLineFeeds(text + i, size - i, at + n, room - n) : 0;
  // The scalar offsets count from text + i: after two blocks, 5 becomes 133. Entries before n
  // already count from text.
  for (std::size_t k = n; k < n + rest; ++k) {
    at[k] += static_cast<std::uint32_t>(i);
  }
  return n + rest;
}

}  // namespace tepimola::extract::ssse3
