/*
 * Checks and resolves file names purely as text, without asking the system anything. A name goes
 * through CheckFileName first, then ResolveFileName makes it absolute, and OpenableName can
 * shorten the result for the open. Checking and resolving split the name through the same helper,
 * so both see the same components.
 */
#include "services/file/file_name.h"

#include <vector>

#include "services/failure/code_sites.h"
#include "services/failure/error_numbers.h"
#include "services/failure/failure.h"

namespace tepimola::services {

namespace {

bool IsForbidden(char c) {
  // Without the cast, bytes from 128 up would be negative where char is signed and count as
  // control characters.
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

// The program's names take either separator; the directory the system reports only '/', since
// one of its directories may have a backslash in its name.
std::vector<std::string_view> Components(std::string_view path, bool systemName = false) {
  // The parts are views into `path`, whose characters must outlive them.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Runs one step past the end so that the last component is closed like the others; "a//b/" gives
  // "a" and "b", never an empty part.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || (!systemName && path[i] == '\\')) {
      if (i > start) {
        parts.push_back(path.substr(start, i - start));
      }
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

std::string OpenableName(std::string_view directory, const std::string& resolved) {
  std::string within(directory);
  // The closing slash keeps "/home/ab/x" from counting as inside "/home/a".
  if (within.empty() || within.back() != '/') {
    within += '/';
  }
  if (resolved.size() > within.size() && resolved.starts_with(within)) {
    return resolved.substr(within.size());
  }
  return resolved;
}

bool IsAbsoluteFileName(std::string_view name) {
  return !name.empty() && (name[0] == '/' || name[0] == '\\');
}

void CheckFileName(std::string_view name) {
  if (name.empty()) {
    Fail(kBadFileNameOrNumber, sites::kOpenName);
  }
  for (const char c : name) {
    if (IsForbidden(c)) {
      Fail(kBadFileName, sites::kOpenName);
    }
  }
  for (const std::string_view part : Components(name)) {
    if (part.front() == '.' && part != "." && part != "..") {
      Fail(kBadFileName, sites::kOpenName);
    }
  }
}

std::string ResolveFileName(std::string_view directory, std::string_view name) {
  std::vector<std::string_view> resolved;
  if (!IsAbsoluteFileName(name)) {
    resolved = Components(directory, true);
  }
  for (const std::string_view part : Components(name)) {
    if (part == ".") {
      continue;
    }
    if (part == "..") {
      // From "/home", the name "../../x" takes away "home" and fails at the second "..".
      if (resolved.empty()) {
        Fail(kBadFileName, sites::kOpenName);
      }
      resolved.pop_back();
      continue;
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
