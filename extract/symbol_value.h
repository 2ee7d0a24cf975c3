#pragma once

#include <cstdint>

namespace tepimola::extract {

// The value a payload character stands for. The 86 payload characters ("#", "$" and "%" to "z"
// without "@" and "`") give 0 to 85; every other code maps by the same two rules.
constexpr std::int16_t SymbolValue(unsigned char code) {
  return static_cast<std::int16_t>(code >= 37 ? code - 37 : (code - 37) * 32 + 91);
}

}  // namespace tepimola::extract
