#pragma once

// Runs a decoder over lines into a real output file and records everything it did, so two
// decoders can be compared: the bytes in the file, the state after every line, the fault and
// the console calls.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/decode_line.h"
#include "services/failure/failure.h"
#include "services/file/output_file.h"
#include "support/recording_console.h"
#include "support/temp_dir.h"

namespace tepimola::testing {

using Decoder = void (*)(std::string_view, extract::Extraction&);

struct DecodeTrace {
  std::string bytes;  // what reached the file after closing it
  // tritRegister, checksum, bytesWritten after each line that ended without a fault.
  std::vector<std::int64_t> states;
  std::optional<int> error;
  extract::DecoderState last;  // the state where the decoding stopped, with or without a fault
  std::vector<std::string> console;

  friend bool operator==(const DecodeTrace& a, const DecodeTrace& b) {
    return a.bytes == b.bytes && a.states == b.states && a.error == b.error &&
           a.last.tritRegister == b.last.tritRegister && a.last.checksum == b.last.checksum &&
           a.last.bytesWritten == b.last.bytesWritten && a.console == b.console;
  }
};

// Decodes into OUT.BIN of `directory`, or of a fresh directory of its own when none is given.
inline DecodeTrace Trace(Decoder decode, const std::vector<std::string_view>& lines,
                         std::int32_t expectedLength = 1000,
                         const std::filesystem::path* directory = nullptr) {
  std::optional<TempDir> ownDirectory;
  if (directory == nullptr) {
    directory = &ownDirectory.emplace().path();
  }
  const std::string name = (*directory / "OUT.BIN").string();
  services::PosixSystemCalls system;
  services::OutputFile files(system);
  RecordingConsole console;
  extract::Extraction run{{}, files, console};
  run.state.expectedLength = expectedLength;
  files.Open(extract::kOutputFileNumber, name, extract::kRecordLength);
  DecodeTrace trace;
  try {
    for (const std::string_view line : lines) {
      decode(line, run);
      trace.states.push_back(run.state.tritRegister);
      trace.states.push_back(run.state.checksum);
      trace.states.push_back(run.state.bytesWritten);
    }
  } catch (const services::RunFailure& failure) {
    trace.error = failure.errorNumber;
  }
  files.CloseAll();
  trace.bytes = ReadFile(name);
  trace.last = run.state;
  trace.console = std::move(console.calls);
  return trace;
}

}  // namespace tepimola::testing
