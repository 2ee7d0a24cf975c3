// The terminal's character set as the locale's name tells it, without the C library's locale
// files or conversion modules: a program linked statically cannot load those, and a machine
// need not have the locale installed for its terminal to show UTF-8. POSIX systems only.
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/console/glyph_table.h"

namespace tepimola::services {

namespace {

enum class CharacterSet { kAscii, kLatin1, kLatin9, kUtf8 };

// Code page 437's upper half, 128 to 255, as Unicode code points.
constexpr std::array<std::uint16_t, 128> kUpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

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
// "UTF-8", "utf8" and "ISO_8859-1" are spelt alike). A name without one (C, POSIX, de_DE) says
// nothing certain about the terminal, and gets ASCII.
CharacterSet CharacterSetOf(std::string_view localeName) {
  const std::size_t dot = localeName.find('.');
  if (dot == std::string_view::npos) {
    return CharacterSet::kAscii;
  }
  std::string_view codeset = localeName.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  std::string normal;
  for (const char c : codeset) {
    if (c != '-' && c != '_') {
      normal += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  if (normal == "utf8") {
    return CharacterSet::kUtf8;
  }
  if (normal == "iso88591" || normal == "latin1") {
    return CharacterSet::kLatin1;
  }
  if (normal == "iso885915" || normal == "latin9") {
    return CharacterSet::kLatin9;
  }
  return CharacterSet::kAscii;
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

// Latin-9 is Latin-1 with these eight places given to other characters.
bool Latin9Differs(std::uint16_t point) {
  constexpr std::array<std::uint16_t, 8> kReplaced = {0xA4, 0xA6, 0xA8, 0xB4,
                                                      0xB8, 0xBC, 0xBD, 0xBE};
  for (const std::uint16_t replaced : kReplaced) {
    if (point == replaced) {
      return true;
    }
  }
  return false;
}

// The character's form in the set, or empty where the set has none.
std::string Form(CharacterSet set, std::uint16_t point) {
  switch (set) {
    case CharacterSet::kUtf8:
      return Utf8(point);
    case CharacterSet::kLatin9:
      if (Latin9Differs(point)) {
        return {};
      }
      [[fallthrough]];
    case CharacterSet::kLatin1:
      if (point >= 0xA0 && point <= 0xFF) {
        return std::string(1, static_cast<char>(point));
      }
      return {};
    case CharacterSet::kAscii:
      return {};
  }
  return {};
}

}  // namespace

GlyphTable GlyphTable::ForLocale(std::string_view localeName) {
  GlyphTable table = Raw();
  const CharacterSet set = CharacterSetOf(localeName);
  for (int code = 128; code < 256; ++code) {
    const auto byte = static_cast<unsigned char>(code);
    const std::string form = Form(set, kUpperHalf[byte - 128]);
    table.glyphs_[byte] = form.empty() ? AsciiFallback(byte) : form;
  }
  return table;
}

}  // namespace tepimola::services
