// The locale's character set for the terminal, through iconv: POSIX systems only.
#include <iconv.h>
#include <langinfo.h>

#include <string>

#include "services/console/glyph_table.h"
#include "services/system/posix/roomy_stack.h"

namespace tepimola::services {

namespace {

// Used where the locale's set has no form at all: the bar must stay readable on any terminal.
std::string AsciiFallback(unsigned char code) {
  switch (code) {
    case 176:
    case 177:
    case 178:
      return ".";
    case 219:
      return "#";
    case 132:
      return "ae";
    case 148:
      return "oe";
    case 129:
      return "ue";
    case 142:
      return "Ae";
    case 153:
      return "Oe";
    case 154:
      return "Ue";
    case 225:
      return "ss";
    default:
      return "?";
  }
}

// One character through iconv; empty when the conversion fails or yields only a '?' guess.
std::string Convert(iconv_t converter, unsigned char code) {
  char in[1] = {static_cast<char>(code)};
  char out[16];
  char* inPointer = in;
  std::size_t inLeft = 1;
  char* outPointer = out;
  std::size_t outLeft = sizeof out;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) ==
      static_cast<std::size_t>(-1)) {
    return {};
  }
  std::string result(out, static_cast<std::size_t>(outPointer - out));
  if (result == "?") {
    return {};
  }
  return result;
}

}  // namespace

GlyphTable GlyphTable::ForLocale() {
  GlyphTable table = Raw();
  const std::string target = std::string(nl_langinfo(CODESET)) + "//TRANSLIT";
  // iconv_open may load the conversion's module, which takes more stack than a small limit has.
  iconv_t converter = nullptr;
  auto open = [&] { converter = iconv_open(target.c_str(), "CP437"); };
  RunWithRoomyStack(open);
  // iconv_open reports failure as the handle (iconv_t)-1, so the cast cannot be avoided.
  const iconv_t noConverter = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
  for (int code = 128; code < 256; ++code) {
    const auto byte = static_cast<unsigned char>(code);
    std::string glyph;
    if (converter != noConverter) {
      glyph = Convert(converter, byte);
    }
    table.glyphs_[byte] = glyph.empty() ? AsciiFallback(byte) : glyph;
  }
  if (converter != noConverter) {
    iconv_close(converter);
  }
  return table;
}

}  // namespace tepimola::services
