#pragma once

// What the packer asks of its system beside the files it reads and writes: the status of a
// name, standard output, and the parts of a path by the system's own rules. Each system's half
// is in its folder (pack/posix/system_files.cpp, pack/windows/system_files.cpp).

#include <optional>
#include <string>
#include <string_view>

#include "pack/file_status.h"
#include "pack/packer_calls.h"

namespace tepimola::tools {

// Of the name itself: a link at it is not followed.
NameStatus StatusOfName(PackerCalls& calls, const std::string& path);
// Of the file a link at the name leads to.
NameStatus StatusFollowed(PackerCalls& calls, const std::string& path);

enum class StandardOutputState { kUsable, kClosed, kTerminal };
StandardOutputState StateOfStandardOutput(PackerCalls& calls);
// Which file standard output is, when the system can tell.
std::optional<FileIdentity> StandardOutputIdentity(PackerCalls& calls);

// The last component of a path: FILE's name as the packed program carries it, OUTPUT's own.
std::string LastComponent(const std::string& path);
// `name` in `directory`.
std::string InDirectory(const std::string& directory, std::string_view name);

}  // namespace tepimola::tools
