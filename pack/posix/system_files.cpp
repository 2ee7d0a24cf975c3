#include "pack/system_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pack/posix/packer_calls.h"
#include "pack/posix/status.h"

namespace tepimola::tools {

namespace {

NameStatus Answer(int result, const struct stat& status) {
  NameStatus answer;
  if (result == 0) {
    answer.status = FromPosix(status);
  } else if (errno == ENOENT) {
    answer.missing = true;
  } else {
    answer.why = std::strerror(errno);
  }
  return answer;
}

}  // namespace

NameStatus StatusOfName(PackerCalls& calls, const std::string& path) {
  struct stat status = {};
  const int result = calls.LinkStatus(path.c_str(), &status);
  return Answer(result, status);
}

NameStatus StatusFollowed(PackerCalls& calls, const std::string& path) {
  struct stat status = {};
  const int result = calls.Status(path.c_str(), &status);
  return Answer(result, status);
}

StandardOutputState StateOfStandardOutput(PackerCalls& calls) {
  struct stat status = {};
  if (calls.FileStatus(STDOUT_FILENO, &status) != 0 && errno == EBADF) {
    return StandardOutputState::kClosed;
  }
  if (calls.IsTerminal(STDOUT_FILENO) == 1) {
    return StandardOutputState::kTerminal;
  }
  return StandardOutputState::kUsable;
}

std::optional<FileIdentity> StandardOutputIdentity(PackerCalls& calls) {
  struct stat status = {};
  if (calls.FileStatus(STDOUT_FILENO, &status) != 0) {
    return std::nullopt;
  }
  return FromPosix(status).identity;
}

std::string LastComponent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string InDirectory(const std::string& directory, std::string_view name) {
  return directory + (directory.ends_with('/') ? "" : "/") + std::string(name);
}

}  // namespace tepimola::tools
