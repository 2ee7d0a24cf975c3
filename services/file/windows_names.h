#pragma once

// What Windows makes of a file name, as text: its length as Windows counts it and the devices
// it opens in every directory. The Windows program checks its own name with these at run time,
// and the packer checks a name for a Windows program with the same, on any system.

#include <optional>
#include <string>
#include <string_view>

namespace tepimola::services {

// The UTF-16 units of a UTF-8 name (one for a character up to U+FFFF, two beyond), or nothing
// when it is not UTF-8 as Windows converts it: a stray or missing continuation byte, an
// overlong form, a surrogate or a value past U+10FFFF.
std::optional<std::size_t> Utf16Units(std::string_view utf8);

// The device of Windows that a name of one component (UTF-8) opens, in upper case ("CON",
// "COM\u00B9"), or an empty string for a name of a file. Windows takes the part before the first
// dot, without its trailing spaces, case aside: CON, PRN, AUX, NUL, CONIN$, CONOUT$, CLOCK$,
// and COM and LPT with a digit 1 to 9 or a superscript one, two or three. COM0 and LPT0 are
// plain names to it.
std::string WindowsDevice(std::string_view component);

}  // namespace tepimola::services
