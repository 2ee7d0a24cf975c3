#include "services/system/windows/file_name.h"

#include <algorithm>
#include <vector>

#include "services/failure/code_sites.h"
#include "services/failure/error_numbers.h"
#include "services/failure/failure.h"
#include "services/file/file_name.h"

namespace tepimola::services {

namespace {

std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : std::string(path) + '\\') {
    if (c == '\\' || c == '/') {
      if (!part.empty()) {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part += c;
    }
  }
  return parts;
}

// Windows counts a name's length in UTF-16 units: one for each character, two for one beyond
// U+FFFF (a UTF-8 sequence of four bytes). A continuation byte adds nothing.
std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0U) != 0x80U) {
      units += byte >= 0xF0U ? 2 : 1;
    }
  }
  return units;
}

}  // namespace

std::string ResolveWindowsFileName(std::string_view directory, std::string_view name,
                                   std::size_t longest) {
  // A network directory's root is its server and share, a local one's its drive.
  const bool network = directory.starts_with("\\\\");
  const std::size_t rootParts = network ? 2 : 1;
  std::vector<std::string> resolved = Components(directory);
  // Two backslashes before the server, one before the share.
  std::string root = network ? "\\" : "";
  for (std::size_t i = 0; i < rootParts && i < resolved.size(); ++i) {
    root += (network ? "\\" : "") + resolved[i];
  }
  resolved.erase(resolved.begin(),
                 resolved.begin() + static_cast<long>(std::min(rootParts, resolved.size())));
  if (IsAbsoluteFileName(name)) {
    resolved.clear();
  }
  for (const std::string& part : Components(name)) {
    if (part == "..") {
      if (resolved.empty()) {
        Fail(kBadFileName, sites::kOpenName);
      }
      resolved.pop_back();
    } else if (part != ".") {
      resolved.push_back(part);
    }
  }
  std::string path = root;
  for (const std::string& component : resolved) {
    path += '\\';
    path += component;
  }
  if (resolved.empty()) {
    path += '\\';
  }
  if (Utf16Length(path) > longest) {
    Fail(kBadFileName, sites::kOpenName);
  }
  return path;
}

}  // namespace tepimola::services
