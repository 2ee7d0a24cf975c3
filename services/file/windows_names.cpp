#include "services/file/windows_names.h"

#include <cstdint>

namespace tepimola::services {

namespace {

// The length of the sequence a UTF-8 lead byte starts and the least value it may encode, or
// a length of 0 for a byte that starts none.
struct Lead {
  std::size_t length;
  std::uint32_t least;
  std::uint32_t bits;
};

Lead LeadOf(unsigned char byte) {
  if (byte < 0x80U) {
    return {1, 0, byte};
  }
  if ((byte & 0xE0U) == 0xC0U) {
    return {2, 0x80, byte & 0x1FU};
  }
  if ((byte & 0xF0U) == 0xE0U) {
    return {3, 0x800, byte & 0x0FU};
  }
  if ((byte & 0xF8U) == 0xF0U) {
    return {4, 0x10000, byte & 0x07U};
  }
  return {0, 0, 0};
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::optional<std::size_t> Utf16Units(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const Lead lead = LeadOf(static_cast<unsigned char>(utf8[i]));
    if (lead.length == 0 || i + lead.length > utf8.size()) {
      return std::nullopt;
    }
    std::uint32_t value = lead.bits;
    for (std::size_t k = 1; k < lead.length; ++k) {
      const auto byte = static_cast<unsigned char>(utf8[i + k]);
      if ((byte & 0xC0U) != 0x80U) {
        return std::nullopt;
      }
      value = (value << 6U) | (byte & 0x3FU);
    }
    if (value < lead.least || value > 0x10FFFFU || (value >= 0xD800U && value <= 0xDFFFU)) {
      return std::nullopt;
    }
    units += value > 0xFFFFU ? 2 : 1;
    i += lead.length;
  }
  return units;
}

std::string WindowsDevice(std::string_view component) {
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') {
    base.remove_suffix(1);
  }
  std::string upper;
  for (const char c : base) {
    upper += Upper(c);
  }
  for (const std::string_view device :
       {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"}) {
    if (upper == device) {
      return upper;
    }
  }
  if (!upper.starts_with("COM") && !upper.starts_with("LPT")) {
    return {};
  }
  const std::string_view number = std::string_view(upper).substr(3);
  // Windows reads the superscripts of ISO 8859-1 as digits here: U+00B9, U+00B2, U+00B3.
  const bool digit = number.size() == 1 && number[0] >= '1' && number[0] <= '9';
  const bool superscript = number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
  return digit || superscript ? upper : std::string();
}

}  // namespace tepimola::services
