#pragma once

#include "extract/decoder_state.h"
#include "services/console/console_out.h"
#include "services/file/output_file.h"

namespace tepimola::extract {

// The output file's number and buffer size.
inline constexpr int kOutputFileNumber = 1;
inline constexpr std::int16_t kRecordLength = 4096;  // 4 to the 6th power

// One run of the extraction: the decoder's state and the services it works through.
struct Extraction {
  DecoderState state;
  services::OutputFile& files;
  services::ConsoleOut& console;
};

}  // namespace tepimola::extract
