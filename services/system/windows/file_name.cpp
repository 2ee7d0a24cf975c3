#include "services/system/windows/file_name.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "services/failure/code_sites.h"
#include "services/failure/error_numbers.h"
#include "services/failure/failure.h"
#include "services/file/file_name.h"
#include "services/file/windows_names.h"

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
  const std::vector<std::string> parts = Components(name);
  // A device opens in every directory, and opening one (a serial port, the console's input)
  // does something before its kind can be asked: such a name is refused before any open.
  if (!parts.empty() && !WindowsDevice(parts.back()).empty()) {
    Fail(kBadFileName, sites::kOpenName);
  }
  for (const std::string& part : parts) {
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
  const std::optional<std::size_t> units = Utf16Units(path);
  if (!units || *units > longest) {
    Fail(kBadFileName, sites::kOpenName);
  }
  return path;
}

}  // namespace tepimola::services
