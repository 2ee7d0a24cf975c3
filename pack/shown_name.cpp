#include "pack/shown_name.h"

#include <cstdio>

namespace tepimola::tools {

namespace {

std::string Hex(unsigned char byte) {
  char escaped[8];
  (void)std::snprintf(escaped, sizeof escaped, "\\x%02x", unsigned{byte});
  return escaped;
}

// The length of the valid UTF-8 sequence at the start of `rest`, or 0 when it is none: no
// overlong form, no surrogate, nothing above U+10FFFF.
std::size_t SequenceLength(std::string_view rest) {
  const auto byte = [&rest](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (rest.size() < length || byte(1) < low || byte(1) > high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) {
      return 0;
    }
  }
  return length;
}

}  // namespace

std::string Shown(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80) {
      const std::size_t length = SequenceLength(name.substr(i));
      if (length == 0) {
        shown += Hex(c);
        ++i;
        continue;
      }
      // U+0080 to U+009F, the C1 controls: a terminal may take U+009B as the start of a
      // sequence, as it takes ESC [.
      const auto second = static_cast<unsigned char>(name[i + 1]);
      if (c == 0xC2 && second < 0xA0) {
        char escaped[8];
        (void)std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned{second});
        shown += escaped;
      } else {
        shown += name.substr(i, length);
      }
      i += length;
      continue;
    }
    switch (c) {
      case '\n':
        shown += "\\n";
        break;
      case '\t':
        shown += "\\t";
        break;
      case '\r':
        shown += "\\r";
        break;
      case '\\':
        shown += "\\\\";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          shown += Hex(c);
        } else {
          shown += static_cast<char>(c);
        }
    }
    ++i;
  }
  return shown;
}

}  // namespace tepimola::tools
