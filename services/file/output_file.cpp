#include "services/file/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <new>
#include <string>

#include "services/failure/error_numbers.h"
#include "services/file/file_name.h"
#include "services/system/interrupted.h"
#include "services/system/write_all.h"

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

}  // namespace

OutputFile::OutputFile(SystemCalls& system) : system_(system) {}

OutputFile::~OutputFile() {
  for (int number = 1; number <= kHighestFileNumber; ++number) {
    if (IsOpen(number)) {
      Release(number);
    }
  }
}

void OutputFile::Open(int number, std::string_view name, std::int16_t recordLength) {
  if (recordLength <= 0) {
    Fail(kIllegalFunctionCall, sites::kOpenRecordLength);
  }
  if (number < 1 || number > kHighestFileNumber) {
    Fail(kBadFileNameOrNumber, sites::kOpenFileNumber);
  }
  if (IsOpen(number)) {
    Fail(kFileAlreadyOpen, sites::kOpenNumberInUse);
  }
  CheckFileName(name);
  const std::string directory =
      IsAbsoluteFileName(name) ? std::string("/") : CurrentDirectory(system_);
  std::string resolvedName = ResolveFileName(directory, name);
  // The system's own limit on a path stands for the names' length limit, even where the open
  // relative to the current directory could still reach the file.
  if (resolvedName.size() >= PATH_MAX) {
    Fail(kBadFileName, sites::kOpenName);
  }
  for (const auto& other : records_) {
    if (other != nullptr && other->resolvedName == resolvedName) {
      Fail(kFileAlreadyOpen, sites::kOpenSameFile);
    }
  }

  auto record = std::unique_ptr<Record>(new (std::nothrow) Record);
  if (record != nullptr) {
    record->size = static_cast<std::size_t>(recordLength);
    record->buffer.reset(new (std::nothrow) unsigned char[record->size]);
  }
  if (record == nullptr || record->buffer == nullptr) {
    Fail(kOutOfMemory, sites::kOpenMemory);
  }
  record->handle =
      OpenHandle(IsAbsoluteFileName(name) ? resolvedName : OpenableName(directory, resolvedName));
  record->resolvedName = std::move(resolvedName);
  records_[Slot(number)] = std::move(record);
}

int OutputFile::OpenHandle(const std::string& path) {
  const auto open = [this, &path](int flags, mode_t mode) {
    return RetryInterrupted([&] { return system_.Open(path.c_str(), flags, mode); });
  };
  for (int round = 0;; ++round) {
    int handle = open(kOpenFlags, 0);
    if (handle < 0 && errno != ENOENT) {
      FailOpen(FileStep::kOpen, errno, path, sites::kOpenExisting);
    }
    if (handle < 0) {
      // Written on the descriptor the create gives: whatever the umask makes of the mode, a
      // file this run created is this run's to write.
      handle = open(kCreateFlags, kCreateMode);
      if (handle < 0 && (errno != EEXIST || round == kCreateRaces)) {
        FailOpen(FileStep::kCreate, errno, path, sites::kOpenCreate);
      }
    }
    if (handle >= 0) {
      TakeOver(handle);
      return handle;
    }
  }
}

void OutputFile::TakeOver(int handle) {
  const auto fail = [this, handle](int errorNumber, CodeSite site) {
    (void)system_.Close(handle);
    Fail(errorNumber, site);
  };
  struct stat status {};
  if (RetryInterrupted([&] { return system_.FileStatus(handle, &status); }) != 0) {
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
  // The console's bytes would land among the file's: the file would never be exact.
  struct stat console {};
  if (RetryInterrupted([&] { return system_.FileStatus(STDOUT_FILENO, &console); }) == 0 &&
      console.st_dev == status.st_dev && console.st_ino == status.st_ino) {
    fail(kFileAlreadyOpen, sites::kOpenStandardOutput);
  }
  // Held until the close: a second run at once finds the file locked and leaves it alone.
  if (RetryInterrupted([&] { return system_.Lock(handle, LOCK_EX | LOCK_NB); }) != 0 &&
      !LocksUnavailable(errno)) {
    fail(ErrorNumberFor(FileStep::kLock, errno), sites::kOpenLocked);
  }
}

void OutputFile::FailOpen(FileStep step, int error, const std::string& path, CodeSite site) {
  struct stat status {};
  if (error != ENOENT && system_.LinkStatus(path.c_str(), &status) == 0 &&
      !S_ISREG(status.st_mode)) {
    Fail(kAccessError, sites::kOpenNotRegular);
  }
  FailWith(step, error, site);
}

void OutputFile::WriteBuffer(int number, Record& record) {
  // Taken before anything is issued, so a block is never written twice, whatever happens.
  const std::size_t owed = record.fill;
  record.fill = 0;
  if (record.truncatePending) {
    record.truncatePending = false;
    if (RetryInterrupted([&] { return system_.Truncate(record.handle, 0); }) != 0) {
      FailWrite(number, errno, sites::kTruncate);
    }
  }
  if (owed == 0) {
    return;
  }
  // A short write is followed by another for the rest; the call that finally refuses (or
  // stores nothing) decides the error.
  if (WriteAll(system_, record.handle, record.buffer.get(), owed) != owed) {
    FailWrite(number, errno, sites::kWrite);
  }
}

void OutputFile::FailWrite(int number, int error, CodeSite site) {
  const int errorNumber = ErrorNumberFor(FileStep::kWrite, error);
  if (errorNumber == kDiskFull) {
    Release(number);
  }
  Fail(errorNumber, site);
}

void OutputFile::CloseAll() {
  for (int number = 1; number <= kHighestFileNumber; ++number) {
    if (!IsOpen(number)) {
      continue;
    }
    Record& record = *records_[Slot(number)];
    WriteBuffer(number, record);
    if (system_.Seek(record.handle, 0, SEEK_END) < 0) {
      const int error = errno;
      Release(number);
      FailWith(FileStep::kSeek, error, sites::kCloseSeek);
    }
    const int handle = record.handle;
    records_[Slot(number)].reset();
    // After EINTR the descriptor is already gone on Linux: retrying could close another file.
    if (system_.Close(handle) != 0 && errno != EINTR) {
      FailWith(FileStep::kClose, errno, sites::kClose);
    }
  }
}

void OutputFile::Release(int number) {
  auto& record = records_[Slot(number)];
  (void)system_.Close(record->handle);
  record.reset();
}

}  // namespace tepimola::services
