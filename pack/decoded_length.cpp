/*
 * Counts decoded bytes by following the trit register alone, which outlives each call, so a piece
 * may stop in the middle of a group.
 */
#include "pack/decoded_length.h"

#include "payload/format.h"

namespace tepimola::tools {

void DecodedLength::Add(std::string_view piece) {
  using payload::kBase;
  using payload::kPrefixOffset;
  // Below this the next symbol is a prefix.
  constexpr std::int32_t kGroupEnded = 4;
  for (const char c : piece) {
    if (ended_) {
      return;
    }
    if (c == '\n') {
      continue;
    }
    const std::int32_t value = payload::SymbolValue(static_cast<unsigned char>(c));
    if (register_ < kGroupEnded) {
      register_ = value + kPrefixOffset;
      continue;
    }
    // The lowest trit picks the range: trit 2 adds 172, so value 83 gives 255 and value 84 ends
    // the count.
    const std::int32_t byte = value + kBase * (register_ % 3);
    if (byte < 0 || byte > 255) {
      ended_ = true;
      return;
    }
    register_ /= 3;
    ++bytes_;
  }
}

}  // namespace tepimola::tools
