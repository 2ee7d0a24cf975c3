#pragma once

// A Windows handle's status in the packer's own terms (pack/file_status.h).

#include <optional>

#include "pack/file_status.h"
#include "pack/windows/packer_calls.h"

namespace tepimola::tools {

// Nothing when the system refuses to say; LastError then says why.
std::optional<FileStatus> StatusOfHandle(PackerCalls& calls, HANDLE file);

}  // namespace tepimola::tools
