#pragma once

#include <string>
#include <string_view>

namespace tepimola::services {

// The checks of the name the program gives, before the current directory is read: error 52 for
// an empty name, 64 for a character the names may not hold (below 32, the wildcards, the double
// quote, + , : ; < = > [ ] |) or a component starting with a dot that is neither "." nor "..".
// Both '/' and '\' separate components.
void CheckFileName(std::string_view name);

// Resolves a checked name against `directory` (absolute, as the system reports it; its
// components are taken as they are, so a directory "c++" or ".cache" is fine). "." and ".."
// are resolved as text; a ".." above the root raises error 64. No case folding: the file
// system tells upper from lower case. REQUIRES: CheckFileName(name) passed.
std::string ResolveFileName(std::string_view directory, std::string_view name);

// True when the name starts at the root rather than at the current directory.
bool IsAbsoluteFileName(std::string_view name);

// The resolved name as the system should open it: relative to `directory` (what
// ResolveFileName resolved against) when it lies within it, so that only that directory needs
// to be searchable and no directory on its way can be swapped; else as it stands.
std::string OpenableName(std::string_view directory, const std::string& resolved);

}  // namespace tepimola::services
