// The program's way of decoding, on every group path this processor runs, against the
// symbol-by-symbol steps of each line, on any input. The first byte picks how the rest is
// read: as raw lines split at '\n', or as mostly plain payload symbols (so the fast path is
// entered often) with line ends and odd characters mixed in; and whether the run starts with
// room for only a few more bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "extract/group_paths.h"
#include "payload/format.h"
#include "support/decode_trace.h"

namespace {

constexpr char kOddCharacters[] = "!{@`\0\xFF\r vwxyz'&";
constexpr std::string_view kOdd(kOddCharacters, sizeof kOddCharacters - 1);

std::string Text(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || (data[0] & 1) == 0) {
    return std::string(reinterpret_cast<const char*>(data), size);
  }
  std::string text;
  for (std::size_t i = 1; i < size; ++i) {
    const int b = data[i];
    if (b < 232) {
      text += tepimola::payload::SymbolFor(b % tepimola::payload::kBase);
    } else if (b < 240) {
      text += '\n';
    } else {
      text += kOdd[static_cast<std::size_t>(b - 240) % kOdd.size()];
    }
  }
  return text;
}

// One directory for the whole fuzzing run (a fresh one per input would be most of the time),
// without changing the current directory, where libFuzzer's own paths may be relative.
struct Directory {
  Directory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tepimola-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    path = pattern;
  }
  ~Directory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = Text(data, size);
  std::vector<std::string_view> lines;
  std::string_view rest = text;
  for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
    lines.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  lines.push_back(rest);
  // For some inputs the run has nearly written the most bytes it may: the rest of the room is
  // what the second byte says.
  const bool nearTheMost = size >= 2 && (data[0] & 2) != 0;
  const std::int32_t bytesBefore =
      nearTheMost ? tepimola::extract::kMostBytesWritten - data[1] % 64 : 0;
  const auto expectedLength = nearTheMost ? tepimola::extract::kMostBytesWritten
                                          : static_cast<std::int32_t>(text.size() / 2 + 1);
  static const Directory dir;
  using tepimola::testing::Trace;
  const tepimola::testing::DecodeTrace exact = Trace(tepimola::testing::DecodeEachLineExactly,
                                                     lines, expectedLength, &dir.path, bytesBefore);
  // For some inputs the text's last line goes without its '\n' (an empty one keeps it).
  const bool lastLineFeed = size < 2 || (data[size - 1] & 1) == 0;
  for (const tepimola::extract::GroupPath path : tepimola::extract::BuiltGroupPaths()) {
    if (!tepimola::extract::GroupPathRuns(path)) {
      continue;
    }
    const tepimola::testing::ForcedGroupPath forced(path);
    if (!(Trace(tepimola::testing::DecodeAsText(lastLineFeed), lines, expectedLength, &dir.path,
                bytesBefore) == exact)) {
      std::abort();
    }
  }
  return 0;
}
