#pragma once

// Names between the packer (UTF-8, as the command line was converted) and the Win32 calls
// (UTF-16), and the form of a path that every call takes whatever its length.

#include <optional>
#include <string>
#include <string_view>

#include "pack/windows/packer_calls.h"

namespace tepimola::tools {

std::wstring Utf16(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);

// `path` made absolute against the current directory, with its drive or its server and
// share, by the system's own rules (GetFullPathNameW: both separators, "." and ".."), then
// given the prefix that lifts the limit of MAX_PATH (\\?\, or \\?\UNC\ for a server's share).
// A path with a prefix already, and a device's (\\.\, as NUL and CON become), stay as they
// are. Nothing when the system cannot make it absolute; LastError then says why.
std::optional<std::wstring> SystemPath(PackerCalls& calls, const std::string& path);

// Whether the last component of `path` names a device of Windows (CON, NUL, COM1, ...), or the
// path is in the device namespace (\\.\): such a name is never opened for its status, since
// opening a port or the console's input does something.
bool NamesDevice(const std::string& path);

}  // namespace tepimola::tools
