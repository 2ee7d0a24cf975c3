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

}  // namespace

WindowsFileName ResolveWindowsFileName(std::string_view directory, std::string_view name,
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
  WindowsFileName result;
  result.path = root;
  for (const std::string& component : resolved) {
    result.path += '\\';
    result.path += component;
  }
  if (resolved.empty()) {
    result.path += '\\';
  }
  if (result.path.size() > longest) {
    Fail(kBadFileName, sites::kOpenName);
  }
  result.folded = result.path;
  for (char& c : result.folded) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return result;
}

}  // namespace tepimola::services
