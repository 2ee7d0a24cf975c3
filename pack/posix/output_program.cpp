#include "pack/output_program.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>

#include "pack/pack_request.h"
#include "pack/posix/packer_calls.h"
#include "pack/shown_name.h"

namespace tepimola::tools {

namespace {

constexpr std::string_view kTemporaryPrefix = ".tepimola-pack-";
constexpr int kNameAttempts = 100;
// A file is written in pieces of this many bytes, each from one of its boundaries.
constexpr std::size_t kWrittenTogether = std::size_t{2} << 20;

// The named temporary file for the signal handler, which may only remove it: its directory's
// descriptor (-1: none) and its name there. Both are changed only while the signals are held.
volatile std::sig_atomic_t pendingDirectory = -1;
char pendingName[64] = {};

void RemovePendingAndDie(int signal) {
  if (pendingDirectory >= 0) {
    (void)::unlinkat(pendingDirectory, pendingName, 0);
  }
  (void)::signal(signal, SIG_DFL);
  (void)::raise(signal);
}

constexpr int kWatched[] = {SIGINT, SIGTERM, SIGHUP};

// A signal ignored when the packer started (nohup, a background job of a shell without job
// control) stays ignored.
bool ignoredAtStart[std::size(kWatched)] = {};

void WatchSignals(bool watch) {
  for (std::size_t i = 0; i < std::size(kWatched); ++i) {
    if (watch) {
      struct sigaction before {};
      (void)::sigaction(kWatched[i], nullptr, &before);
      ignoredAtStart[i] = before.sa_handler == SIG_IGN;
    }
    if (!ignoredAtStart[i]) {
      (void)::signal(kWatched[i], watch ? RemovePendingAndDie : SIG_DFL);
    }
  }
}

// The watched signals wait while it lives, so a temporary name is made and recorded, or
// renamed and forgotten, with no signal in between.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    (void)sigemptyset(&held);
    for (const int signal : kWatched) {
      (void)sigaddset(&held, signal);
    }
    (void)::pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() { (void)::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_{};
};

void RecordPending(int directory, const std::string& name) {
  std::memcpy(pendingName, name.c_str(), name.size() + 1);
  pendingDirectory = directory;
}

std::string TemporaryName() {
  static std::mt19937_64 random(
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<std::uint64_t>(::getpid()) << 32));
  char suffix[17];
  (void)std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  static_assert(kTemporaryPrefix.size() + 16 < sizeof pendingName);
  return std::string(kTemporaryPrefix) + suffix;
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether an unnamed file can be given a name later: through /proc, which needs no privilege.
bool CanBeNamed(PackerCalls& calls, int fd) {
  char target[16];
  return calls.ReadLink(ProcPath(fd).c_str(), target, sizeof target) > 0;
}

// The file system (or the kernel) has no unnamed files.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

}  // namespace

// The POSIX half: an unnamed file (O_TMPFILE) in OUTPUT's directory that gets OUTPUT's name
// only when complete and on the disk, with its mode (a program's 0777, an extracted file's
// 0666) less the umask; nothing is left behind by a refusal or by any signal, SIGKILL
// included. Where the file system has no unnamed files, a named temporary file beside OUTPUT
// takes its place, removed on a refusal and on SIGINT, SIGTERM or SIGHUP.
class OutputProgram::Half {
 public:
  Half(std::string output, PackerCalls& calls, mode_t mode);
  Half(const Half&) = delete;
  Half& operator=(const Half&) = delete;
  ~Half();

  // Bytes to a file are gathered and written in pieces that end at its 2 MiB boundaries: the
  // system's cache then holds the program in pages of 2 MiB, which its run maps and reads at
  // far less cost than small ones.
  void Write(std::string_view bytes);
  void WriteAt(std::uint64_t at, std::string_view bytes);
  void Commit();

 private:
  [[noreturn]] void Fail(std::string_view what, int error) const;
  void WriteAll(std::string_view bytes);
  // The gathered bytes written.
  void Flush();
  void CreateNamed();
  // Gives the complete file a name in the directory: OUTPUT's own, or a temporary one.
  bool Link(const std::string& name);
  // Renames the temporary file, if there is one, to OUTPUT; the signals are held.
  void Rename();
  void Release();

  std::string output_;
  PackerCalls& calls_;
  mode_t mode_;
  std::string base_;  // OUTPUT's last component
  int directory_ = -1;
  int fd_ = -1;
  bool toStandardOutput_ = false;
  bool unnamed_ = false;
  std::string temporary_;  // the named temporary file, in the directory
  std::string gathered_;   // bytes not yet written, from a 2 MiB boundary of the file on
};

OutputProgram::Half::Half(std::string output, PackerCalls& calls, mode_t mode)
    : output_(std::move(output)), calls_(calls), mode_(mode) {
  if (output_ == "-") {
    toStandardOutput_ = true;
    fd_ = STDOUT_FILENO;
    return;
  }
  const std::size_t slash = output_.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : output_.substr(0, slash);
  base_ = slash == std::string::npos ? output_ : output_.substr(slash + 1);
  if (base_.empty()) {
    Fail("cannot replace", EISDIR);
  }
  // Everything below happens in this directory, whatever is renamed on the way to it.
  directory_ = calls_.Open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (directory_ < 0) {
    Fail("cannot create a file beside it", errno);
  }
  WatchSignals(true);
  try {
    // The mode is the umask's to lower, as for any file the user creates.
    fd_ = calls_.OpenAt(directory_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode_);
    if (fd_ >= 0 && CanBeNamed(calls_, fd_)) {
      unnamed_ = true;
      return;
    }
    if (fd_ >= 0) {
      (void)calls_.Close(fd_);
      fd_ = -1;
    } else if (!NoUnnamedFiles(errno)) {
      Fail("cannot create a file beside it", errno);
    }
    CreateNamed();
  } catch (...) {
    Release();
    throw;
  }
}

void OutputProgram::Half::CreateNamed() {
  const SignalsHeld held;
  for (int attempt = 0; fd_ < 0; ++attempt) {
    const std::string name = TemporaryName();
    fd_ = calls_.OpenAt(directory_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_);
    if (fd_ < 0 && (errno != EEXIST || attempt == kNameAttempts)) {
      Fail("cannot create a file beside it", errno);
    }
    if (fd_ >= 0) {
      temporary_ = name;
      RecordPending(directory_, temporary_);
    }
  }
}

OutputProgram::Half::~Half() { Release(); }

void OutputProgram::Half::Release() {
  if (toStandardOutput_) {
    return;
  }
  if (fd_ >= 0) {
    (void)calls_.Close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    const SignalsHeld held;
    (void)calls_.UnlinkAt(directory_, temporary_.c_str(), 0);
    temporary_.clear();
    pendingDirectory = -1;
  }
  if (directory_ >= 0) {
    WatchSignals(false);
    (void)calls_.Close(directory_);
    directory_ = -1;
  }
}

void OutputProgram::Half::Fail(std::string_view what, int error) const {
  throw PackFailure{Shown(output_) + ": " + std::string(what) + ": " + std::strerror(error)};
}

void OutputProgram::Half::Write(std::string_view bytes) {
  if (toStandardOutput_) {
    WriteAll(bytes);
    return;
  }
  while (!bytes.empty()) {
    // What is written is always whole pieces from a boundary: whole ones go out at once.
    if (gathered_.empty() && bytes.size() >= kWrittenTogether) {
      const std::size_t whole = bytes.size() / kWrittenTogether * kWrittenTogether;
      WriteAll(bytes.substr(0, whole));
      bytes.remove_prefix(whole);
      continue;
    }
    const std::size_t taken = std::min(bytes.size(), kWrittenTogether - gathered_.size());
    gathered_.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    if (gathered_.size() == kWrittenTogether) {
      Flush();
    }
  }
}

void OutputProgram::Half::Flush() {
  WriteAll(gathered_);
  gathered_.clear();
}

void OutputProgram::Half::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t stored = calls_.Write(fd_, bytes.data(), bytes.size());
    if (stored < 0 && errno == EINTR) {
      continue;
    }
    // Standard output may be a pipe another process set non-blocking: its reader is waited for.
    if (stored < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable{fd_, POLLOUT, 0};
      (void)calls_.Poll(&writable, 1, -1);
      continue;
    }
    if (stored <= 0) {
      Fail("cannot write", stored == 0 ? ENOSPC : errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(stored));
  }
}

void OutputProgram::Half::WriteAt(std::uint64_t at, std::string_view bytes) {
  if (toStandardOutput_) {
    return;
  }
  Flush();
  while (!bytes.empty()) {
    const ssize_t stored = calls_.WriteAt(fd_, bytes.data(), bytes.size(), static_cast<off_t>(at));
    if (stored < 0 && errno == EINTR) {
      continue;
    }
    if (stored <= 0) {
      Fail("cannot write", stored == 0 ? ENOSPC : errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(stored));
    at += static_cast<std::uint64_t>(stored);
  }
}

void OutputProgram::Half::Rename() {
  if (temporary_.empty()) {
    return;
  }
  if (calls_.RenameAt(directory_, temporary_.c_str(), directory_, base_.c_str()) != 0) {
    Fail("cannot replace", errno);
  }
  temporary_.clear();
  pendingDirectory = -1;
}

bool OutputProgram::Half::Link(const std::string& name) {
  if (calls_.LinkAt(AT_FDCWD, ProcPath(fd_).c_str(), directory_, name.c_str(), AT_SYMLINK_FOLLOW) ==
      0) {
    return true;
  }
  if (errno != EEXIST) {
    Fail("cannot replace", errno);
  }
  return false;
}

void OutputProgram::Half::Commit() {
  if (toStandardOutput_) {
    return;
  }
  Flush();
  // On the disk before it has a name: a power loss leaves the older OUTPUT or the new one.
  // Some file systems report a full disk only here.
  if (calls_.Sync(fd_) != 0) {
    Fail("cannot write", errno);
  }
  if (unnamed_) {
    // A new OUTPUT takes its name at once; an existing one is replaced through a name of the
    // file's own, for the moment of the rename alone.
    const SignalsHeld held;
    if (!Link(base_)) {
      for (int attempt = 0; temporary_.empty(); ++attempt) {
        const std::string name = TemporaryName();
        if (Link(name)) {
          temporary_ = name;
          RecordPending(directory_, temporary_);
        } else if (attempt == kNameAttempts) {
          Fail("cannot replace", EEXIST);
        }
      }
    }
    (void)calls_.Close(fd_);
    fd_ = -1;
    Rename();
  } else {
    const int fd = fd_;
    fd_ = -1;
    if (calls_.Close(fd) != 0) {
      Fail("cannot write", errno);
    }
    const SignalsHeld held;
    Rename();
  }
  // The new name on the disk too. A file system that cannot sync a directory says EINVAL.
  if (calls_.Sync(directory_) != 0 && errno != EINVAL) {
    Fail("replaced, but cannot put its directory on the disk", errno);
  }
}

OutputProgram::OutputProgram(std::string output, PackerCalls& calls, OutputKind kind)
    : half_(std::make_unique<Half>(std::move(output), calls,
                                   kind == OutputKind::kProgram ? 0777 : 0666)) {}

OutputProgram::~OutputProgram() = default;

void OutputProgram::Write(std::string_view bytes) { half_->Write(bytes); }

void OutputProgram::WriteAt(std::uint64_t at, std::string_view bytes) { half_->WriteAt(at, bytes); }

void OutputProgram::Commit() { half_->Commit(); }

}  // namespace tepimola::tools
