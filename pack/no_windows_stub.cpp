#include "pack/embedded_stub.h"

namespace tepimola::tools {

// This packer was built without the Windows program.
std::string_view EmbeddedWindowsStub() { return {}; }

}  // namespace tepimola::tools
