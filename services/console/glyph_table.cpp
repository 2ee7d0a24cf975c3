#include "services/console/glyph_table.h"

#include <string>

namespace tepimola::services {

GlyphTable GlyphTable::Raw() {
  GlyphTable table;
  for (int code = 0; code < 256; ++code) {
    table.glyphs_[static_cast<std::size_t>(code)] = std::string(1, static_cast<char>(code));
  }
  return table;
}

void GlyphTable::Translate(std::string_view cp437, std::string& out) const {
  for (const char c : cp437) {
    out += glyphs_[static_cast<unsigned char>(c)];
  }
}

}  // namespace tepimola::services
