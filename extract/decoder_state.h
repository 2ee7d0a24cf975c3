#pragma once

#include <cstdint>

namespace tepimola::extract {

// All the state the decoding carries from one line to the next; zero at start, never reset.
struct DecoderState {
  // Below 4: the next symbol is a prefix. Otherwise the trits still owed to the current group,
  // least significant first (prefix value + 243, divided by 3 after each data symbol).
  std::int16_t tritRegister = 0;
  // Sum of all symbol values, AND 255 after every symbol: always 0 to 255.
  std::int16_t checksum = 0;
  std::int32_t bytesWritten = 0;
  // The payload's expected length; the divisor of the progress fraction.
  std::int32_t expectedLength = 0;
};

// The most bytes a run may write: bytesWritten is 32-bit signed. A text that would decode to
// more ends the run with error 5 before the byte that would pass it.
inline constexpr std::int32_t kMostBytesWritten = INT32_MAX;

// Below this the register owes its group no more trits, so the next symbol is a prefix.
inline constexpr int kRegisterOwingTrits = 4;
// The register after a plain group's fourth data symbol: (prefix + 243) / 81 for every prefix
// below 81.
inline constexpr std::int16_t kRegisterAfterPlainGroup = 3;
// A data symbol takes the register's lowest trit (MOD 3) and drops it (divided by 3).
inline constexpr int kTritRadix = 3;

// The next symbol is a prefix: the last group is complete (or none has begun).
constexpr bool AwaitsPrefix(int tritRegister) { return tritRegister < kRegisterOwingTrits; }
constexpr bool AwaitsPrefix(const DecoderState& state) { return AwaitsPrefix(state.tritRegister); }

}  // namespace tepimola::extract
