#pragma once

// One run of the packer on its command line, as main makes it: the help, the version or a
// pack, every call on a file through `calls`. A refusal is one line on `errors` and status 1,
// a wrong command line the usage and status 2; a pack prints nothing and gives 0.

#include <cstdio>

#include "pack/packer_calls.h"

namespace tepimola::tools {

int RunPacker(int argc, char** argv, PackerCalls& calls, std::FILE* errors);

}  // namespace tepimola::tools
