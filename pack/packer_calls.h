#pragma once

// The packer's seam to its system: every call it makes on a file, so that a test can fail any
// of them with the real packer above. Each system declares the class in its own folder with
// its own calls (pack/posix/packer_calls.h, pack/windows/packer_calls.h), and the build takes
// one; the shared code only hands it on to the system's half of each operation.

namespace tepimola::tools {

class PackerCalls;

}  // namespace tepimola::tools
