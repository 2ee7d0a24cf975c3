#include "extract/decode_line.h"

#include "extract/decode_groups.h"
#include "extract/progress_bar.h"
#include "payload/format.h"
#include "services/failure/code_sites.h"
#include "services/failure/error_numbers.h"
#include "services/failure/failure.h"

namespace tepimola::extract {

namespace {

using payload::kBase;
using payload::kGroupSymbols;
using payload::kPrefixOffset;

// One symbol, by the rules themselves: every character, every prefix value, every fault.
void DecodeSymbol(char character, Extraction& run) {
  DecoderState& state = run.state;
  const std::int16_t value = payload::SymbolValue(static_cast<unsigned char>(character));
  if (AwaitsPrefix(state)) {
    state.tritRegister = static_cast<std::int16_t>(value + kPrefixOffset);
  } else {
    const int byte = value + kBase * (state.tritRegister % 3);
    if (byte < 0 || byte > 255) {
      services::Fail(services::kIllegalFunctionCall, services::sites::kDecodedByteOutOfRange);
    }
    run.files.Append(kOutputFileNumber, static_cast<unsigned char>(byte));
    state.tritRegister = static_cast<std::int16_t>(state.tritRegister / 3);
    ++state.bytesWritten;
  }
  state.checksum = static_cast<std::int16_t>((state.checksum + value) & 255);
}

}  // namespace

void DecodeLine(std::string_view line, Extraction& run) {
  std::size_t i = 0;
  while (i < line.size()) {
    // At a group boundary the plain whole groups ahead go the fast way; a group split by the
    // line end, an odd prefix, a character outside the alphabet or a byte out of range is
    // left to the symbol-by-symbol steps, which also raise error 5 at the very byte.
    if (AwaitsPrefix(run.state) && line.size() - i >= kGroupSymbols) {
      i += DecodePlainGroups(line.substr(i), run);
      if (i == line.size()) {
        break;
      }
    }
    DecodeSymbol(line[i], run);
    ++i;
  }
  RedrawProgressBar(run);
}

void DecodeLineExact(std::string_view line, Extraction& run) {
  for (const char character : line) {
    DecodeSymbol(character, run);
  }
  RedrawProgressBar(run);
}

}  // namespace tepimola::extract
