#pragma once

#include <string_view>

namespace tepimola::tools {

// The extractor without a payload, as the build linked it, that every packed program starts
// with.
std::string_view EmbeddedStub();

}  // namespace tepimola::tools
