#include "pack/output_program.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "pack/pack_request.h"

namespace tepimola::tools {

namespace {

// The temporary file's name for the signal handler, which may only unlink it.
char pendingName[4096 + 64] = {};

void RemovePendingAndDie(int signal) {
  if (pendingName[0] != '\0') {
    (void)::unlink(pendingName);
  }
  (void)::signal(signal, SIG_DFL);
  (void)::raise(signal);
}

void WatchSignals(bool watch) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    (void)::signal(signal, watch ? RemovePendingAndDie : SIG_DFL);
  }
}

[[noreturn]] void FailWith(const std::string& name, std::string_view what, int error) {
  throw PackFailure{name + ": " + std::string(what) + ": " + std::strerror(error)};
}

// OUTPUT's directory as a prefix, "" for the current one.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

OutputProgram::OutputProgram(std::string output) : output_(std::move(output)) {
  const std::string prefix = DirectoryOf(output_) + ".tepimola-pack-";
  if (prefix.size() + 16 >= sizeof pendingName) {
    FailWith(output_, "cannot create", ENAMETOOLONG);
  }
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; fd_ < 0; ++attempt) {
    char suffix[17];
    (void)std::snprintf(suffix, sizeof suffix, "%016llx",
                        static_cast<unsigned long long>(random()));
    temporary_ = prefix + suffix;
    // The mode is the umask's to lower, as for any file the user creates.
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0777);
    if (fd_ < 0 && (errno != EEXIST || attempt == 100)) {
      FailWith(output_, "cannot create a file beside it", errno);
    }
  }
  std::memcpy(pendingName, temporary_.c_str(), temporary_.size() + 1);
  WatchSignals(true);
}

OutputProgram::~OutputProgram() {
  if (fd_ >= 0) {
    (void)::close(fd_);
  }
  if (!temporary_.empty()) {
    (void)::unlink(temporary_.c_str());
  }
  WatchSignals(false);
  pendingName[0] = '\0';
}

void OutputProgram::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t stored = ::write(fd_, bytes.data(), bytes.size());
    if (stored < 0 && errno == EINTR) {
      continue;
    }
    if (stored <= 0) {
      FailWith(output_, "cannot write", stored == 0 ? ENOSPC : errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(stored));
  }
}

void OutputProgram::Commit() {
  const int fd = fd_;
  fd_ = -1;
  // Some file systems report a full disk only here.
  if (::close(fd) != 0) {
    FailWith(output_, "cannot write", errno);
  }
  if (::rename(temporary_.c_str(), output_.c_str()) != 0) {
    FailWith(output_, "cannot replace", errno);
  }
  temporary_.clear();
}

}  // namespace tepimola::tools
