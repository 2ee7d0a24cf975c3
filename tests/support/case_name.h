#pragma once

#include <cctype>
#include <string>

namespace tepimola::testing {

// A table row's description as a test name: letters and digits kept, the rest '_'.
inline std::string CaseName(const char* what) {
  std::string name;
  for (const char* c = what; *c != '\0'; ++c) {
    name += std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
  }
  return name;
}

}  // namespace tepimola::testing
