#pragma once

// UTF-8 text as the UTF-16 a Windows resource holds.

#include <optional>
#include <string>
#include <string_view>

namespace tepimola::tools {

// The UTF-16 units of `utf8`, or nothing when it is not valid UTF-8 (a stray or missing
// continuation byte, an overlong form, a surrogate, a value past U+10FFFF).
std::optional<std::u16string> Utf16Of(std::string_view utf8);

// Whether `text` holds a control character: C0, DEL or C1.
bool HasControlCharacter(std::u16string_view text);

}  // namespace tepimola::tools
