#include "extract/decode_line.h"

#include "extract/progress_bar.h"
#include "extract/symbol_value.h"
#include "services/code_sites.h"
#include "services/failure.h"

namespace tepimola::extract {

namespace {

constexpr int kIllegalFunctionCall = 5;
constexpr int kPrefixOffset = 243;  // 3 to the 5th: keeps the register at 4 or above for a group

}  // namespace

void DecodeLine(std::string_view line, Extraction& run) {
  DecoderState& state = run.state;
  for (const char character : line) {
    const std::int16_t value = SymbolValue(static_cast<unsigned char>(character));
    if (state.tritRegister < 4) {
      state.tritRegister = static_cast<std::int16_t>(value + kPrefixOffset);
    } else {
      const int byte = value + 86 * (state.tritRegister % 3);
      if (byte < 0 || byte > 255) {
        services::Fail(kIllegalFunctionCall, services::sites::kDecodedByteOutOfRange);
      }
      run.files.Append(kOutputFileNumber, static_cast<unsigned char>(byte));
      state.tritRegister = static_cast<std::int16_t>(state.tritRegister / 3);
      ++state.bytesWritten;
    }
    state.checksum = static_cast<std::int16_t>((state.checksum + value) & 255);
  }
  RedrawProgressBar(run);
}

}  // namespace tepimola::extract
