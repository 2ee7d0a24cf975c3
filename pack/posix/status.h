#pragma once

// A POSIX status in the packer's own terms (pack/file_status.h).

#include <sys/stat.h>

#include "pack/file_status.h"

namespace tepimola::tools {

FileStatus FromPosix(const struct stat& status);

}  // namespace tepimola::tools
