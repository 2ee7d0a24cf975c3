#pragma once

// A Windows program's version information (an RT_VERSION resource, VS_VERSIONINFO): the fixed
// part with the two four-part versions, then its strings in one table for English (United
// States) in UTF-16, and the translation that names that table.

#include <string>
#include <utility>
#include <vector>

#include "pack/windows_identity.h"

namespace tepimola::tools {

struct VersionInfo {
  FourPartVersion fileVersion{};
  FourPartVersion productVersion{};
  // Each string's name and value, in this order.
  std::vector<std::pair<std::u16string, std::u16string>> strings;
};

// The resource's bytes.
std::string VersionResource(const VersionInfo& info);

}  // namespace tepimola::tools
