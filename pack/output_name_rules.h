#pragma once

// The program's own rules for its output name (services/file/file_name.h), as the build and
// the packer check a name before any program carries it.

#include <optional>
#include <string>
#include <string_view>

namespace tepimola::tools {

// Why the program would refuse `name` as the name it writes, naming the one rule it breaks, or
// nothing when it takes it. The name is a file name alone: the program writes it into the
// directory it is started in, so no separator, no directory, no Windows device, nothing Windows
// would change and nothing longer than a file system holds in one name.
std::optional<std::string> OutputNameRefusal(std::string_view name);

}  // namespace tepimola::tools
