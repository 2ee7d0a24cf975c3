// The AVX-512 VBMI path: twelve groups a step, their 60 symbols in one register, the prefix
// and data values moved to their bytes by byte permutes across the whole register and each
// trit looked up by the prefix value itself. Built for every x86-64; taken only where the
// processor has AVX-512 F, BW and VBMI and the system keeps their registers.

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "extract/group_kernels.h"
#include "payload/format.h"

namespace tepimola::extract::avx512vbmi {

namespace {

using payload::kBase;
using payload::kGroupBytes;
using payload::kGroupSymbols;
using payload::kPrefixLimit;

constexpr std::size_t kStepGroups = 12;
constexpr std::size_t kStepSymbols = kStepGroups * kGroupSymbols;  // 60 of the 64 bytes
constexpr std::size_t kStepBytes = kStepGroups * kGroupBytes;      // 48
constexpr std::uint64_t kStepSymbolMask = (std::uint64_t{1} << kStepSymbols) - 1;
constexpr std::uint64_t kStepByteMask = (std::uint64_t{1} << kStepBytes) - 1;

using Bytes64 = std::array<std::uint8_t, 64>;

// Per symbol of a step: the highest excess over '#' that is plain, 'u' - '#' for a prefix
// (value 80) and 'z' - '#' for data; 0xFF past the step's symbols (the next group's first),
// which never count.
constexpr Bytes64 Spans() {
  Bytes64 spans{};
  for (std::size_t i = 0; i < 64; ++i) {
    spans[i] = i >= kStepSymbols        ? 0xFF
               : i % kGroupSymbols == 0 ? static_cast<std::uint8_t>('u' - '#')
                                        : static_cast<std::uint8_t>('z' - '#');
  }
  return spans;
}

// Per byte of a step, the symbol that gives its data value and the group's prefix.
constexpr Bytes64 DataIndex() {
  Bytes64 index{};
  for (std::size_t i = 0; i < kStepBytes; ++i) {
    index[i] = static_cast<std::uint8_t>(i / kGroupBytes * kGroupSymbols + 1 + i % kGroupBytes);
  }
  return index;
}

constexpr Bytes64 PrefixIndex() {
  Bytes64 index{};
  for (std::size_t i = 0; i < kStepBytes; ++i) {
    index[i] = static_cast<std::uint8_t>(i / kGroupBytes * kGroupSymbols);
  }
  return index;
}

// 86 times trit `place` of each prefix value below 81, for the 128 indices a two-register
// permute takes; the values above never pass the check.
struct TritTable {
  Bytes64 low;
  Bytes64 high;
};

constexpr TritTable TritTimesBase(int place) {
  TritTable table{};
  for (int value = 0; value < 128; ++value) {
    int trits = value < kPrefixLimit ? value : 0;
    for (int i = 0; i < place; ++i) {
      trits /= 3;
    }
    const auto entry = static_cast<std::uint8_t>(kBase * (trits % 3));
    (value < 64 ? table.low : table.high)[static_cast<std::size_t>(value % 64)] = entry;
  }
  return table;
}

// Which byte of a step takes trit `place`: every fourth, of the step's 48.
constexpr std::uint64_t PlaceMask(int place) {
  std::uint64_t mask = 0;
  for (std::size_t i = static_cast<std::size_t>(place); i < kStepBytes; i += kGroupBytes) {
    mask |= std::uint64_t{1} << i;
  }
  return mask;
}

constexpr Bytes64 kSpans = Spans();
constexpr Bytes64 kDataIndex = DataIndex();
constexpr Bytes64 kPrefixIndex = PrefixIndex();
constexpr std::array<TritTable, kGroupBytes> kTrits = {TritTimesBase(0), TritTimesBase(1),
                                                       TritTimesBase(2), TritTimesBase(3)};
constexpr std::array<std::uint64_t, kGroupBytes> kPlaces = {PlaceMask(0), PlaceMask(1),
                                                            PlaceMask(2), PlaceMask(3)};

// Added to the code's excess over '#' (looked up by that excess, at most 2) to give the symbol
// value: 27 for '#', 59 for '$', code - 37 from '%' on.
constexpr Bytes64 ValueFromExcess() {
  Bytes64 table{};
  table[0] = 27;
  table[1] = 58;
  table[2] = 0xFE;
  return table;
}
constexpr Bytes64 kValueFromExcess = ValueFromExcess();

[[gnu::target("avx512f,avx512bw,avx512vbmi")]] inline __m512i Load64(const void* from) {
  return _mm512_loadu_si512(from);
}

// Byte `index[i]` of `bytes` into byte i. The zeroing form with every lane kept: the plain one
// leaves GCC 12 warning of its own undefined value.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] inline __m512i Permute(__m512i index,
                                                                      __m512i bytes) {
  return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, bytes);
}

// The eight 64-bit lanes added up.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] inline std::uint64_t Total(__m512i sums) {
  // An unaligned store: Windows' compilers do not keep the stack 64-byte aligned.
  std::array<std::uint64_t, 8> lanes{};
  _mm512_storeu_si512(lanes.data(), sums);
  std::uint64_t total = 0;
  for (const std::uint64_t lane : lanes) {
    total += lane;
  }
  return total;
}

struct Constants {
  __m512i spans, dataIndex, prefixIndex, fromExcess, two, lowest, atMask, at;
  __m512i tritsLow[kGroupBytes];
  __m512i tritsHigh[kGroupBytes];
};

[[gnu::target("avx512f,avx512bw,avx512vbmi")]] inline Constants LoadConstants() {
  Constants k{Load64(kSpans.data()),
              Load64(kDataIndex.data()),
              Load64(kPrefixIndex.data()),
              Load64(kValueFromExcess.data()),
              _mm512_set1_epi8(2),
              _mm512_set1_epi8('#'),
              _mm512_set1_epi8(static_cast<char>(0xDF)),
              _mm512_set1_epi8('@'),
              {},
              {}};
  for (std::size_t place = 0; place < kGroupBytes; ++place) {
    k.tritsLow[place] = Load64(kTrits[place].low.data());
    k.tritsHigh[place] = Load64(kTrits[place].high.data());
  }
  return k;
}

// The 48 bytes of the twelve groups in `codes`; `notPlain` gains a set bit for a character
// outside the alphabet, a prefix of 81 or more or a byte above 255.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] inline __m512i TwelveGroups(__m512i codes,
                                                                           const Constants& k,
                                                                           __mmask64& notPlain) {
  // Below '#' wraps round to far above the span; '@' and '`' are the two codes it skips.
  const __m512i excess = _mm512_sub_epi8(codes, k.lowest);
  const __m512i beyond = _mm512_subs_epu8(excess, k.spans);
  notPlain |= _mm512_test_epi8_mask(beyond, beyond);
  notPlain |= _mm512_mask_cmpeq_epi8_mask(kStepSymbolMask, _mm512_and_si512(codes, k.atMask), k.at);
  const __m512i values =
      _mm512_add_epi8(excess, Permute(_mm512_min_epu8(excess, k.two), k.fromExcess));
  const __m512i data = Permute(k.dataIndex, values);
  const __m512i prefix = Permute(k.prefixIndex, values);
  __m512i trits = _mm512_setzero_si512();
  for (std::size_t place = 0; place < kGroupBytes; ++place) {
    trits = _mm512_or_si512(trits, _mm512_maskz_permutex2var_epi8(kPlaces[place], k.tritsLow[place],
                                                                  prefix, k.tritsHigh[place]));
  }
  const __m512i bytes = _mm512_add_epi8(data, trits);
  // A byte above 255 wrapped round below its data value.
  notPlain |= _mm512_mask_cmplt_epu8_mask(kStepByteMask, bytes, data);
  return bytes;
}

// Symbol values modulo 256: code - 37 from 37 on, code * 32 + 187 below.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] inline __m512i ValueBytes(__m512i codes) {
  const __mmask64 low = _mm512_cmple_epu8_mask(codes, _mm512_set1_epi8(36));
  const __m512i above = _mm512_sub_epi8(codes, _mm512_set1_epi8(37));
  const __m512i below = _mm512_add_epi8(
      _mm512_and_si512(_mm512_slli_epi16(codes, 5), _mm512_set1_epi8(static_cast<char>(0xE0))),
      _mm512_set1_epi8(static_cast<char>(187)));
  return _mm512_mask_blend_epi8(low, above, below);
}

// The lowest `count` bits, for count 0 to 64.
inline std::uint64_t LowBits(std::size_t count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

}  // namespace

[[gnu::target("avx512f,avx512bw,avx512vbmi")]] std::size_t DecodePlainGroups(
    const unsigned char* symbols, std::size_t groups, unsigned char* bytes) {
  const Constants k = LoadConstants();
  // A step's 64-byte load takes the first 4 symbols of the next group too, so a step needs
  // one group beyond its own; a masked load would not, but costs as much as the step. Its
  // 64-byte store writes 16 bytes past its 48, so it is taken only once the next step is known
  // to be plain, whose store replaces them; the last step's store is masked.
  std::size_t group = 0;
  __mmask64 notPlain = 0;
  __m512i current =
      groups > kStepGroups ? TwelveGroups(Load64(symbols), k, notPlain) : _mm512_setzero_si512();
  while (groups > group + kStepGroups && notPlain == 0) {
    unsigned char* const to = bytes + group * kGroupBytes;
    const std::size_t next = group + kStepGroups;
    group = next;
    if (groups - next > kStepGroups) {
      const __m512i following = TwelveGroups(Load64(symbols + next * kGroupSymbols), k, notPlain);
      if (notPlain == 0) {
        _mm512_storeu_si512(to, current);
        current = following;
        continue;
      }
    }
    _mm512_mask_storeu_epi8(to, kStepByteMask, current);
    break;
  }
  return group + avx2::DecodePlainGroups(symbols + group * kGroupSymbols, groups - group,
                                         bytes + group * kGroupBytes);
}

[[gnu::target("avx512f,avx512bw,avx512vbmi")]] std::uint32_t StageSymbols(const char* text,
                                                                          std::size_t length,
                                                                          std::size_t size,
                                                                          unsigned char* staged) {
  __m512i sums = _mm512_setzero_si512();
  std::size_t i = 0;
  for (; i < length && size - i >= 64; i += 64) {
    const __m512i codes = Load64(text + i);
    _mm512_storeu_si512(staged + i, codes);
    const __m512i values = _mm512_maskz_mov_epi8(LowBits(length - i), ValueBytes(codes));
    sums = _mm512_add_epi64(sums, _mm512_sad_epu8(values, _mm512_setzero_si512()));
  }
  const auto total = static_cast<std::uint32_t>(Total(sums));
  return i < length ? total + avx2::StageSymbols(text + i, length - i, size - i, staged + i)
                    : total;
}

// One compare a 64-byte block, its mask a word of 64 bits.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] std::size_t FindLineFeeds(const char* text,
                                                                         std::size_t size,
                                                                         std::uint32_t* at,
                                                                         std::size_t room) {
  const __m512i lineFeed = _mm512_set1_epi8('\n');
  std::size_t n = 0;
  std::size_t i = 0;
  for (; size - i >= 64 && n < room; i += 64) {
    for (std::uint64_t feeds = _mm512_cmpeq_epi8_mask(Load64(text + i), lineFeed);
         feeds != 0 && n < room; feeds &= feeds - 1) {
      at[n++] = static_cast<std::uint32_t>(i + static_cast<std::size_t>(__builtin_ctzll(feeds)));
    }
  }
  const std::size_t rest = n < room ? avx2::FindLineFeeds(text + i, size - i, at + n, room - n) : 0;
  for (std::size_t k = n; k < n + rest; ++k) {
    at[k] += static_cast<std::uint32_t>(i);
  }
  return n + rest;
}

}  // namespace tepimola::extract::avx512vbmi
