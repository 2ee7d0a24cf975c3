/*
 * Decodes symbols strictly in order, with the trit register in run.state alone deciding whether
 * each one opens a group or yields a byte. Nothing is buffered here, so a failure leaves the
 * earlier bytes appended and the state as it stood before the faulty symbol.
 */
#include "extract/decode_line.h"

#include "extract/progress_bar.h"
#include "payload/format.h"
#include "services/failure/code_sites.h"
#include "services/failure/error_numbers.h"
#include "services/failure/failure.h"

namespace tepimola::extract {

namespace {

using payload::kBase;
using payload::kPrefixOffset;

// One symbol, by the rules themselves: every character, every prefix value, every fault.
void DecodeSymbol(char character, Extraction& run) {
  DecoderState& state = run.state;
  const std::int16_t value = payload::SymbolValue(static_cast<unsigned char>(character));
  if (AwaitsPrefix(state)) {
    state.tritRegister = static_cast<std::int16_t>(value + kPrefixOffset);
  } else {
    const int byte = value + kBase * (state.tritRegister % kTritRadix);
    if (byte < 0 || byte > 255) {
      services::Fail(services::kIllegalFunctionCall, services::sites::kDecodedByteOutOfRange);
    }
    // Tested after the range, so a byte that breaks both rules fails as out of range.
    if (state.bytesWritten == kMostBytesWritten) {
      services::Fail(services::kIllegalFunctionCall, services::sites::kDecodedByteCountLimit);
    }
    run.files.Append(kOutputFileNumber, static_cast<unsigned char>(byte));
    // Prefix value 5 gives 248, 82, 27, 9, 3, and 3 ends the group; 81 gives 324 and still 4 after
    // four data symbols, so a fifth follows.
    state.tritRegister = static_cast<std::int16_t>(state.tritRegister / kTritRadix);
    ++state.bytesWritten;
  }
  state.checksum = static_cast<std::int16_t>((state.checksum + value) & 255);
}

}  // namespace

void DecodeSymbolsExact(std::string_view symbols, Extraction& run) {
  for (const char character : symbols) {
    DecodeSymbol(character, run);
  }
}

void DecodeLineExact(std::string_view line, Extraction& run) {
  DecodeSymbolsExact(line, run);
  RedrawProgressBar(run);
}

}  // namespace tepimola::extract
