#pragma once

// The resources the packer gives a Windows program: its version information from the
// publisher's identity (windows_identity.h) and the pack, its icon, and the stub's other
// resources (its manifest) as they are.

#include <string>
#include <string_view>
#include <vector>

#include "pack/icon_file.h"
#include "pack/windows_identity.h"

namespace tepimola::tools {

struct ProgramNames {
  std::string carried;  // the name the program writes: the product and description by default
  std::string output;   // OUTPUT's own name, its original and internal name; empty for "-"
};

// The stub with these resources in place of its version information and icon.
std::string IdentifiedStub(std::string_view stub, const WindowsIdentity& identity,
                           const std::vector<IconImage>& icon, const ProgramNames& names);

}  // namespace tepimola::tools
