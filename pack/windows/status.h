#pragma once

// A Windows handle's status in the packer's own terms (pack/file_status.h).

#include <bit>
#include <cstdint>
#include <optional>

#include "pack/file_status.h"
#include "pack/windows/packer_calls.h"

namespace tepimola::tools {

// A handle as the packer's shared classes keep it, in the integer a POSIX descriptor takes, and
// back.
inline std::intptr_t Kept(HANDLE handle) { return std::bit_cast<std::intptr_t>(handle); }
inline HANDLE AsHandle(std::intptr_t kept) { return std::bit_cast<HANDLE>(kept); }

// Nothing when the system refuses to say; LastError then says why.
std::optional<FileStatus> StatusOfHandle(PackerCalls& calls, HANDLE file);

}  // namespace tepimola::tools
