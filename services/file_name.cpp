#include "services/file_name.h"

#include <vector>

#include "services/code_sites.h"
#include "services/failure.h"

namespace tepimola::services {

namespace {

constexpr int kBadFileNameOrNumber = 52;
constexpr int kBadFileName = 64;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsForbidden(char c) {
  if (static_cast<unsigned char>(c) < 32) {
    return true;
  }
  for (const char forbidden : std::string_view("*?\"+,:;<=>[]|")) {
    if (c == forbidden) {
      return true;
    }
  }
  return false;
}

std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (i > start) {
        parts.push_back(path.substr(start, i - start));
      }
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

bool IsAbsoluteFileName(std::string_view name) { return !name.empty() && IsSeparator(name[0]); }

std::string ResolveFileName(std::string_view directory, std::string_view name) {
  if (name.empty()) {
    Fail(kBadFileNameOrNumber, sites::kOpenName);
  }
  for (const char c : name) {
    if (IsForbidden(c)) {
      Fail(kBadFileName, sites::kOpenName);
    }
  }
  std::vector<std::string_view> resolved;
  if (!IsAbsoluteFileName(name)) {
    for (const std::string_view part : Components(directory)) {
      resolved.push_back(part);
    }
  }
  for (const std::string_view part : Components(name)) {
    if (part == ".") {
      continue;
    }
    if (part == "..") {
      if (resolved.empty()) {
        Fail(kBadFileName, sites::kOpenName);
      }
      resolved.pop_back();
      continue;
    }
    if (part.front() == '.') {
      Fail(kBadFileName, sites::kOpenName);
    }
    resolved.push_back(part);
  }
  std::string absolute;
  for (const std::string_view part : resolved) {
    absolute += '/';
    absolute += part;
  }
  return absolute.empty() ? std::string("/") : absolute;
}

}  // namespace tepimola::services
