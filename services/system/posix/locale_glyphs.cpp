// The terminal's character set as the locale's name tells it, without the C library's locale
// files or conversion modules: a program linked statically cannot load those, and a machine
// need not have the locale installed for its terminal to show UTF-8. POSIX systems only.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/console/glyph_table.h"
#include "services/system/posix/character_sets.h"

namespace tepimola::services {

namespace {

// Used where the set has no form at all: the bar must stay readable on any terminal, and every
// character takes the one cell the screen counts for it (an umlaut as its letter without the
// dots, not as two letters).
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

// The codeset of "language_territory.codeset@modifier", lower case, without '-' and '_' (as
// "UTF-8", "utf8" and "ISO_8859-1" are spelt alike); empty for a name without one (C, POSIX,
// de_DE), which says nothing certain about the terminal and gets ASCII.
std::string CodesetOf(std::string_view localeName) {
  const std::size_t dot = localeName.find('.');
  if (dot == std::string_view::npos) {
    return {};
  }
  std::string_view codeset = localeName.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  std::string normal;
  for (const char c : codeset) {
    if (c != '-' && c != '_') {
      normal += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return normal;
}

std::string Utf8(std::uint16_t point) {
  std::string out;
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
  return out;
}

// The byte that shows the character in the set, or 0 where the set has none.
unsigned char ByteIn(const UpperHalf& set, std::uint16_t point) {
  for (std::size_t i = 0; i < set.size(); ++i) {
    if (set[i] == point) {
      return static_cast<unsigned char>(128 + i);
    }
  }
  return 0;
}

}  // namespace

GlyphTable GlyphTable::ForLocale(std::string_view localeName) {
  GlyphTable table = Raw();
  const std::string codeset = CodesetOf(localeName);
  const UpperHalf* set = SingleByteSet(codeset);
  for (int code = 128; code < 256; ++code) {
    const auto byte = static_cast<unsigned char>(code);
    const std::uint16_t point = kCodePage437[byte - 128];
    std::string form;
    if (codeset == "utf8") {
      form = Utf8(point);
    } else if (set != nullptr) {
      if (const unsigned char shown = ByteIn(*set, point); shown != 0) {
        form = std::string(1, static_cast<char>(shown));
      }
    }
    table.glyphs_[byte] = form.empty() ? AsciiFallback(byte) : form;
  }
  return table;
}

}  // namespace tepimola::services
