#pragma once

// The rules for the output name, as the build and the packer check a name before any program
// carries it: the program's own (services/file/file_name.h), and what the target system's
// directories can hold under that name.

#include <optional>
#include <string>
#include <string_view>

namespace tepimola::tools {

// Whose names a program writes: Linux's file systems, Windows', or DOS's.
enum class NameRules { kLinux, kWindows, kDos };

// The rules of a target as the packer and the build name it: "windows", "dos"; any other is
// a Linux one.
NameRules NameRulesOf(std::string_view target);

// Why a program for `rules`' system would refuse `name` or write it as another name, naming
// the one rule it breaks, or nothing when it takes it. The name is a file name alone: the
// program writes it into the directory it is started in, so no separator and no directory.
//
// Every system: the program's own checks. Linux: no device of Windows as its older rule has
// them (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with any extension), at most 255
// bytes, no dot or space at the end. Windows: UTF-8, no device Windows opens in every
// directory (services/file/windows_names.h), at most 255 UTF-16 units, no dot or space at the
// end. DOS: ASCII letters, digits and $ & # @ ! % ' ( ) - { } ~ _ ^ ` alone, 1 to 8 of them
// with an extension of at most 3 after one dot, and no device.
std::optional<std::string> OutputNameRefusal(std::string_view name, NameRules rules);

// Why the program of `rules`' system, started on a name a frame carries (no separator: the
// frame holds none), would not write its file under it, by that program's own rules alone and
// with the error number it ends with; nothing when it writes the file (exit 0). Narrower than
// OutputNameRefusal for Linux: a device of Windows, or a dot or a space at the end, the Linux
// program writes as it is, and only the packer keeps such names off a program it packs.
std::optional<std::string> CarriedNameRefusal(std::string_view name, NameRules rules);

}  // namespace tepimola::tools
