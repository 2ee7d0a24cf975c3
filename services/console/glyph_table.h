#pragma once

// The program's texts are code page 437; a terminal wants its own character set.

#include <string>
#include <string_view>
#include <vector>

namespace tepimola::services {

class GlyphTable {
 public:
  // Every byte as itself: for a redirected stream, which keeps the raw code page 437 bytes.
  static GlyphTable Raw();
  // Code page 437 translated to the character set a locale's name gives (the value of LC_ALL,
  // LC_CTYPE or LANG, empty for none); a readable ASCII form where that set has no exact one.
  static GlyphTable ForLocale(std::string_view localeName);

  // Appends the terminal's form of the code page 437 text to out.
  void Translate(std::string_view cp437, std::string& out) const;

 private:
  // On the heap: 256 strings are 8 KiB, which copies on the stack would take from a small one.
  std::vector<std::string> glyphs_ = std::vector<std::string>(256);
};

}  // namespace tepimola::services
