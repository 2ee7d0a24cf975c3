#pragma once

// Runs a decoder over lines into a real output file and records everything it did, so two
// decoders can be compared: the bytes in the file, and in one list in the order they happened
// the file's writes and the console calls, each redraw with the state it saw; the fault and
// the state where the decoding stopped.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/decode_line.h"
#include "extract/decode_lines.h"
#include "extract/group_paths.h"
#include "services/failure/failure.h"
#include "services/file/output_file.h"
#include "services/system/posix/system_calls.h"
#include "support/temp_dir.h"

namespace tepimola::testing {

using Decoder = std::function<void(const std::vector<std::string_view>&, extract::Extraction&)>;

// The reference: each line by itself, one symbol at a time.
inline void DecodeEachLineExactly(const std::vector<std::string_view>& lines,
                                  extract::Extraction& run) {
  for (const std::string_view line : lines) {
    extract::DecodeLineExact(line, run);
  }
}

// The program's way: the lines as one text, each ended by '\n' (the last one too, unless
// `lastLineFeed` is false and it is not empty). The lines hold no '\n'.
inline Decoder DecodeAsText(bool lastLineFeed = true) {
  return [lastLineFeed](const std::vector<std::string_view>& lines, extract::Extraction& run) {
    std::string text;
    for (const std::string_view line : lines) {
      text.append(line);
      text += '\n';
    }
    if (!lastLineFeed && !lines.empty() && !lines.back().empty()) {
      text.pop_back();
    }
    extract::DecodeLines(text, run);
  };
}

struct DecodeEvents {
  std::vector<std::string> list;
  const extract::DecoderState* state = nullptr;
};

// The console calls, a redraw's first one with the state it finds.
class StateRecordingConsole final : public services::ConsoleOut {
 public:
  explicit StateRecordingConsole(DecodeEvents& events) : events_(events) {}
  void Print(std::string_view text) override {
    events_.list.push_back("print:" + std::string(text));
  }
  void LineEnd() override { events_.list.emplace_back("line end"); }
  void MoveToColumn1() override {
    const extract::DecoderState& s = *events_.state;
    events_.list.push_back("column 1 at register " + std::to_string(s.tritRegister) +
                           ", checksum " + std::to_string(s.checksum) + ", bytes " +
                           std::to_string(s.bytesWritten));
  }
  void WriteStream(std::string_view text) override {
    events_.list.push_back("stream:" + std::string(text));
  }
  void Restore() override { events_.list.emplace_back("restore"); }

 private:
  DecodeEvents& events_;
};

// The real system, each write noted with its size.
class WriteRecordingSystemCalls final : public services::PosixSystemCalls {
 public:
  explicit WriteRecordingSystemCalls(DecodeEvents& events) : events_(events) {}
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    events_.list.push_back("write " + std::to_string(size));
    return PosixSystemCalls::Write(fd, data, size);
  }

 private:
  DecodeEvents& events_;
};

struct DecodeTrace {
  std::string bytes;  // what reached the file after closing it
  std::vector<std::string> events;
  std::optional<int> error;
  std::optional<services::CodeSite> site;
  extract::DecoderState last;  // the state where the decoding stopped, with or without a fault

  friend bool operator==(const DecodeTrace& a, const DecodeTrace& b) {
    return a.bytes == b.bytes && a.events == b.events && a.error == b.error && a.site == b.site &&
           a.last.tritRegister == b.last.tritRegister && a.last.checksum == b.last.checksum &&
           a.last.bytesWritten == b.last.bytesWritten;
  }
};

// Decodes into OUT.BIN of `directory`, or of a fresh directory of its own when none is given,
// from a state that counts `bytesBefore` bytes written already.
inline DecodeTrace Trace(const Decoder& decode, const std::vector<std::string_view>& lines,
                         std::int32_t expectedLength = 1000,
                         const std::filesystem::path* directory = nullptr,
                         std::int32_t bytesBefore = 0) {
  std::optional<TempDir> ownDirectory;
  if (directory == nullptr) {
    directory = &ownDirectory.emplace().path();
  }
  const std::string name = (*directory / "OUT.BIN").string();
  DecodeEvents events;
  WriteRecordingSystemCalls system(events);
  services::OutputFile files(system);
  StateRecordingConsole console(events);
  extract::Extraction run{{}, files, console};
  events.state = &run.state;
  run.state.expectedLength = expectedLength;
  run.state.bytesWritten = bytesBefore;
  files.Open(extract::kOutputFileNumber, name, extract::kRecordLength);
  DecodeTrace trace;
  try {
    decode(lines, run);
  } catch (const services::RunFailure& failure) {
    trace.error = failure.errorNumber;
    trace.site = failure.site;
  }
  trace.last = run.state;
  files.CloseAll();
  trace.bytes = ReadFile(name);
  trace.events = std::move(events.list);
  return trace;
}

// Forces a group path while it lives, then gives the one before back.
class ForcedGroupPath {
 public:
  explicit ForcedGroupPath(extract::GroupPath path) : previous_(extract::ActiveGroupPath().path) {
    extract::UseGroupPath(path);
  }
  ForcedGroupPath(const ForcedGroupPath&) = delete;
  ForcedGroupPath& operator=(const ForcedGroupPath&) = delete;
  ~ForcedGroupPath() { extract::UseGroupPath(previous_); }

 private:
  extract::GroupPath previous_;
};

}  // namespace tepimola::testing
