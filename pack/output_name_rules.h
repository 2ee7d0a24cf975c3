#pragma once

// The program's own rules for its output name (services/file/file_name.h), as the build and
// the packer check a name before any program carries it.

#include <optional>
#include <string>
#include <string_view>

namespace tepimola::tools {

// Why the program would refuse `name` as the name it writes, or nothing when it takes it.
// Names are checked as from the root directory, where a ".." may not climb above it, and must
// name a file below the directory the program is started in: not from the root, not a
// directory, no Windows device, no component Windows would change or no file system holds.
std::optional<std::string> OutputNameRefusal(std::string_view name);

// Why a DOS program could not write `name`, which OutputNameRefusal takes, or nothing: every
// component a DOS name, 1 to 8 characters with an extension of at most 3 after one dot, and
// no device of DOS.
std::optional<std::string> DosNameRefusal(std::string_view name);

}  // namespace tepimola::tools
