#pragma once

#include <cstdint>
#include <string_view>

namespace tepimola::payload {

inline constexpr std::string_view kDefaultOutputName = "TEPIMOLA.ZIP";

// A payload as the program carries it: its text, one payload line per text line, and the two
// constants that travel with it.
struct Payload {
  // Lines end with '\n'; every other byte, whatever its value, belongs to its line.
  std::string_view text;
  std::int32_t expectedLength;
  std::int16_t expectedChecksum;
  // What the program writes the payload to: a name the output file's rules accept.
  std::string_view outputName = kDefaultOutputName;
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
