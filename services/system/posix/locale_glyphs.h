#pragma once

// The character set a POSIX terminal shows, as the locale's name tells it: for the console's
// glyph table (GlyphTable::ForLocale) and for a report written without a console.

#include <cstddef>
#include <string_view>

namespace tepimola::services {

class SystemCalls;

// The most bytes one code page 437 character takes in any set (UTF-8's three).
inline constexpr std::size_t kLongestGlyph = 3;

// The locale whose character set the terminal shows, by the environment's precedence: LC_ALL,
// then LC_CTYPE, then LANG, the first one set and not empty. Only its name is read; the
// locale's files are not needed for it.
std::string_view CharacterLocale(SystemCalls& system);

// Code page 437 text in the set the locale's name gives, as the console's glyph table has it,
// into `out` (`room` bytes; what does not fit is left out); the bytes written. Nothing on the
// heap, so a report of no memory can use it.
std::size_t TranslateForLocale(std::string_view localeName, std::string_view cp437, char* out,
                               std::size_t room);

}  // namespace tepimola::services
