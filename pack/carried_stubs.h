#pragma once

// The systems this packer makes programs for: each one's extractor without a payload (its
// stub), carried inside the packer byte for byte. The build generates the table, one entry per
// stub it made (pack/CMakeLists.txt); this system's own comes first and is the default.

#include <span>
#include <string>
#include <string_view>

namespace tepimola::tools {

struct CarriedStub {
  std::string_view target;   // the name --target takes
  std::string_view summary;  // what OUTPUT then is, for --help
  std::string_view program;  // the stub's bytes
};

std::span<const CarriedStub> CarriedStubs();

// The stub for `target`, or nullptr when this packer does not carry it.
const CarriedStub* FindCarriedStub(std::string_view target);

// The names of every carried target, for a message: "linux-x86-64, linux-arm64, windows".
std::string CarriedTargetNames();

}  // namespace tepimola::tools
