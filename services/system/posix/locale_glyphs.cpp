// The terminal's character set as the locale's name tells it, without the C library's locale
// files or conversion modules: a program linked statically cannot load those, and a machine
// need not have the locale installed for its terminal to show UTF-8. POSIX systems only.
#include "services/system/posix/locale_glyphs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/console/glyph_table.h"
#include "services/system/posix/character_sets.h"
#include "services/system/posix/system_calls.h"

namespace tepimola::services {

namespace {

// Used where the set has no form at all: the bar must stay readable on any terminal, and every
// character takes the one cell the screen counts for it (an umlaut as its letter without the
// dots, not as two letters).
char AsciiFallback(unsigned char code) {
  switch (code) {
    case 176:
    case 177:
    case 178:
      return '.';
    case 219:
      return '#';
    case 132:
      return 'a';
    case 148:
      return 'o';
    case 129:
      return 'u';
    case 142:
      return 'A';
    case 153:
      return 'O';
    case 154:
      return 'U';
    case 225:
      return 's';
    default:
      return '?';
  }
}

// Room for a codeset's name; a longer one is no set this program knows.
using CodesetRoom = std::array<char, 32>;

// The codeset of "language_territory.codeset@modifier", lower case, without '-' and '_' (as
// "UTF-8", "utf8" and "ISO_8859-1" are spelt alike), in `room`; empty for a name without one (C,
// POSIX, de_DE), which says nothing certain about the terminal and gets ASCII. Nothing on the
// heap: a report of no memory reads it too.
std::string_view CodesetOf(std::string_view localeName, CodesetRoom& room) {
  const std::size_t dot = localeName.find('.');
  if (dot == std::string_view::npos) {
    return {};
  }
  std::string_view codeset = localeName.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  std::size_t size = 0;
  for (const char c : codeset) {
    if (c == '-' || c == '_') {
      continue;
    }
    if (size == room.size()) {
      return {};
    }
    room[size++] = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return {room.data(), size};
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

// The terminal's form of a code page 437 byte: a byte below 128 as itself, above it its
// character in UTF-8 or in the set, else its stand-in; into `out`, and how many bytes.
std::size_t FormOf(std::string_view codeset, const UpperHalf* set, unsigned char code,
                   std::array<char, kLongestGlyph>& out) {
  if (code < 128) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  const std::uint16_t point = kCodePage437[code - 128];
  if (codeset == "utf8") {
    if (point < 0x800) {
      out[0] = static_cast<char>(0xC0 | (point >> 6));
      out[1] = static_cast<char>(0x80 | (point & 0x3F));
      return 2;
    }
    out[0] = static_cast<char>(0xE0 | (point >> 12));
    out[1] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (point & 0x3F));
    return 3;
  }
  if (set != nullptr) {
    if (const unsigned char shown = ByteIn(*set, point); shown != 0) {
      out[0] = static_cast<char>(shown);
      return 1;
    }
  }
  out[0] = AsciiFallback(code);
  return 1;
}

}  // namespace

std::string_view CharacterLocale(SystemCalls& system) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = system.Environment(name);
    if (value != nullptr && *value != '\0') {
      return value;
    }
  }
  return {};
}

std::size_t TranslateForLocale(std::string_view localeName, std::string_view cp437, char* out,
                               std::size_t room) {
  CodesetRoom name{};
  const std::string_view codeset = CodesetOf(localeName, name);
  const UpperHalf* set = SingleByteSet(codeset);
  std::size_t size = 0;
  std::array<char, kLongestGlyph> form{};
  for (const char c : cp437) {
    const std::size_t length = FormOf(codeset, set, static_cast<unsigned char>(c), form);
    if (room - size < length) {
      break;
    }
    std::copy_n(form.begin(), length, out + size);
    size += length;
  }
  return size;
}

GlyphTable GlyphTable::ForLocale(std::string_view localeName) {
  GlyphTable table = Raw();
  CodesetRoom name{};
  const std::string_view codeset = CodesetOf(localeName, name);
  const UpperHalf* set = SingleByteSet(codeset);
  std::array<char, kLongestGlyph> form{};
  for (int code = 128; code < 256; ++code) {
    const auto byte = static_cast<unsigned char>(code);
    table.glyphs_[byte] = std::string(form.data(), FormOf(codeset, set, byte, form));
  }
  return table;
}

}  // namespace tepimola::services
