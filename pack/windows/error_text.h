#pragma once

// A Win32 error as the packer's refusals say it: in the words the POSIX packer's lines use
// for the same condition where there is one, so that a refusal reads alike on both systems.

#include <windows.h>

#include <string>

namespace tepimola::tools {

std::string ErrorText(DWORD error);

}  // namespace tepimola::tools
