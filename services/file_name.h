#pragma once

#include <string>
#include <string_view>

namespace tepimola::services {

// Resolves the name the program gives against `directory` (absolute, as the system reports it;
// its components are taken as they are). Returns the absolute name, or raises error 52 for an
// empty name and 64 for an invalid one. Both '/' and '\' separate components.
std::string ResolveFileName(std::string_view directory, std::string_view name);

// True when the name starts at the root rather than at the current directory.
bool IsAbsoluteFileName(std::string_view name);

}  // namespace tepimola::services
