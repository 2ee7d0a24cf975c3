#pragma once

// What one run of the packer is asked to do, and how it fails.

#include <cstdint>
#include <optional>
#include <string>

namespace tepimola::tools {

struct PackRequest {
  // FILE, or with --text the ready payload text.
  std::string input;
  std::string output;
  // --name; without it the file's own base name, or TEPIMOLA.ZIP for a text.
  std::optional<std::string> name;
  bool readyText = false;
  // With --text: the constants as given.
  std::int32_t expectedLength = 0;
  std::int16_t expectedChecksum = 0;
  // --target: the name of the system OUTPUT runs on (carried_stubs.h); none given: this
  // system's.
  std::optional<std::string> target;
};

// Ends the run with one line on standard error and exit status 1.
struct PackFailure {
  std::string message;
};

}  // namespace tepimola::tools
