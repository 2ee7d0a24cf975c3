#pragma once

#include <cstdint>
#include <string_view>

namespace tepimola::payload {

inline constexpr std::string_view kDefaultOutputName = "TEPIMOLA.ZIP";

// A text too large to hold at once (a packed program's, in its own file), read a window at a
// time.
class TextWindows {
 public:
  virtual ~TextWindows() = default;
  virtual std::uint64_t Length() = 0;
  // The text from `offset` on, as much of it as a window holds: at least one byte while
  // `offset` is below Length(); valid until the next call. At Length(): nothing, and every
  // window released.
  virtual std::string_view From(std::uint64_t offset) = 0;
};

// A payload as the program carries it: its text, one payload line per text line, and the two
// constants that travel with it.
struct Payload {
  // Lines end with '\n'; every other byte, whatever its value, belongs to its line.
  std::string_view text;
  std::int32_t expectedLength;
  std::int16_t expectedChecksum;
  // What the program writes the payload to: a name the output file's rules accept.
  std::string_view outputName = kDefaultOutputName;
  // Where set, the text is read from here, a window at a time, and `text` is empty.
  TextWindows* windows = nullptr;
};

// The payload this program was built with.
Payload EmbeddedPayload();

// Calls visit(line) for each line of text in order, without its '\n'. A last line without a
// '\n' still counts; an empty text has no lines.
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      visit(text);
      return;
    }
    visit(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
}

}  // namespace tepimola::payload
