#include "services/file/output_file.h"

#include <fcntl.h>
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
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kCreateMode = 0666;  // less the umask, as for any new file

// Beyond this the directory's name is longer than any system would hand out.
constexpr std::size_t kLongestDirectory = std::size_t{1} << 20;

[[noreturn]] void FailWith(FileStep step, int error, CodeSite site) {
  Fail(ErrorNumberFor(step, error), site);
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
  record->handle = OpenHandle(resolvedName);
  record->resolvedName = std::move(resolvedName);
  records_[Slot(number)] = std::move(record);
}

int OutputFile::OpenHandle(const std::string& resolvedName) {
  const char* path = resolvedName.c_str();
  const auto open = [this, path](int flags, mode_t mode) {
    return RetryInterrupted([&] { return system_.Open(path, flags, mode); });
  };
  int handle = open(kOpenFlags, 0);
  if (handle < 0 && errno == ENOENT) {
    // Created on its own and opened again, so the file is opened the same way whether it was
    // there or not. O_EXCL: whatever appeared at the name meanwhile is not taken over.
    const int created = open(kCreateFlags, kCreateMode);
    if (created < 0) {
      FailOpen(FileStep::kCreate, errno, resolvedName, sites::kOpenCreate);
    }
    (void)system_.Close(created);
    handle = open(kOpenFlags, 0);
    if (handle < 0) {
      FailOpen(FileStep::kOpenAgain, errno, resolvedName, sites::kOpenAgain);
    }
  } else if (handle < 0) {
    FailOpen(FileStep::kOpen, errno, resolvedName, sites::kOpenExisting);
  }
  struct stat status {};
  if (RetryInterrupted([&] { return system_.FileStatus(handle, &status); }) != 0) {
    const int error = errno;
    (void)system_.Close(handle);
    FailWith(FileStep::kFileStatus, error, sites::kOpenFileStatus);
  }
  if (!S_ISREG(status.st_mode)) {
    (void)system_.Close(handle);
    Fail(kAccessError, sites::kOpenNotRegular);
  }
  return handle;
}

void OutputFile::FailOpen(FileStep step, int error, const std::string& resolvedName,
                          CodeSite site) {
  struct stat status {};
  if (error != ENOENT && system_.LinkStatus(resolvedName.c_str(), &status) == 0 &&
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
