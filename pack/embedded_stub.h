#pragma once

#include <string_view>

namespace tepimola::tools {

// The extractor without a payload, as the build linked it, that every packed program starts
// with.
std::string_view EmbeddedStub();

// The same for Windows (embedded_windows_stub.cpp), or empty when this packer was built
// without it (no_windows_stub.cpp).
std::string_view EmbeddedWindowsStub();

}  // namespace tepimola::tools
