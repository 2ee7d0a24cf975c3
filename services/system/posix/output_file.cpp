// The output file's system half on POSIX systems: open(2) and its kin, error_mapping.h for
// what each errno means.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "services/failure/error_numbers.h"
#include "services/file/file_name.h"
#include "services/file/output_file.h"
#include "services/system/posix/error_mapping.h"
#include "services/system/posix/interrupted.h"
#include "services/system/posix/standard_streams.h"
#include "services/system/posix/system_calls.h"
#include "services/system/posix/write_all.h"

namespace tepimola::services {

namespace {

// A name that is not a plain file (a link, a directory, a FIFO, a device) is never written:
// no link followed, no blocking on a FIFO without a reader.
constexpr int kOpenFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
// O_EXCL: whatever appears at the name meanwhile is never taken over by the create.
constexpr int kCreateFlags = kOpenFlags | O_CREAT | O_EXCL;
constexpr mode_t kCreateMode = 0666;  // less the umask, as for any new file
// A create that loses the race to another process goes on as the open of the file that
// process made; this bounds the rounds should the name keep appearing and vanishing.
constexpr int kCreateRaces = 8;

// Beyond this the directory's name is longer than any system would hand out.
constexpr std::size_t kLongestDirectory = std::size_t{1} << 20;

[[noreturn]] void FailWith(FileStep step, int error, CodeSite site) {
  Fail(ErrorNumberFor(step, error), site);
}

// A file system without locks (some network and user-space ones) still takes the file: the run
// is then as unguarded against a second one as before locks were taken.
bool LocksUnavailable(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

std::string CurrentDirectory(SystemCalls& system) {
  std::string directory(PATH_MAX, '\0');
  while (system.CurrentDirectory(directory.data(), directory.size()) == nullptr) {
    if (errno != ERANGE) {
      FailWith(FileStep::kCurrentDirectory, errno, sites::kOpenCurrentDirectory);
    }
    if (directory.size() >= kLongestDirectory) {
      Fail(kBadFileName, sites::kOpenCurrentDirectory);
    }
    directory.resize(directory.size() * 2);
  }
  directory.resize(directory.find('\0'));
  // A directory not reachable from the root (removed, or outside a changed root) has no name
  // to resolve against; some systems give it as "(unreachable)/..." instead of failing.
  if (directory.empty() || directory.front() != '/') {
    Fail(ErrorNumberFor(FileStep::kCurrentDirectory, ENOENT), sites::kOpenCurrentDirectory);
  }
  return directory;
}

// The directory a name opened relative to the current one lies in, as a path that follows a
// link at it ("sub/." for "sub/x").
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1) + ".";
}

// Another user's file in a sticky directory that others may write to: whoever planted it there
// may have meant the run to cut it (a link's target, a file another program reads). The kernel
// refuses such a file to an open that creates (fs.protected_regular) only when asked to, and an
// open of an existing file never asks; the run refuses it always, as the kernel does at its
// strictest: unless the file is the user's own or the directory owner's.
bool PlantedInStickyDirectory(SystemCalls& system, const struct stat& file,
                              const std::string& path) {
  if (file.st_uid == system.EffectiveUser()) {
    return false;
  }
  struct stat directory {};
  if (RetryInterrupted([&] { return system.LinkStatus(DirectoryOf(path).c_str(), &directory); }) !=
      0) {
    // No status of the directory: judged as the strictest case, so another's file is refused.
    return true;
  }
  return (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & (S_IWOTH | S_IWGRP)) != 0 &&
         file.st_uid != directory.st_uid;
}

// Checks what `handle` opened and locks it; on a refusal closes it and raises the number: a
// name that is not a plain file, or has another name too, or another user's file planted in a
// sticky directory, is the access error; the file that standard output goes to is already
// open; a file another run holds is not permitted. `created`: this run's create made it.
void TakeOver(SystemCalls& system, int handle, bool created, const std::string& path) {
  const auto fail = [&system, handle](int errorNumber, CodeSite site) {
    (void)system.Close(handle);
    Fail(errorNumber, site);
  };
  struct stat status {};
  if (RetryInterrupted([&] { return system.FileStatus(handle, &status); }) != 0) {
    fail(ErrorNumberFor(FileStep::kFileStatus, errno), sites::kOpenFileStatus);
  }
  if (!S_ISREG(status.st_mode)) {
    fail(kAccessError, sites::kOpenNotRegular);
  }
  // A second name for the same file (a hard link planted in a shared directory) would have the
  // run overwrite a file elsewhere: refused like a symbolic link.
  if (status.st_nlink > 1) {
    fail(kAccessError, sites::kOpenLinked);
  }
  if (!created && PlantedInStickyDirectory(system, status, path)) {
    fail(kAccessError, sites::kOpenSticky);
  }
  // The console's bytes would land among the file's: the file would never be exact.
  struct stat console {};
  if (RetryInterrupted([&] { return system.FileStatus(STDOUT_FILENO, &console); }) == 0 &&
      console.st_dev == status.st_dev && console.st_ino == status.st_ino) {
    fail(kFileAlreadyOpen, sites::kOpenStandardOutput);
  }
  // Held until the close: a second run at once finds the file locked and leaves it alone.
  if (RetryInterrupted([&] { return system.Lock(handle, LOCK_EX | LOCK_NB); }) != 0 &&
      !LocksUnavailable(errno)) {
    fail(ErrorNumberFor(FileStep::kLock, errno), sites::kOpenLocked);
  }
}

// A failed open at `step`: a name that is not a plain file is the access error, whatever the
// open said (a FIFO without a reader says ENXIO).
[[noreturn]] void FailOpen(SystemCalls& system, FileStep step, int error, const std::string& path,
                           CodeSite site) {
  struct stat status {};
  if (error != ENOENT && system.LinkStatus(path.c_str(), &status) == 0 &&
      !S_ISREG(status.st_mode)) {
    Fail(kAccessError, sites::kOpenNotRegular);
  }
  FailWith(step, error, site);
}

}  // namespace

std::string OutputFile::ResolveName(std::string_view name, std::string& openable) {
  CheckFileName(name);
  const std::string directory =
      IsAbsoluteFileName(name) ? std::string("/") : CurrentDirectory(system_);
  std::string resolvedName = ResolveFileName(directory, name);
  // The system's own limit on a path stands for the names' length limit, even where the open
  // relative to the current directory could still reach the file.
  if (resolvedName.size() >= PATH_MAX) {
    Fail(kBadFileName, sites::kOpenName);
  }
  openable = IsAbsoluteFileName(name) ? resolvedName : OpenableName(directory, resolvedName);
  return resolvedName;
}

// Files are told apart by their resolved names; a second name for a file (a hard link) is
// refused at the open.
std::string OutputFile::OpenedFileKey(int /*handle*/, std::string resolvedName) {
  return resolvedName;
}

int OutputFile::OpenHandle(const std::string& path, bool& cutPending) {
  const auto open = [this, &path](int flags, mode_t mode) {
    return RetryInterrupted([&] { return system_.Open(path.c_str(), flags, mode); });
  };
  for (int round = 0;; ++round) {
    int handle = open(kOpenFlags, 0);
    if (handle < 0 && errno != ENOENT) {
      FailOpen(system_, FileStep::kOpen, errno, path, sites::kOpenExisting);
    }
    const bool created = handle < 0;
    if (handle < 0) {
      // Written on the descriptor the create gives: whatever the umask makes of the mode, a
      // file this run created is this run's to write.
      handle = open(kCreateFlags, kCreateMode);
      if (handle < 0 && (errno != EEXIST || round == kCreateRaces)) {
        FailOpen(system_, FileStep::kCreate, errno, path, sites::kOpenCreate);
      }
    }
    if (handle >= 0) {
      // Never on a closed standard stream's descriptor, where the console's bytes would go.
      handle = AboveStandardStreams(system_, handle);
      if (handle < 0) {
        FailWith(FileStep::kOpen, errno, created ? sites::kOpenCreate : sites::kOpenExisting);
      }
      TakeOver(system_, handle, created, path);
      cutPending = !created;
      return handle;
    }
  }
}

int OutputFile::CutHandle(int handle, const std::string& /*openable*/) {
  if (RetryInterrupted([&] { return system_.Truncate(handle, 0); }) != 0) {
    return ErrorNumberFor(FileStep::kWrite, errno);
  }
  return 0;
}

int OutputFile::WriteHandle(int handle, const unsigned char* bytes, std::size_t count) {
  // A short write is followed by another for the rest; the call that finally refuses (or
  // stores nothing) decides the error.
  if (WriteAll(system_, handle, bytes, count) != count) {
    return ErrorNumberFor(FileStep::kWrite, errno);
  }
  return 0;
}

int OutputFile::SeekHandleToEnd(int handle) {
  return system_.Seek(handle, 0, SEEK_END) < 0 ? ErrorNumberFor(FileStep::kSeek, errno) : 0;
}

int OutputFile::CloseSystemHandle(int handle) {
  // After EINTR the descriptor is already gone on Linux: retrying could close another file.
  if (system_.Close(handle) != 0 && errno != EINTR) {
    return ErrorNumberFor(FileStep::kClose, errno);
  }
  return 0;
}

// Measured on the descriptor before it is closed, while this run still holds the file's lock:
// after the close another run may already be cutting it.
int OutputFile::CloseMeasuringLength(int handle, const std::string& /*openable*/,
                                     std::int64_t& length) {
  struct stat status = {};
  if (RetryInterrupted([&] { return system_.FileStatus(handle, &status); }) == 0) {
    length = status.st_size;
  }
  return CloseSystemHandle(handle);
}

}  // namespace tepimola::services
