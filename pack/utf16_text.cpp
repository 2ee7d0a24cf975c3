#include "pack/utf16_text.h"

#include <cstdint>

namespace tepimola::tools {

std::optional<std::u16string> Utf16Of(std::string_view utf8) {
  std::u16string units;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = 0;
    std::uint32_t value = 0;
    std::uint32_t least = 0;
    if (lead < 0x80U) {
      length = 1;
      value = lead;
    } else if ((lead & 0xE0U) == 0xC0U) {
      length = 2;
      value = lead & 0x1FU;
      least = 0x80;
    } else if ((lead & 0xF0U) == 0xE0U) {
      length = 3;
      value = lead & 0x0FU;
      least = 0x800;
    } else if ((lead & 0xF8U) == 0xF0U) {
      length = 4;
      value = lead & 0x07U;
      least = 0x10000;
    } else {
      return std::nullopt;
    }
    if (i + length > utf8.size()) {
      return std::nullopt;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<unsigned char>(utf8[i + k]);
      if ((byte & 0xC0U) != 0x80U) {
        return std::nullopt;
      }
      value = (value << 6U) | (byte & 0x3FU);
    }
    if (value < least || value > 0x10FFFFU || (value >= 0xD800U && value <= 0xDFFFU)) {
      return std::nullopt;
    }
    if (value > 0xFFFFU) {
      value -= 0x10000U;
      units += static_cast<char16_t>(0xD800U + (value >> 10U));
      units += static_cast<char16_t>(0xDC00U + (value & 0x3FFU));
    } else {
      units += static_cast<char16_t>(value);
    }
    i += length;
  }
  return units;
}

bool HasControlCharacter(std::u16string_view text) {
  for (const char16_t unit : text) {
    if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F)) {
      return true;
    }
  }
  return false;
}

}  // namespace tepimola::tools
