// The locale's character set for the terminal, through iconv: POSIX systems only.
#include <iconv.h>
#include <langinfo.h>

#include <cwchar>
#include <string>

#include "services/console/glyph_table.h"

namespace tepimola::services {

namespace {

// Used where the locale's set has no form of one cell: the bar must stay readable on any
// terminal, and every character takes the one cell the screen counts for it (an umlaut as its
// letter without the dots, not as two letters).
std::string AsciiFallback(unsigned char code) {
  switch (code) {
    case 176:
    case 177:
    case 178:
      return ".";
    case 219:
      return "#";
    case 132:
      return "a";
    case 148:
      return "o";
    case 129:
      return "u";
    case 142:
      return "A";
    case 153:
      return "O";
    case 154:
      return "U";
    case 225:
      return "s";
    default:
      return "?";
  }
}

// Whether the text is one character of the locale that takes one cell: a transliteration such
// as "ae" would show in two cells where the screen counts one.
bool OneCell(const std::string& text) {
  std::mbstate_t state{};
  wchar_t wide = 0;
  const std::size_t used = std::mbrtowc(&wide, text.data(), text.size(), &state);
  return used == text.size() && wcwidth(wide) == 1;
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
  if (result == "?" || !OneCell(result)) {
    return {};
  }
  return result;
}

}  // namespace

GlyphTable GlyphTable::ForLocale() {
  GlyphTable table = Raw();
  const std::string target = std::string(nl_langinfo(CODESET)) + "//TRANSLIT";
  iconv_t converter = iconv_open(target.c_str(), "CP437");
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
